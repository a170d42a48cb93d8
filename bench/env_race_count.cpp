// How often the load's environment update loses another thread's set of PATH, a Windows
// program run under Wine (a measurement, not a test: the rules accept the loss). The
// update reads PATH and sets it later; a set that another thread makes in between is
// overwritten with the old value behind the product's entries.
//
// usage: env_race_count [loads] [writers]   (default 20,000 loads, 7 writer threads)
//
// Each writer thread sets PATH again and again to a value of its own, and counts each set
// once it has returned. The main thread loads and frees the product library from an
// install tree on C:, each time after some writer has set PATH anew, so that every load
// finds PATH without the product's entries and updates it. The library's own calls go
// through watchers put into kernel32's export table before it loads: right after its read
// of PATH the writers' counts are taken, and right before its set they are compared. A set
// that returned in between came after the read and is overwritten by the set: it is lost.
// Sets that return between the read and the count are missed, so the figures are lower
// bounds.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <string>
#include <vector>

namespace {

const char kRoot[] = "C:\\qrn-race";

struct Writer {
  int index = 0;
  volatile LONG64 done = 0;  // sets that have returned
  HANDLE thread = nullptr;
};

std::vector<Writer> g_writers;
std::vector<LONG64> g_atRead;
volatile LONG g_stop = 0;
long g_updates = 0, g_updatesThatLost = 0;
LONG64 g_setsLost = 0;

DWORD(WINAPI *g_realGet)(LPCWSTR, LPWSTR, DWORD);
BOOL(WINAPI *g_realSet)(LPCWSTR, LPCWSTR);

bool isPath(LPCWSTR pwszName) { return pwszName != nullptr && _wcsicmp(pwszName, L"PATH") == 0; }

DWORD WINAPI watchedGet(LPCWSTR pwszName, LPWSTR pwszBuffer, DWORD nSize) {
  DWORD result = g_realGet(pwszName, pwszBuffer, nSize);
  if (isPath(pwszName)) {
    for (size_t i = 0; i < g_writers.size(); ++i) g_atRead[i] = g_writers[i].done;
  }
  return result;
}

BOOL WINAPI watchedSet(LPCWSTR pwszName, LPCWSTR pwszValue) {
  if (isPath(pwszName)) {
    ++g_updates;
    LONG64 lost = 0;
    for (size_t i = 0; i < g_writers.size(); ++i) lost += g_writers[i].done - g_atRead[i];
    g_setsLost += lost;
    if (lost > 0) ++g_updatesThatLost;
  }
  return g_realSet(pwszName, pwszValue);
}

// Points kernel32's export of `name` at `watcher` through a jump placed within 4 GB above
// the module (an export entry is a 32-bit offset); returns the real function, or null.
void *watchExport(const char *name, void *watcher) {
  HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
  void *real = (void *)GetProcAddress(kernel32, name);
  if (real == nullptr) return nullptr;
  BYTE *base = (BYTE *)kernel32;
  const IMAGE_NT_HEADERS64 *nt =
      (const IMAGE_NT_HEADERS64 *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  const IMAGE_DATA_DIRECTORY &directory =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  const IMAGE_EXPORT_DIRECTORY *exports =
      (const IMAGE_EXPORT_DIRECTORY *)(base + directory.VirtualAddress);
  const DWORD *names = (const DWORD *)(base + exports->AddressOfNames);
  const WORD *ordinals = (const WORD *)(base + exports->AddressOfNameOrdinals);
  DWORD *functions = (DWORD *)(base + exports->AddressOfFunctions);
  DWORD *slot = nullptr;
  for (DWORD i = 0; i < exports->NumberOfNames; ++i) {
    if (strcmp((const char *)(base + names[i]), name) == 0) slot = &functions[ordinals[i]];
  }
  if (slot == nullptr) return nullptr;
  BYTE *stub = nullptr;
  uintptr_t from = ((uintptr_t)base + nt->OptionalHeader.SizeOfImage + 0xFFFF) & ~(uintptr_t)0xFFFF;
  for (uintptr_t at = from; stub == nullptr && at < (uintptr_t)base + 0xF0000000u; at += 0x10000) {
    stub = (BYTE *)VirtualAlloc((void *)at, 4096, MEM_RESERVE | MEM_COMMIT, PAGE_EXECUTE_READWRITE);
  }
  if (stub == nullptr) return nullptr;
  uint64_t target = (uint64_t)(uintptr_t)watcher;
  stub[0] = 0x48;  // mov rax, target
  stub[1] = 0xB8;
  memcpy(stub + 2, &target, sizeof target);
  stub[10] = 0xFF;  // jmp rax
  stub[11] = 0xE0;
  FlushInstructionCache(GetCurrentProcess(), stub, 12);
  DWORD protection;
  if (!VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &protection)) return nullptr;
  *slot = (DWORD)(stub - base);
  VirtualProtect(slot, sizeof *slot, protection, &protection);
  return real;
}

DWORD WINAPI writeLoop(LPVOID parameter) {
  Writer *w = (Writer *)parameter;
  char value[64];
  while (!g_stop) {
    snprintf(value, sizeof value, "C:\\w%d;%lld", w->index, (long long)w->done);
    SetEnvironmentVariableA("PATH", value);
    InterlockedIncrement64(&w->done);
  }
  return 0;
}

std::string programDirectory() {
  char path[MAX_PATH];
  DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
  std::string s(path, n);
  return s.substr(0, s.rfind('\\'));
}

LONG64 setsSoFar() {
  LONG64 sum = 0;
  for (const Writer &w : g_writers) sum += w.done;
  return sum;
}

}  // namespace

