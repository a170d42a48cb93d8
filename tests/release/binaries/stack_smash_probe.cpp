// A DLL built as the product library is (its sources, DllMain as the entry, the same stack
// guard and check handler) with one protected function that writes past its buffer on
// request, for stack_smash_test.
#include <stddef.h>

extern "C" {

// Writes count bytes into an 8-byte buffer on the stack: more than 8 reach the guard in
// the frame, and the check on return fails.
__declspec(dllexport) __attribute__((noinline)) int stackSmashProbeFill(size_t count) {
  char buffer[8];
  // Through a volatile pointer, so that the compiler neither sees the overflow nor drops it.
  char *volatile target = buffer;
  for (size_t i = 0; i < count; i++) target[i] = 'x';
  return target[0];
}

}  // extern "C"
