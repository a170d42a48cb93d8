// The load-cycle benchmark, a Windows program run under Wine by scripts/run-bench: what one
// LoadLibraryExA and FreeLibrary of the product library costs against two yardsticks with
// the same imports, built and laid out as it is, measured side by side:
//  - the bare DLL, which does nothing at attach: the ratio is what the attach costs;
//  - the floor DLL, which makes only the system calls the attach needs in a fresh process:
//    the ratio is what the library spends beyond those (aim: at most 1.03).
//
// usage: load_cycle_bench [cycles] [rounds] [DLL...]
//   default 300 cycles of each DLL at each PATH length per round, 7 rounds. Each DLL named
//   after them (another build of the product library, one that does the same at attach or
//   nothing) takes its turns beside the three and is reported against the floor and
//   against the product library, so that two builds compare in one run.
//
// The DLLs are loaded from the BIN folder of an install tree laid out on C:, with every
// class-path candidate present. Everything the product library imports is loaded once up
// front and stays, as in a product process, so a cycle maps only the DLL it measures. The
// environment is reset before every cycle (not timed), so each attach finds a fresh
// process's PATH, of 1,024 or of 32,000 characters, and no CLASSPATH. The DLLs take turns
// cycle by cycle, in an order that rotates, and the two lengths take turns round by round,
// so that a change in the machine's load reaches all alike; each round gives a ratio of
// medians, and the median round is reported with the spread of all.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char kRoot[] = "C:\\qrn-bench\\product";
const char kOss[] = "QRNOSSE_ZUDUVED364.dll";
// The lengths of PATH each attach finds: a usual one, and one near the longest a variable
// holds, where the new value still fits (32,766 characters with the two entries in front).
const size_t kPathLengths[] = {1024, 32000};
const size_t kLengthCount = sizeof kPathLengths / sizeof kPathLengths[0];

enum { PRODUCT, FLOOR, BARE, FIXED_COUNT };

struct Dll {
  std::string source;  // where it is copied from
  std::string name;    // its file name in the tree's BIN folder
  std::string path;    // its full path there
};

std::string programDirectory() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.rfind('\\'));
}

bool copyInto(const std::string &from, const std::string &to) {
  if (CopyFileA(from.c_str(), to.c_str(), FALSE)) return true;
  fprintf(stderr, "cannot copy %s: error %lu\n", from.c_str(), GetLastError());
  return false;
}

bool layOutTree(std::vector<Dll> &dlls, const std::string &programs) {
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
  const std::string bin = std::string(kRoot) + "\\BIN\\";
  if (!copyInto(programs + "\\" + kOss, bin + kOss)) return false;
  for (Dll &dll : dlls) {
    dll.path = bin + dll.name;
    if (!copyInto(dll.source, dll.path)) return false;
  }
  return true;
}

// A PATH of exactly `length` characters: the process's own, then folders of a tree that
// does not exist, the last cut to length. It never begins with the install root.
std::wstring pathOfLength(const std::wstring &start, size_t length) {
  std::wstring path = start;
  for (unsigned i = 0; path.size() < length; ++i) {
    if (!path.empty()) path += L';';
    path += L"C:\\qrn-bench\\elsewhere\\folder" + std::to_wstring(i);
  }
  path.resize(length);
  if (!path.empty() && path.back() == L';') path.back() = L'x';
  return path;
}

// The environment as wide text, as the product library reads and writes it.
const std::wstring *g_pPath;  // PATH as each attach finds it

