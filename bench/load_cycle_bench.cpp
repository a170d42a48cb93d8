// The load-cycle benchmark, a Windows program run under Wine by scripts/run-bench: what one
// LoadLibraryExA and FreeLibrary of the product library costs against two yardsticks with
// the same imports, measured side by side:
//  - the bare DLL, which does nothing at attach: the ratio is what the attach costs;
//  - the floor DLL, which makes only the system calls the attach needs in a fresh process:
//    the ratio is what the library spends beyond those (aim: at most 1.05).
//
// usage: load_cycle_bench [cycles] [rounds]   (default 300 cycles of each DLL, 7 rounds)
//
// The DLLs are loaded from the BIN folder of an install tree laid out on C:, with every
// class-path candidate present. Everything the product library imports is loaded once up
// front and stays, as in a product process, so a cycle maps only the DLL it measures. The
// environment is reset before every cycle (not timed), so each attach finds a fresh
// process's PATH and no CLASSPATH. The three DLLs take turns cycle by cycle, in an order
// that rotates, so that a change in the machine's load reaches all three alike; each round
// gives a ratio of medians, and the median round is reported with the spread of all.
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kRoot[] = "C:\\qrn-bench\\product";
const char kOss[] = "QRNOSSE_ZUDUVED364.dll";

enum { PRODUCT, FLOOR, BARE, DLL_COUNT };
const char *const kDlls[DLL_COUNT] = {"QRNINSTALL_ZUDUVED364.dll", "QRNFLOOR_ZUDUVED364.dll",
                                      "QRNBARE_ZUDUVED364.dll"};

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
  std::vector<const char *> dlls(kDlls, kDlls + DLL_COUNT);
  dlls.push_back(kOss);
  for (const char *dll : dlls) {
    std::string to = std::string(kRoot) + "\\BIN\\" + dll;
    if (!CopyFileA((from + "\\" + dll).c_str(), to.c_str(), FALSE)) {
      fprintf(stderr, "cannot copy %s: error %lu\n", dll, GetLastError());
      return false;
    }
  }
  return true;
}

// The environment as wide text, as the product library reads and writes it.
std::wstring g_path;  // PATH as the process started

void resetEnvironment() {
  SetEnvironmentVariableW(L"PATH", g_path.c_str());
  SetEnvironmentVariableW(L"CLASSPATH", nullptr);
}

std::wstring variable(const WCHAR *pwszName) {
  static WCHAR buffer[32767];
  DWORD n = GetEnvironmentVariableW(pwszName, buffer, 32767);
  return n < 32767 ? std::wstring(buffer, n) : std::wstring();
}

