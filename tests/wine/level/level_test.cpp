// The real DLL loaded from the test program's folder: its two exports by name and by
// ordinal, its PE export directory, and its version resource. One scenario per process.
#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

#include "install_tree.h"
#include "qrninstall.h"
#include "wine_test.h"
#include "worked_level_info.h"

namespace {

// Serves three checks: it is the file to load, the module name expected in the export directory
// and the expected OriginalFilename. The comparisons are case-sensitive.
const char kLibrary[] = "QRNINSTALL_ZUDUVED364.dll";
// The project's version, from the build (QRN_VERSION_*): the version resource carries it.
const char kVersion[] = QRN_VERSION;

// Must match the exported function exactly, because GetProcAddress gives an untyped address and
// the compiler cannot check the casts to this type.
typedef uint32_t(WINAPI *GetLevelInfoFn)(uint64_t, LevelInfo *);

// The full path keeps LoadLibraryA from searching other folders for the name. The version scenario
// reads its resource through the same path, so both look at the same file.
std::string libraryPath() { return testProgramDirectory() + "\\" + kLibrary; }

// A failed load is recorded here, and callers only have to stop on null. The module is not freed,
// so addresses taken from it stay valid until the process ends.
HMODULE loadLibrary() {
  HMODULE module = LoadLibraryA(libraryPath().c_str());
  ok(module != nullptr, "%s should load, error %lu", libraryPath().c_str(), GetLastError());
  return module;
}

// Returns null when the export is not found. The cast to void * lets function and data exports be
// compared and printed alike.
void *procAddress(HMODULE module, const char *nameOrOrdinal) {
  return reinterpret_cast<void *>(GetProcAddress(module, nameOrOrdinal));
}

// The result is a number in the low word of a pointer, not a string: it may go to GetProcAddress
// but must not be dereferenced or printed with %s.
const char *ordinal(WORD n) { return MAKEINTRESOURCEA(n); }

// Calls the function on a record filled with 0xFF and checks it against the worked result.
void checkRecord(void *function, uint64_t callerVersion, const char *how) {
  GetLevelInfoFn getLevelInfo = reinterpret_cast<GetLevelInfoFn>(function);
  LevelInfo record;
  // The fill exposes bytes the function leaves unwritten: one that should be 0x00 would still read
  // 0xFF and fail the comparison.
  memset(&record, 0xFF, sizeof record);
  uint32_t rc = getLevelInfo(callerVersion, &record);
  ok(rc == 0, "%s, version 0x%llX: should return 0, returned 0x%08X", how,
     (unsigned long long)callerVersion, rc);
  const unsigned char *bytes = reinterpret_cast<const unsigned char *>(&record);
  // Only mismatches are reported, each with its offset, so one run shows every wrong byte rather
  // than just the first.
  for (size_t i = 0; i < WORKED_LEVEL_INFO_SIZE; ++i) {
    if (bytes[i] != kWorkedLevelInfo[i]) {
      ok(false, "%s, version 0x%llX: byte %u is 0x%02X, should be 0x%02X", how,
         (unsigned long long)callerVersion, (unsigned)i, bytes[i], kWorkedLevelInfo[i]);
    }
  }
}

void scenarioNameAndOrdinal() {
  HMODULE module = loadLibrary();
  if (module == nullptr) return;
  void *byName = procAddress(module, "sqleGetLevelInfo");
  void *byOrdinal = procAddress(module, ordinal(1));
  ok(byName != nullptr, "sqleGetLevelInfo should be found by name");
  // Two failed lookups would also compare equal here; the null check on byName above is what
  // catches that case.
  ok(byName == byOrdinal, "ordinal 1 (%p) should be sqleGetLevelInfo (%p)", byOrdinal, byName);
  if (byName == nullptr || byOrdinal == nullptr) return;

  // The two ends of the 64-bit range and the neighbours 0x0900FFFF and 0x09010000, which differ by
  // one. All four must give the same record, so the result may not depend on the caller's version.
  const uint64_t versions[] = {0, 0x0900FFFF, 0x09010000, UINT64_MAX};
  for (uint64_t version : versions) {
    checkRecord(byName, version, "by name");
    checkRecord(byOrdinal, version, "by ordinal 1");
  }
  // Version 0 was accepted with a valid record in the loop above, so the error code expected here
  // comes from the null pointer alone.
  uint32_t rc = reinterpret_cast<GetLevelInfoFn>(byName)(0, nullptr);
  ok(rc == 0x800F00FC, "a null record should get 0x800F00FC, got 0x%08X", rc);
}

void scenarioMarker() {
  HMODULE module = loadLibrary();
  if (module == nullptr) return;
  void *byName = procAddress(module, "sqlzThisIsAQRNLibrary");
  void *byOrdinal = procAddress(module, ordinal(2));
  ok(byName != nullptr, "sqlzThisIsAQRNLibrary should be found by name");
  ok(byName == byOrdinal, "ordinal 2 (%p) should be sqlzThisIsAQRNLibrary (%p)", byOrdinal, byName);
  if (byName != nullptr) {
    // For a data export, GetProcAddress returns the address of the variable itself, so it is read
    // through, not called.
    int32_t value = *static_cast<const int32_t *>(byName);
    ok(value == 0, "the marker should read 0, reads %d", (int)value);
  }
  // Only the two exports resolve; the internal build-identifier routine is not one of them.
  ok(procAddress(module, "sqleGetBuildId") == nullptr, "sqleGetBuildId should not be exported");
  ok(procAddress(module, ordinal(3)) == nullptr, "there should be no ordinal 3");
}

// Walks the export tables in the loaded image. The module handle is the image's base address, so
// each relative address in the headers is simply added to it. Every header is checked before the
// next step relies on its offsets.
void scenarioExportDirectory() {
  HMODULE module = loadLibrary();
  if (module == nullptr) return;
  const unsigned char *base = reinterpret_cast<const unsigned char *>(module);
  const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
  if (!ok(dos->e_magic == IMAGE_DOS_SIGNATURE, "the module should start with a DOS header")) return;
  const IMAGE_NT_HEADERS64 *nt = reinterpret_cast<const IMAGE_NT_HEADERS64 *>(base + dos->e_lfanew);
  if (!ok(nt->Signature == IMAGE_NT_SIGNATURE &&
              nt->OptionalHeader.Magic == IMAGE_NT_OPTIONAL_HDR64_MAGIC,
          "the module should have 64-bit PE headers"))
    return;
  const IMAGE_DATA_DIRECTORY &entry =
      nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
  if (!ok(entry.VirtualAddress != 0 && entry.Size >= sizeof(IMAGE_EXPORT_DIRECTORY),
          "the module should have an export directory"))
    return;
  const IMAGE_EXPORT_DIRECTORY *exports =
      reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(base + entry.VirtualAddress);

  const char *moduleName = reinterpret_cast<const char *>(base + exports->Name);
  ok(strcmp(moduleName, kLibrary) == 0, "the export module name should be %s, is %s", kLibrary,
     moduleName);
  ok(exports->Base == 1, "the ordinal base should be 1, is %lu", (unsigned long)exports->Base);
  // Later code depends on these exact counts: the loop below reads two entries from the name
  // tables without checking their bounds again.
  if (!ok(exports->NumberOfFunctions == 2 && exports->NumberOfNames == 2,
          "there should be 2 exports and 2 names, are %lu and %lu",
          (unsigned long)exports->NumberOfFunctions, (unsigned long)exports->NumberOfNames))
    return;

  // The name and name-ordinal tables run in parallel: names[i] belongs to nameOrdinals[i], which
  // in turn is an index into the functions table.
  const DWORD *functions = reinterpret_cast<const DWORD *>(base + exports->AddressOfFunctions);
  const DWORD *names = reinterpret_cast<const DWORD *>(base + exports->AddressOfNames);
  const WORD *nameOrdinals = reinterpret_cast<const WORD *>(base + exports->AddressOfNameOrdinals);
  // The name table is sorted, as the loader's lookup by name requires.
  const struct {
    const char *name;
    DWORD ordinal;
  } expected[] = {{"sqleGetLevelInfo", 1}, {"sqlzThisIsAQRNLibrary", 2}};
  for (DWORD i = 0; i < 2; ++i) {
    const char *name = reinterpret_cast<const char *>(base + names[i]);
    ok(strcmp(name, expected[i].name) == 0, "name %lu should be %s, is %s", (unsigned long)i,
       expected[i].name, name);
    // The table holds an index without the ordinal base: index 0 plus base 1 is ordinal 1.
    DWORD index = nameOrdinals[i];
    ok(index + exports->Base == expected[i].ordinal, "%s should have ordinal %lu, has %lu",
       expected[i].name, (unsigned long)expected[i].ordinal,
       (unsigned long)(index + exports->Base));
    // An index past the function table would make the next read run out of bounds, so the
    // remaining checks for this name are skipped.
    if (index >= exports->NumberOfFunctions) continue;
    DWORD rva = functions[index];
    // In the PE format, a function address that falls inside the export directory points to a
    // forwarder string such as "OTHER.Name" instead of to code or data.
    ok(rva < entry.VirtualAddress || rva >= entry.VirtualAddress + entry.Size,
       "%s should be defined in the module, not forwarded", expected[i].name);
    ok(base + rva == procAddress(module, expected[i].name),
       "%s in the directory should be what GetProcAddress finds", expected[i].name);
  }
}

// One text of the version resource's string table in the given language block.
std::string versionString(const std::vector<char> &data, const std::string &block,
                          const char *field) {
  std::string query = "\\StringFileInfo\\" + block + "\\" + field;
  void *value = nullptr;
  UINT length = 0;
  // The value returned points into the data buffer. The marker text "<missing>" lets callers tell
  // an absent field from an empty one.
  if (!VerQueryValueA(data.data(), query.c_str(), &value, &length) || value == nullptr) {
    return "<missing>";
  }
  return std::string(static_cast<const char *>(value));
}

void scenarioVersionResource() {
  std::string path = libraryPath();
  DWORD ignored = 0;
  DWORD size = GetFileVersionInfoSizeA(path.c_str(), &ignored);
  if (!ok(size != 0, "%s should have version information, error %lu", path.c_str(), GetLastError()))
    return;
  std::vector<char> data(size);
  if (!ok(GetFileVersionInfoA(path.c_str(), 0, size, data.data()) != FALSE,
          "the version information should be read, error %lu", GetLastError()))
    return;

  void *value = nullptr;
  UINT length = 0;
  // The query "\\" selects the fixed block at the root of the resource. A failure here does not
  // end the scenario, since the string table can still be checked on its own.
  if (ok(VerQueryValueA(data.data(), "\\", &value, &length) && length >= sizeof(VS_FIXEDFILEINFO),
         "the fixed file information should be there")) {
    const VS_FIXEDFILEINFO *fixed = static_cast<const VS_FIXEDFILEINFO *>(value);
    // Each half packs two 16-bit parts, the first in the high word: 1 and 2 would give 0x00010002.
    const DWORD ms = (QRN_VERSION_MAJOR << 16) | QRN_VERSION_MINOR;
    const DWORD ls = (QRN_VERSION_PATCH << 16) | QRN_VERSION_TWEAK;
    ok(fixed->dwSignature == 0xFEEF04BD, "the fixed information signature should be right");
    ok(fixed->dwFileVersionMS == ms && fixed->dwFileVersionLS == ls,
       "the file version should be %s, is %lu.%lu.%lu.%lu", kVersion,
       (unsigned long)HIWORD(fixed->dwFileVersionMS), (unsigned long)LOWORD(fixed->dwFileVersionMS),
       (unsigned long)HIWORD(fixed->dwFileVersionLS),
       (unsigned long)LOWORD(fixed->dwFileVersionLS));
    ok(fixed->dwProductVersionMS == ms && fixed->dwProductVersionLS == ls,
       "the product version should be %s", kVersion);
    ok(fixed->dwFileType == VFT_DLL, "the file type should be a DLL, is %lu",
       (unsigned long)fixed->dwFileType);
  }

  // The string table is found through the first translation, as readers of it do.
  value = nullptr;
  // Four bytes hold one translation, a language word followed by a code page word. The length is
  // read only if the query succeeded.
  if (!ok(VerQueryValueA(data.data(), "\\VarFileInfo\\Translation", &value, &length) && length >= 4,
          "the resource should name its translation"))
    return;
  const WORD *translation = static_cast<const WORD *>(value);
  char block[16];
  // Block names are eight hexadecimal digits, language first: 0x0409 and 0x04B0 give "040904B0".
  snprintf(block, sizeof block, "%04X%04X", translation[0], translation[1]);

  const struct {
    const char *field;
    const char *value;  // null: any text that is not empty
  } fields[] = {
      {"FileVersion", kVersion},      {"ProductVersion", kVersion},
      {"OriginalFilename", kLibrary}, {"InternalName", "QRNINSTALL_ZUDUVED364"},
      {"CompanyName", nullptr},       {"FileDescription", nullptr},
      {"LegalCopyright", nullptr},    {"ProductName", nullptr},
  };
  for (const auto &field : fields) {
    std::string text = versionString(data, block, field.field);
    if (field.value != nullptr) {
      // An absent field also fails here, because "<missing>" matches none of the expected values.
      ok(text == field.value, "%s should be %s, is %s", field.field, field.value, text.c_str());
    } else {
      ok(!text.empty() && text != "<missing>", "%s should be there, is %s", field.field,
         text.c_str());
    }
  }

  // The version is the one the level text names.
  HMODULE module = loadLibrary();
  if (module == nullptr) return;
  void *function = procAddress(module, "sqleGetLevelInfo");
  if (!ok(function != nullptr, "sqleGetLevelInfo should be found")) return;
  LevelInfo record;
  reinterpret_cast<GetLevelInfoFn>(function)(0, &record);
  // Ties the two sources together: the text built at run time by the function must carry the same
  // version as the resource checked above.
  std::string expected = std::string("QRN v") + kVersion;
  ok(expected == record.szLevelText, "the level text should be %s, is %s", expected.c_str(),
     record.szLevelText);
}

// Pairs a command-line name with its test. A scenario returns nothing; its results are gathered
// through ok and reported by wineTestSummary.
struct Scenario {
  const char *name;
  void (*run)();
};

const Scenario kScenarios[] = {
    {"name-and-ordinal", scenarioNameAndOrdinal},
    {"marker", scenarioMarker},
    {"export-directory", scenarioExportDirectory},
    {"version-resource", scenarioVersionResource},
};

}  // namespace

// Runs exactly one scenario, so each starts in a process where the DLL has not yet been loaded by
// another. Wrong usage and unknown names return 2, so a misspelt scenario cannot pass as a
// successful run.
int main(int argc, char **argv) {
  if (argc != 2) {
    printf("usage: level_test <scenario>\n");
    return 2;
  }
  for (const Scenario &scenario : kScenarios) {
    if (strcmp(argv[1], scenario.name) == 0) {
      scenario.run();
      return wineTestSummary();
    }
  }
  printf("no scenario %s\n", argv[1]);
  return 2;
}
