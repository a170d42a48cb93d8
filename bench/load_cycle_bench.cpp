// The load-cycle benchmark, a Windows program run under Wine by scripts/run-bench: many
// cycles of resetting PATH and CLASSPATH, LoadLibraryExA and FreeLibrary, of the product
// library and of a bare DLL with the same imports that does nothing at attach (the floor),
// alternating between the two. Prints the median cycle time of each and their ratio.
//
// usage: load_cycle_bench [cycles]   (default 3000 of each)
//
// The two DLLs are loaded from the BIN folder of an install tree laid out on C:, with the
// class-path candidates a product install has. QRNOSSE_ZUDUVED364.dll is loaded once up
// front and stays, as in a product process, so a cycle maps only the DLL it measures.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kProduct[] = "QRNINSTALL_ZUDUVED364.dll";
const char kBare[] = "QRNBARE_ZUDUVED364.dll";
const char kOss[] = "QRNOSSE_ZUDUVED364.dll";
const char kRoot[] = "C:\\qrn-bench\\product";

std::string programDirectory() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.rfind('\\'));
}

bool layOutTree(const std::string &from) {
  const char *folders[] = {"C:\\qrn-bench", kRoot, "BIN", "java", "bin", "tools"};
  for (const char *f : folders) {
    std::string p = f[1] == ':' ? std::string(f) : std::string(kRoot) + "\\" + f;
    CreateDirectoryA(p.c_str(), nullptr);
  }
  const char *files[] = {"java\\qrnjava.zip", "java\\qrnjcc.jar", "java\\sqlj.zip",
                         "tools\\qrnXTrigger.jar", "java\\common.jar"};
  for (const char *f : files) {
    HANDLE h = CreateFileA((std::string(kRoot) + "\\" + f).c_str(), GENERIC_WRITE, 0, nullptr,
                           CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
  }
  for (const char *dll : {kProduct, kBare, kOss}) {
    std::string to = std::string(kRoot) + "\\BIN\\" + dll;
    if (!CopyFileA((from + "\\" + dll).c_str(), to.c_str(), FALSE)) {
      fprintf(stderr, "cannot copy %s: error %lu\n", dll, GetLastError());
      return false;
    }
  }
  return true;
}

std::string g_path;  // PATH as the process started

void resetEnvironment() {
  SetEnvironmentVariableA("PATH", g_path.c_str());
  SetEnvironmentVariableA("CLASSPATH", nullptr);
}

// One cycle, in counter ticks: reset the environment, load, unload.
long long cycle(const std::string &dll) {
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  resetEnvironment();
  HMODULE h = LoadLibraryExA(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (h == nullptr) {
    fprintf(stderr, "cannot load %s: error %lu\n", dll.c_str(), GetLastError());
    exit(1);
  }
  FreeLibrary(h);
  QueryPerformanceCounter(&t1);
  return t1.QuadPart - t0.QuadPart;
}

double percentile(std::vector<long long> v, double p) {
  std::sort(v.begin(), v.end());
  return (double)v[(size_t)(p * (double)(v.size() - 1))];
}

}  // namespace

int main(int argc, char **argv) {
  int cycles = argc > 1 ? atoi(argv[1]) : 3000;
  if (cycles < 10) cycles = 10;
  char buffer[32767];
  DWORD n = GetEnvironmentVariableA("PATH", buffer, sizeof buffer);
  g_path.assign(buffer, n < sizeof buffer ? n : 0);

  if (!layOutTree(programDirectory())) return 1;
  std::string bin = std::string(kRoot) + "\\BIN\\";
  if (LoadLibraryA((bin + kOss).c_str()) == nullptr) {
    fprintf(stderr, "cannot load %s: error %lu\n", kOss, GetLastError());
    return 1;
  }
  std::string product = bin + kProduct, bare = bin + kBare;

  // The product library must really do its work in these cycles.
  resetEnvironment();
  HMODULE h = LoadLibraryExA(product.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  n = GetEnvironmentVariableA("CLASSPATH", buffer, sizeof buffer);
  if (h == nullptr || n == 0 || strncmp(buffer, ".;", 2) != 0) {
    fprintf(stderr, "the product library did not set CLASSPATH\n");
    return 1;
  }
  FreeLibrary(h);

  for (int i = 0; i < 200; ++i) {  // warm the file cache and the loader's own structures
    cycle(product);
    cycle(bare);
  }
  std::vector<long long> productTicks, bareTicks;
  productTicks.reserve(cycles);
  bareTicks.reserve(cycles);
  for (int i = 0; i < cycles; ++i) {
    // Alternate which goes first, so neither always follows the other.
    if (i % 2 == 0) {
      productTicks.push_back(cycle(product));
      bareTicks.push_back(cycle(bare));
    } else {
      bareTicks.push_back(cycle(bare));
      productTicks.push_back(cycle(product));
    }
  }

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double us = 1e6 / (double)frequency.QuadPart;
  double pm = percentile(productTicks, 0.5) * us, bm = percentile(bareTicks, 0.5) * us;
  printf("load cycles: %d of each, PATH of %u bytes\n", cycles, (unsigned)g_path.size());
  printf("  %-26s median %8.1f us  (p10 %8.1f, p90 %8.1f)\n", kProduct, pm,
         percentile(productTicks, 0.1) * us, percentile(productTicks, 0.9) * us);
  printf("  %-26s median %8.1f us  (p10 %8.1f, p90 %8.1f)\n", kBare, bm,
         percentile(bareTicks, 0.1) * us, percentile(bareTicks, 0.9) * us);
  printf("  ratio %.3f: the attach work adds %.1f%% to the bare load cycle (aim: at most 25%%)\n",
         pm / bm, (pm / bm - 1.0) * 100.0);
  return 0;
}
