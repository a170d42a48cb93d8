// Host benchmarks of the library against the fake platform (an optimised build without
// sanitizers, the bench preset):
//  - sqleGetLevelInfo against its floor: a plain copy of a prepared 152-byte record and the
//    one ossSnprintf call the record needs; the ratio of the two is printed at the end;
//  - sqloAddThisToPATH with PATH of 1, 16, 32 and 64 KB, the environment and the class-path
//    cache reset before every call, to show how its cost grows with PATH.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

#include "envpath/envpath.h"
#include "level/level.h"
#include "ossse_test.h"
#include "platform/fake/fake.h"

namespace {

void BM_LevelInfo(benchmark::State &state) {
  LevelInfo record;
  for (auto _ : state) {
    sqleGetLevelInfo(0x09010000, &record);
    benchmark::DoNotOptimize(&record);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LevelInfo);

// The least any implementation can do: put the finished record in place, and make the
// bounded print that the record's number field is made with.
void BM_LevelInfoFloor(benchmark::State &state) {
  LevelInfo prepared;
  sqleGetLevelInfo(0x09010000, &prepared);
  LevelInfo record;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&prepared);
    memcpy(&record, &prepared, sizeof record);
    ossSnprintf(record.szNumber, sizeof record.szNumber, "%d%c", 4, 0);
    benchmark::DoNotOptimize(&record);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LevelInfoFloor);

// A root with every class-path candidate present, as an installed product has them.
const char kRoot[] = "C:\\Program Files\\QRN\\product";

void resetWorld(const std::string &path) {
  fakeReset();
  memset(g_szClassPathEntries, 0, sizeof g_szClassPathEntries);
  const char *candidates[] = {
      "java", "java\\qrnjava.zip",      "java\\qrnjcc.jar", "java\\sqlj.zip",
      "bin",  "tools\\qrnXTrigger.jar", "java\\common.jar"};
  for (const char *c : candidates) {
    std::string p = std::string(kRoot) + "\\" + c;
    if (strchr(c, '.') == nullptr) {
      fakeAddDirectory(p.c_str());
    } else {
      fakeAddFile(p.c_str());
    }
  }
  fakeSetEnv("PATH", path.c_str());
  fakeSetEnv("CLASSPATH", nullptr);
}

void BM_AddThisToPATH(benchmark::State &state) {
  std::string path;
  while (path.size() < (size_t)state.range(0)) path += "C:\\Some\\Tool\\bin;";
  path.resize((size_t)state.range(0));
  ossTraceSwitch(0);
  for (auto _ : state) {
    resetWorld(path);  // not timed: the fake's own bookkeeping
    auto start = std::chrono::steady_clock::now();
    uint8_t result = sqloAddThisToPATH(kRoot);
    auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(result);
    state.SetIterationTime(std::chrono::duration<double>(end - start).count());
  }
  state.SetLabel(std::to_string(state.range(0) / 1024) + " KB PATH");
}
BENCHMARK(BM_AddThisToPATH)
    ->Arg(1024)
    ->Arg(16 * 1024)
    ->Arg(32 * 1024)
    ->Arg(64 * 1024)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

// The console report, and the figures kept for the ratios printed after it (the median
// when the runs are repeated).
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  RatioReporter() : ConsoleReporter(isatty(1) ? OO_Defaults : OO_Tabular) {}
  void ReportRuns(const std::vector<Run> &runs) override {
    for (const Run &run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type == Run::RT_Iteration || median) {
        nanos_[run.run_name.str()] =
            run.GetAdjustedRealTime() * (run.time_unit == benchmark::kMicrosecond ? 1000.0 : 1.0);
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double nanos(const std::string &name) const {
    auto it = nanos_.find(name);
    return it == nanos_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> nanos_;
};

}  // namespace

int main(int argc, char **argv) {
  // Keep freed memory in the process, as a Windows local heap does: otherwise the C
  // library hands the fake's 64 KB blocks back to the system on every release and the 64 KB
  // figure measures page faults of the host, not the library.
  mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
  mallopt(M_MMAP_THRESHOLD, 256 * 1024 * 1024);
  ossTraceSetBlock(1);
  ossTraceSwitch(0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  double level = reporter.nanos("BM_LevelInfo"), floor = reporter.nanos("BM_LevelInfoFloor");
  if (level > 0 && floor > 0) {
    printf("\nsqleGetLevelInfo: %.1f ns, floor %.1f ns, ratio %.2f (aim: at most 1.50)\n", level,
           floor, level / floor);
  }
  double base = reporter.nanos("BM_AddThisToPATH/1024/manual_time");
  if (base > 0) {
    printf("sqloAddThisToPATH by PATH length, against 1 KB:\n");
    for (int kb : {1, 16, 32, 64}) {
      double t = reporter.nanos("BM_AddThisToPATH/" + std::to_string(kb * 1024) + "/manual_time");
      printf("  %2d KB: %8.2f us  x%.2f\n", kb, t / 1000.0, t / base);
    }
  }
  return 0;
}
