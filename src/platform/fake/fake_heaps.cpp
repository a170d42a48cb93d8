// The local heap (LocalAlloc, LocalFree) and the run time's heap (malloc, free), counted:
// every block is tracked, so a double release or the release of a work buffer shows.
#include <stdlib.h>
#include <string.h>

#include <set>

#include "platform/fake/fake_internal.h"

namespace {
struct Heap {
  FakeHeapStats stats;
  std::set<void *> liveBlocks;
};
Heap g_local;
Heap g_crt;

void *allocate(Heap &heap, size_t size, bool zero) {
  void *p = zero ? calloc(1, size ? size : 1) : malloc(size ? size : 1);
  if (p == nullptr) return nullptr;
  if (!zero) memset(p, 0xA5, size);  // like the real heap, never zero by luck
  heap.liveBlocks.insert(p);
  ++heap.stats.allocs;
  heap.stats.sizes.push_back(size);
  return p;
}

bool release(Heap &heap, void *p) {
  if (p == nullptr) return true;
  if (heap.liveBlocks.erase(p) == 0) {
    ++heap.stats.badFrees;
    return false;
  }
  ++heap.stats.frees;
  free(p);
  return true;
}

FakeHeapStats snapshot(const Heap &heap) {
  FakeHeapStats stats = heap.stats;
  stats.live = heap.liveBlocks.size();
  return stats;
}

void forget(Heap &heap) {
  for (void *p : heap.liveBlocks) free(p);
  heap = Heap{};
}
}  // namespace

void fakeResetHeaps() {
  forget(g_local);
  forget(g_crt);
}

FakeHeapStats fakeLocalHeap() { return snapshot(g_local); }
FakeHeapStats fakeCrtHeap() { return snapshot(g_crt); }

extern "C" {

HLOCAL LocalAlloc(UINT uFlags, SIZE_T uBytes) {
  FakeFault fault;
  if (fakeTakeFault(FAKE_LOCAL_ALLOC, &fault)) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  return allocate(g_local, uBytes, (uFlags & LMEM_ZEROINIT) != 0);
}

HLOCAL LocalFree(HLOCAL hMem) {
  if (release(g_local, hMem)) return nullptr;
  SetLastError(ERROR_INVALID_PARAMETER);
  return hMem;
}

void *fakeMalloc(size_t size) {
  FakeFault fault;
  if (fakeTakeFault(FAKE_MALLOC, &fault)) return nullptr;
  return allocate(g_crt, size, false);
}

void fakeFree(void *p) { release(g_crt, p); }

}  // extern "C"