int main(int argc, char **argv) {
  long loads = argc > 1 ? atol(argv[1]) : 20000;
  int writerCount = argc > 2 ? atoi(argv[2]) : 7;
  if (loads <= 0 || writerCount <= 0 || writerCount > 64) {
    fprintf(stderr, "usage: env_race_count [loads] [writers]\n");
    return 2;
  }
  const std::string bin = std::string(kRoot) + "\\BIN";
  CreateDirectoryA(kRoot, nullptr);
  CreateDirectoryA(bin.c_str(), nullptr);
  const char *names[] = {"QRNINSTALL_ZUDUVED364.dll", "QRNOSSE_ZUDUVED364.dll"};
  for (const char *name : names) {
    if (!CopyFileA((programDirectory() + "\\" + name).c_str(), (bin + "\\" + name).c_str(),
                   FALSE)) {
      fprintf(stderr, "cannot copy %s: error %lu\n", name, GetLastError());
      return 1;
    }
  }
  const std::string library = bin + "\\QRNINSTALL_ZUDUVED364.dll";
  // What the library imports stays loaded, as in a product process.
  LoadLibraryA((bin + "\\QRNOSSE_ZUDUVED364.dll").c_str());
  g_realGet = (DWORD(WINAPI *)(LPCWSTR, LPWSTR, DWORD))watchExport("GetEnvironmentVariableW",
                                                                   (void *)&watchedGet);
  g_realSet =
      (BOOL(WINAPI *)(LPCWSTR, LPCWSTR))watchExport("SetEnvironmentVariableW", (void *)&watchedSet);
  if (g_realGet == nullptr || g_realSet == nullptr) {
    fprintf(stderr, "cannot watch the environment calls\n");
    return 1;
  }

  g_writers.resize((size_t)writerCount);
  g_atRead.assign((size_t)writerCount, 0);
  for (int i = 0; i < writerCount; ++i) {
    g_writers[(size_t)i].index = i;
    g_writers[(size_t)i].thread =
        CreateThread(nullptr, 0, writeLoop, &g_writers[(size_t)i], 0, nullptr);
  }
  for (long load = 0; load < loads; ++load) {
    LONG64 from = setsSoFar();
    while (setsSoFar() == from) Sleep(0);
    HMODULE module = LoadLibraryExA(library.c_str(), nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (module == nullptr) {
      fprintf(stderr, "the DLL does not load: error %lu\n", GetLastError());
      return 1;
    }
    FreeLibrary(module);
  }
  g_stop = 1;
  for (Writer &w : g_writers) {
    WaitForSingleObject(w.thread, INFINITE);
    CloseHandle(w.thread);
  }
  printf(
      "%ld loads, %d writer threads: %ld updates of PATH, %ld of them overwrote another "
      "thread's set (%lld sets lost in all; lower bounds)\n",
      loads, writerCount, g_updates, g_updatesThatLost, (long long)g_setsLost);
  return 0;
}
