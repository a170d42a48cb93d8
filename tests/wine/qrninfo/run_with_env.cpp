// run_with_env NAME=VALUE... -- PROGRAM [ARGUMENTS...]: sets the variables, then runs the
// program with this process's standard handles and returns its exit code. \uXXXX in a value
// stands for that UTF-16 code unit, so that a test can hand a program an unpaired surrogate,
// which no Unix environment (UTF-8) can carry into Wine.
#include <windows.h>

#include <stdio.h>
#include <wchar.h>

#include <string>

namespace {

std::wstring decoded(const wchar_t *text) {
  std::wstring out;
  for (const wchar_t *p = text; *p != 0; ++p) {
    unsigned unit = 0;
    if (p[0] == L'\\' && p[1] == L'u' && swscanf(p + 2, L"%4x", &unit) == 1 &&
        wcsspn(p + 2, L"0123456789abcdefABCDEF") >= 4) {
      out += (wchar_t)unit;
      p += 5;
    } else {
      out += *p;
    }
  }
  return out;
}

// One argument as the program's command-line parser reads it back.
std::wstring quoted(const std::wstring &argument) {
  if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) return argument;
  std::wstring out = L"\"";
  size_t backslashes = 0;
  for (wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(2 * backslashes, L'\\');
  return out + L"\"";
}

}  // namespace

int wmain(int argc, wchar_t **argv) {
  int i = 1;
  for (; i < argc && wcscmp(argv[i], L"--") != 0; ++i) {
    const wchar_t *equals = wcschr(argv[i], L'=');
    if (equals == nullptr) {
      fwprintf(stderr, L"run_with_env: %ls is not NAME=VALUE\n", argv[i]);
      return 125;
    }
    std::wstring name(argv[i], (size_t)(equals - argv[i]));
    if (!SetEnvironmentVariableW(name.c_str(), decoded(equals + 1).c_str())) return 125;
  }
  if (i + 1 >= argc) {
    fwprintf(stderr, L"usage: run_with_env NAME=VALUE... -- PROGRAM [ARGUMENTS...]\n");
    return 125;
  }
  std::wstring commandLine;
  for (int j = i + 1; j < argc; ++j) commandLine += (j > i + 1 ? L" " : L"") + quoted(argv[j]);

  STARTUPINFOW startup;
  ZeroMemory(&startup, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process;
  if (!CreateProcessW(argv[i + 1], &commandLine[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                      &startup, &process)) {
    fwprintf(stderr, L"run_with_env: cannot start %ls (error %lu)\n", argv[i + 1],
             (unsigned long)GetLastError());
    return 125;
  }
  WaitForSingleObject(process.hProcess, INFINITE);
  DWORD code = 125;
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return (int)code;
}