HMODULE load(const std::string &dll) {
  HMODULE h = LoadLibraryExA(dll.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
  if (h == nullptr) {
    fprintf(stderr, "cannot load %s: error %lu\n", dll.c_str(), GetLastError());
    exit(1);
  }
  return h;
}

// The names of the DLLs a loaded module imports, in lower case and sorted.
std::vector<std::string> importsOf(HMODULE h) {
  const BYTE *base = (const BYTE *)h;
  const IMAGE_NT_HEADERS *nt =
      (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
  std::vector<std::string> names;
  if (directory.VirtualAddress == 0) return names;
  for (const IMAGE_IMPORT_DESCRIPTOR *d =
           (const IMAGE_IMPORT_DESCRIPTOR *)(base + directory.VirtualAddress);
       d->Name != 0; ++d) {
    std::string name = (const char *)(base + d->Name);
    for (char &c : name) c = (char)tolower((unsigned char)c);
    names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// One cycle, in counter ticks: load and unload; the environment is reset before, untimed.
long long cycle(const std::string &dll) {
  resetEnvironment();
  LARGE_INTEGER t0, t1;
  QueryPerformanceCounter(&t0);
  HMODULE h = load(dll);
  FreeLibrary(h);
  QueryPerformanceCounter(&t1);
  return t1.QuadPart - t0.QuadPart;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  size_t n = v.size();
  return n % 2 == 1 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

double medianOf(const std::vector<long long> &ticks) {
  return median(std::vector<double>(ticks.begin(), ticks.end()));
}

struct Spread {
  double median, low, high;
};

Spread spreadOf(const std::vector<double> &v) {
  return {median(v), *std::min_element(v.begin(), v.end()), *std::max_element(v.begin(), v.end())};
}

}  // namespace

int main(int argc, char **argv) {
  int cycles = argc > 1 ? atoi(argv[1]) : 300;
  int rounds = argc > 2 ? atoi(argv[2]) : 7;
  if (cycles < 10) cycles = 10;
  if (rounds < 1) rounds = 1;
  g_path = variable(L"PATH");

  if (!layOutTree(programDirectory())) return 1;
  std::string paths[DLL_COUNT];
  for (int d = 0; d < DLL_COUNT; ++d) paths[d] = std::string(kRoot) + "\\BIN\\" + kDlls[d];

  // Load each once: what it imports and what it leaves in the environment. While the
  // product library is loaded, take a reference on every DLL it imports, so that they stay.
  std::vector<std::string> imports[DLL_COUNT];
  std::wstring afterPath[DLL_COUNT], afterClassPath[DLL_COUNT];
  for (int d = 0; d < DLL_COUNT; ++d) {
    resetEnvironment();
    HMODULE h = load(paths[d]);
    afterPath[d] = variable(L"PATH");
    afterClassPath[d] = variable(L"CLASSPATH");
    imports[d] = importsOf(h);
    if (d == PRODUCT) {
      for (const std::string &name : imports[d]) {
        HMODULE pinned;
        if (!GetModuleHandleExA(0, name.c_str(), &pinned)) {
          fprintf(stderr, "cannot keep %s loaded: error %lu\n", name.c_str(), GetLastError());
          return 1;
        }
      }
    }
    FreeLibrary(h);
  }
  resetEnvironment();

  // The yardsticks are only fair if they import the same, and the floor only honest if it
  // leaves what the product library leaves.
  for (int d = FLOOR; d < DLL_COUNT; ++d) {
    if (imports[d] != imports[PRODUCT]) {
      fprintf(stderr, "%s does not import what %s imports\n", kDlls[d], kDlls[PRODUCT]);
      return 1;
    }
  }
  if (afterClassPath[PRODUCT].compare(0, 2, L".;") != 0 || afterPath[PRODUCT] == g_path) {
    fprintf(stderr, "the product library did not set PATH and CLASSPATH\n");
    return 1;
  }
  if (afterPath[FLOOR] != afterPath[PRODUCT] || afterClassPath[FLOOR] != afterClassPath[PRODUCT]) {
    fprintf(stderr, "the floor DLL did not set PATH and CLASSPATH as the product library does\n");
    return 1;
  }
  if (afterPath[BARE] != g_path || !afterClassPath[BARE].empty()) {
    fprintf(stderr, "the bare DLL changed the environment\n");
    return 1;
  }

  for (int i = 0; i < 100; ++i) {  // warm the file cache and the loader's own structures
    for (int d = 0; d < DLL_COUNT; ++d) cycle(paths[d]);
  }

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double us = 1e6 / (double)frequency.QuadPart;
  std::string importList;
  for (const std::string &name : imports[PRODUCT]) {
    importList += (importList.empty() ? "" : ", ") + name;
  }
  printf("load cycles: %d rounds of %d cycles of each DLL, interleaved; PATH of %u characters\n",
         rounds, cycles, (unsigned)g_path.size());
  printf("kept loaded throughout: %s\n", importList.c_str());
  printf("median cycle in us, by round:\n");
  printf("  round  %10s %10s %10s   against floor  against bare\n", "product", "floor", "bare");

  std::vector<double> all[DLL_COUNT], floorRatios, bareRatios;
  long long turn = 0;
  for (int r = 0; r < rounds; ++r) {
    std::vector<long long> ticks[DLL_COUNT];
    for (int i = 0; i < cycles; ++i, ++turn) {
      for (int k = 0; k < DLL_COUNT; ++k) {
        int d = (int)((turn + k) % DLL_COUNT);
        ticks[d].push_back(cycle(paths[d]));
      }
    }
    double m[DLL_COUNT];
    for (int d = 0; d < DLL_COUNT; ++d) {
      m[d] = medianOf(ticks[d]) * us;
      all[d].push_back(m[d]);
    }
    floorRatios.push_back(m[PRODUCT] / m[FLOOR]);
    bareRatios.push_back(m[PRODUCT] / m[BARE]);
    printf("  %5d  %10.1f %10.1f %10.1f   %13.3f  %12.3f\n", r + 1, m[PRODUCT], m[FLOOR], m[BARE],
           floorRatios.back(), bareRatios.back());
  }

  Spread f = spreadOf(floorRatios), b = spreadOf(bareRatios);
  printf("median of the rounds: product %.1f us, floor %.1f us, bare %.1f us\n",
         median(all[PRODUCT]), median(all[FLOOR]), median(all[BARE]));
  printf("against the floor DLL: ratio %.3f (rounds %.3f to %.3f; aim: at most 1.050)\n", f.median,
         f.low, f.high);
  printf("against the bare DLL:  ratio %.3f (rounds %.3f to %.3f): the attach adds %.1f%%\n",
         b.median, b.low, b.high, (b.median - 1.0) * 100.0);
  return 0;
}
