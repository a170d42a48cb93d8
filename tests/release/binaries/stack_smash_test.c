/* A stack smash ends the process by a fast fail (STATUS_STACK_BUFFER_OVERRUN with the code
   FAST_FAIL_STACK_COOKIE_CHECK_FAILURE), as Windows' own /GS check does, so that Windows
   Error Reporting records it: in the DLL built as the product library, and in a program
   (qrninfo's case: the guard set by the start-up, not by the library's entry). A fortified
   copy that overflows its destination ends the same way, with FAST_FAIL_RANGE_CHECK_FAILURE.

   Each case runs in a child process of this program ("child dll|exe|exe-copy COUNT"),
   which prints the bounds of the image that holds the function and, in the program, where
   its two check handlers lie, and then writes COUNT bytes into an 8-byte stack buffer: by
   a loop ("dll", "exe"), or by memcpy, which the headers fortify ("exe-copy"). A fast fail reaches
   no handler of the process, on Windows as under Wine. What Wine reports of it, on the Unix stderr
   that a child shares with its parent, the release.fast-fail-report case reads from the child run
   alone. */
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include "wine_test.h"

#ifndef STATUS_STACK_BUFFER_OVERRUN
#define STATUS_STACK_BUFFER_OVERRUN ((DWORD)0xC0000409)
#endif

/* The same function as the probe DLL's, in this program. */
__attribute__((noinline)) static int fillInProgram(size_t count) {
  char buffer[8];
  char *volatile target = buffer;
  for (size_t i = 0; i < count; i++) target[i] = 'x';
  return target[0];
}

/* The same, by a copy whose size the fortified memcpy checks against the buffer's. */
__attribute__((noinline)) static int copyInProgram(size_t count) {
  static const char source[64] = "xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx";
  char buffer[8];
  volatile size_t size = count;
  memcpy(buffer, source, size);
  return buffer[0];
}

/* The check handlers that src/runtime/stack_check.c gives this program. */
void __stack_chk_fail(void);
void __chk_fail(void);

typedef int (*FillFn)(size_t count);

static int child(const char *where, size_t count) {
  FillFn fill = strcmp(where, "exe-copy") == 0 ? copyInProgram : fillInProgram;
  HMODULE module = GetModuleHandleA(NULL);
  if (strcmp(where, "dll") == 0) {
    module = LoadLibraryA("QRNSMASHPROBE.dll");
    fill = module ? (FillFn)(void *)GetProcAddress(module, "stackSmashProbeFill") : NULL;
    if (fill == NULL) {
      printf("probe not loaded: error %lu\n", GetLastError());
      return 3;
    }
  }
  const char *base = (const char *)module;
  const IMAGE_NT_HEADERS *headers =
      (const IMAGE_NT_HEADERS *)(base + ((const IMAGE_DOS_HEADER *)base)->e_lfanew);
  printf("image %llx %llx\n", (unsigned long long)(uintptr_t)base,
         (unsigned long long)(uintptr_t)base + headers->OptionalHeader.SizeOfImage);
  if (strcmp(where, "dll") != 0)
    printf("handlers %llx %llx\n", (unsigned long long)(uintptr_t)__stack_chk_fail,
           (unsigned long long)(uintptr_t)__chk_fail);
  fflush(stdout);
  fill(count);
  printf("returned\n");
  return 0;
}

/* Runs "child WHERE COUNT"; its output into out, its exit code returned. */
static DWORD runChild(const char *where, size_t count, char *out, size_t outSize) {
  char self[MAX_PATH], command[MAX_PATH + 64];
  GetModuleFileNameA(NULL, self, sizeof self);
  snprintf(command, sizeof command, "\"%s\" child %s %u", self, where, (unsigned)count);

  SECURITY_ATTRIBUTES inherit = {sizeof inherit, NULL, TRUE};
  HANDLE readEnd, writeEnd;
  CreatePipe(&readEnd, &writeEnd, &inherit, 0);
  SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOA startup;
  memset(&startup, 0, sizeof startup);
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  PROCESS_INFORMATION process;
  DWORD code = 0xFFFFFFFF;
  out[0] = '\0';
  if (!CreateProcessA(NULL, command, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
    CloseHandle(readEnd);
    CloseHandle(writeEnd);
    return code;
  }
  CloseHandle(writeEnd);
  size_t length = 0;
  DWORD got;
  while (length + 1 < outSize &&
         ReadFile(readEnd, out + length, (DWORD)(outSize - 1 - length), &got, NULL) && got > 0)
    length += got;
  out[length] = '\0';
  CloseHandle(readEnd);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &code);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return code;
}

int main(int argc, char **argv) {
  if (argc == 4 && strcmp(argv[1], "child") == 0)
    return child(argv[2], (size_t)strtoul(argv[3], NULL, 10));

  static const char *const places[] = {"dll", "exe", "exe-copy"};
  for (int i = 0; i < 3; i++) {
    char out[4096];
    /* Within the buffer: the function returns. */
    DWORD code = runChild(places[i], 8, out, sizeof out);
    ok(code == 0 && strstr(out, "returned") != NULL,
       "%s: 8 bytes into 8 should return; exit %08lx, output:\n%s", places[i], (unsigned long)code,
       out);

    /* Past the buffer: a fast fail, never the return. */
    code = runChild(places[i], 64, out, sizeof out);
    printf("%s, 64 bytes: exit %08lx, output:\n%s", places[i], (unsigned long)code, out);
    ok(code == STATUS_STACK_BUFFER_OVERRUN,
       "%s: an overflow should end the process with %08lx, got %08lx", places[i],
       (unsigned long)STATUS_STACK_BUFFER_OVERRUN, (unsigned long)code);
    ok(strstr(out, "returned") == NULL, "%s: the overflowing function should not return",
       places[i]);
  }
  return wineTestSummary();
}
