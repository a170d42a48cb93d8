/* The C run time's start-up calls this to apply the image's pseudo-relocations: the fix-ups
   that let code reach another DLL's data without an import declaration, patched into the
   image at load. Our binaries have none, and cannot come to have any: every link refuses
   them (--disable-runtime-pseudo-reloc, set beside this object by qrn_static_runtime), so
   such a reference fails the build instead. The run time's own pass would walk an empty
   list; it is left out, and with it the code, messages and imports (VirtualProtect,
   VirtualQuery, its error report through stderr) that every image paid for in size. */
void _pei386_runtime_relocator(void);

void _pei386_runtime_relocator(void) {}
