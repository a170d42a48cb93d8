// qrninfo links the library's core for the installed-copy lookup and the containment test.
// The core reports to the trace service through imports of QRNOSSE_ZUDUVED364.dll; these
// definitions take the place of those imports, so that qrninfo.exe imports nothing from
// that library. It must start where the library is missing, and it loads the trace
// service itself, from the folder of the library it reports on. Its own calls of the core
// are no part of the load, so their trace is off: the control block pointer is null, and
// the core then calls none of the functions below.
#include <stdint.h>

namespace {

void *g_noTraceBlock = nullptr;

uint32_t noThreadId(void) { return 0; }
uint32_t noEntry(uint64_t, uint32_t, uint32_t, uint32_t) { return 0; }
uint32_t noVar(uint64_t, uint32_t, uint32_t, uint32_t, uint64_t, ...) { return 0; }
uint32_t noExit(uint64_t, uint32_t, const uint64_t *, uint32_t) { return 0; }

}  // namespace

// The import slots, under the names the linker looks for.
extern "C" {
void **g_ppTraceBlockSlot asm("__imp_g_pGTCB") = &g_noTraceBlock;
uint32_t (*g_pfnThreadIdSlot)(void) asm("__imp_ossThreadID") = noThreadId;
uint32_t (*g_pfnEntrySlot)(uint64_t, uint32_t, uint32_t,
                           uint32_t) asm("__imp__gtraceEntry") = noEntry;
uint32_t (*g_pfnVarSlot)(uint64_t, uint32_t, uint32_t, uint32_t, uint64_t,
                         ...) asm("__imp__gtraceVar") = noVar;
uint32_t (*g_pfnExitSlot)(uint64_t, uint32_t, const uint64_t *,
                          uint32_t) asm("__imp__gtraceExit") = noExit;
}