void resetEnvironment() {
  SetEnvironmentVariableW(L"PATH", g_pPath->c_str());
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

// The page faults the process has taken so far, as Linux counts them for Wine's process,
// or -1 where that cannot be read. Wine shows the Unix root as Z:, but opens files in its
// server, so /proc/self would be the server's: scripts/run-bench passes the process's own
// Unix process ID in QRN_UNIX_PID.
long long minorFaults() {
  const char *pszPid = getenv("QRN_UNIX_PID");
  if (pszPid == nullptr) return -1;
  const std::string stat = std::string("Z:\\proc\\") + pszPid + "\\stat";
  HANDLE h =
      CreateFileA(stat.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return -1;
  char text[1024];
  DWORD n = 0;
  BOOL ok = ReadFile(h, text, sizeof text - 1, &n, nullptr);
  CloseHandle(h);
  if (!ok) return -1;
  text[n] = '\0';
  // The tenth field, counted after the command name's closing parenthesis (field 2).
  const char *p = strrchr(text, ')');
  if (p == nullptr) return -1;
  for (int field = 2; field < 10; ++field) {
    p = strchr(p + 1, ' ');
    if (p == nullptr) return -1;
  }
  return atoll(p + 1);
}

// Page faults per cycle of one DLL, over `cycles` cycles (not timed: reading the count
// takes time of its own), or -1.
double faultsPerCycle(const std::string &dll, int cycles) {
  long long before = minorFaults();
  for (int i = 0; i < cycles; ++i) cycle(dll);
  long long after = minorFaults();
  return before < 0 || after < 0 ? -1.0 : (double)(after - before) / cycles;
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

void printRatio(const char *what, const std::vector<double> &ratios, const char *aim) {
  Spread s = spreadOf(ratios);
  printf("  %-22s %.3f  (rounds %.3f to %.3f, spread %.3f)%s\n", what, s.median, s.low, s.high,
         s.high - s.low, aim);
}

// What one PATH length gathers over the rounds: each DLL's median cycle per round.
struct Row {
  std::wstring path;
  std::vector<std::vector<double>> medians;  // [dll][round], in us
  std::vector<double> faults;                // [dll], per cycle
};

}  // namespace

int main(int argc, char **argv) {
  int cycles = argc > 1 ? atoi(argv[1]) : 300;
  int rounds = argc > 2 ? atoi(argv[2]) : 7;
  if (cycles < 10) cycles = 10;
  if (rounds < 1) rounds = 1;
  const std::wstring startPath = variable(L"PATH");

  const std::string programs = programDirectory();
  std::vector<Dll> dlls = {
      {programs + "\\QRNINSTALL_ZUDUVED364.dll", "QRNINSTALL_ZUDUVED364.dll", ""},
      {programs + "\\QRNFLOOR_ZUDUVED364.dll", "QRNFLOOR_ZUDUVED364.dll", ""},
      {programs + "\\QRNBARE_ZUDUVED364.dll", "QRNBARE_ZUDUVED364.dll", ""}};
  for (int a = 3; a < argc; ++a) {
    // Another build of the product library, under a name of its own in the same BIN folder,
    // so that it finds the same install root.
    dlls.push_back({argv[a], "QRNVARIANT" + std::to_string(a - 2) + "_ZUDUVED364.dll", ""});
  }
  const int dllCount = (int)dlls.size();
  if (!layOutTree(dlls, programs)) return 1;

  Row rows[kLengthCount];
  for (size_t l = 0; l < kLengthCount; ++l) {
    rows[l].path = pathOfLength(startPath, kPathLengths[l]);
    rows[l].medians.resize((size_t)dllCount);
  }

  // Load each once at each length: what it imports and what it leaves in the environment.
  // While the product library is loaded, take a reference on every DLL it imports, so that
  // they stay.
  std::vector<std::vector<std::string>> imports((size_t)dllCount);
  for (size_t l = 0; l < kLengthCount; ++l) {
    g_pPath = &rows[l].path;
    std::vector<std::wstring> afterPath((size_t)dllCount), afterClassPath((size_t)dllCount);
    for (int d = 0; d < dllCount; ++d) {
      resetEnvironment();
      HMODULE h = load(dlls[d].path);
      afterPath[d] = variable(L"PATH");
      afterClassPath[d] = variable(L"CLASSPATH");
      if (l == 0) {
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
      }
      FreeLibrary(h);
    }
    // The yardsticks are only fair if they import the same, and the floor only honest if
    // it leaves what the product library leaves.
    for (int d = FLOOR; d < dllCount; ++d) {
      if (imports[d] != imports[PRODUCT]) {
        fprintf(stderr, "%s does not import what %s imports\n", dlls[d].name.c_str(),
                dlls[PRODUCT].name.c_str());
        return 1;
      }
    }
    if (afterClassPath[PRODUCT].compare(0, 2, L".;") != 0 || afterPath[PRODUCT] == rows[l].path) {
      fprintf(stderr, "the product library did not set PATH and CLASSPATH\n");
      return 1;
    }
    for (int d = FLOOR; d < dllCount; ++d) {
      if (d == BARE) continue;
      const bool asProduct =
          afterPath[d] == afterPath[PRODUCT] && afterClassPath[d] == afterClassPath[PRODUCT];
      // A variant may also be one that does nothing at attach: what its load costs alone.
      const bool untouched = afterPath[d] == rows[l].path && afterClassPath[d].empty();
      if (!asProduct && !(d >= FIXED_COUNT && untouched)) {
        fprintf(stderr, "%s did not set PATH and CLASSPATH as the product library does\n",
                dlls[d].name.c_str());
        return 1;
      }
    }
    if (afterPath[BARE] != rows[l].path || !afterClassPath[BARE].empty()) {
      fprintf(stderr, "the bare DLL changed the environment\n");
      return 1;
    }
  }

  for (size_t l = 0; l < kLengthCount; ++l) {  // warm the file cache and the loader
    g_pPath = &rows[l].path;
    for (int i = 0; i < 50; ++i) {
      for (int d = 0; d < dllCount; ++d) cycle(dlls[d].path);
    }
  }

  LARGE_INTEGER frequency;
  QueryPerformanceFrequency(&frequency);
  double us = 1e6 / (double)frequency.QuadPart;
  std::string importList;
  for (const std::string &name : imports[PRODUCT]) {
    importList += (importList.empty() ? "" : ", ") + name;
  }
  printf("load cycles: %d rounds of %d cycles of each DLL at each PATH length, interleaved\n",
         rounds, cycles);
  printf("kept loaded throughout: %s\n", importList.c_str());
  for (int d = FIXED_COUNT; d < dllCount; ++d) {
    printf("variant %d: %s\n", d - FIXED_COUNT + 1, dlls[d].source.c_str());
  }

  long long turn = 0;
  for (int r = 0; r < rounds; ++r) {
    for (size_t l = 0; l < kLengthCount; ++l) {
      g_pPath = &rows[l].path;
      std::vector<std::vector<long long>> ticks((size_t)dllCount);
      for (int i = 0; i < cycles; ++i, ++turn) {
        for (int k = 0; k < dllCount; ++k) {
          int d = (int)((turn + k) % dllCount);
          ticks[d].push_back(cycle(dlls[d].path));
        }
      }
      for (int d = 0; d < dllCount; ++d) rows[l].medians[d].push_back(medianOf(ticks[d]) * us);
    }
  }

  // Where a cycle's cost goes is largely page faults: counted apart from the timing.
  for (size_t l = 0; l < kLengthCount; ++l) {
    g_pPath = &rows[l].path;
    for (int d = 0; d < dllCount; ++d) rows[l].faults.push_back(faultsPerCycle(dlls[d].path, 200));
  }

  for (size_t l = 0; l < kLengthCount; ++l) {
    const Row &row = rows[l];
    printf("\nPATH of %u characters: median cycle in us, by round\n", (unsigned)row.path.size());
    printf("  round  %10s %10s %10s", "product", "floor", "bare");
    for (int d = FIXED_COUNT; d < dllCount; ++d) printf("  variant %d", d - FIXED_COUNT + 1);
    printf("   against floor  against bare\n");
    std::vector<double> floorRatios, bareRatios;
    std::vector<std::vector<double>> variantFloor((size_t)dllCount),
        variantProduct((size_t)dllCount);
    for (int r = 0; r < rounds; ++r) {
      const double product = row.medians[PRODUCT][r];
      floorRatios.push_back(product / row.medians[FLOOR][r]);
      bareRatios.push_back(product / row.medians[BARE][r]);
      printf("  %5d  %10.1f %10.1f %10.1f", r + 1, product, row.medians[FLOOR][r],
             row.medians[BARE][r]);
      for (int d = FIXED_COUNT; d < dllCount; ++d) {
        printf(" %10.1f", row.medians[d][r]);
        variantFloor[d].push_back(row.medians[d][r] / row.medians[FLOOR][r]);
        variantProduct[d].push_back(row.medians[d][r] / product);
      }
      printf("   %13.3f  %12.3f\n", floorRatios.back(), bareRatios.back());
    }
    printf("  median of the rounds: product %.1f us, floor %.1f us, bare %.1f us\n",
           median(row.medians[PRODUCT]), median(row.medians[FLOOR]), median(row.medians[BARE]));
    if (row.faults[PRODUCT] >= 0) {
      printf("  page faults per cycle: product %.1f, floor %.1f, bare %.1f", row.faults[PRODUCT],
             row.faults[FLOOR], row.faults[BARE]);
      for (int d = FIXED_COUNT; d < dllCount; ++d) {
        printf(", variant %d %.1f", d - FIXED_COUNT + 1, row.faults[d]);
      }
      printf("\n");
    }
    printRatio("product / floor", floorRatios, "  aim: at most 1.030");
    printRatio("product / bare", bareRatios, "  what the attach costs");
    for (int d = FIXED_COUNT; d < dllCount; ++d) {
      std::string what = "variant " + std::to_string(d - FIXED_COUNT + 1);
      printRatio((what + " / floor").c_str(), variantFloor[d], "");
      printRatio((what + " / product").c_str(), variantProduct[d], "");
    }
  }
  return 0;
}
