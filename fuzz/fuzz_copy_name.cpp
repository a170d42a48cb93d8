// sqloSetCopyName with any name (any bytes, up to and past 128 characters) after an
// earlier name, and the lookup after it: the copy name and both key paths follow the
// name exactly (the legacy name "QRNV8" below the product key), the lookup answers from
// them without the registry and rebuilds the keys in the INSTALLEDCOPIES form.
//
// Header: name length (sel, u16), earlier name length (sel, u16), lookup capacity (u16).
// Texts: the name, the earlier name.
#include "entry/entry.h"
#include "fuzz_copies_support.h"
#include "result_codes.h"

namespace {

const std::string kCopiesKey = "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\";

void checkNamed(const std::string &name, bool legacy) {
  std::string base = legacy ? std::string("SOFTWARE\\VYN\\QRN\\") : kCopiesKey + name + "\\";
  FUZZ_CHECK(g_szCopyName == name, "copy name \"%s\", expected \"%s\"", g_szCopyName, name.c_str());
  FUZZ_CHECK(g_szGlobalProfileKey == base + "GLOBAL_PROFILE", "global profile key \"%s\"",
             g_szGlobalProfileKey);
  FUZZ_CHECK(g_szProfilesKey == base + "PROFILES", "profiles key \"%s\"", g_szProfilesKey);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  uint8_t nameSel = in.byte();
  uint16_t nameRaw = in.u16();
  uint8_t earlierSel = in.byte();
  uint16_t earlierRaw = in.u16();
  uint16_t capacity = in.u16() % 300;
  std::string namePattern = in.text(), earlierPattern = in.text();
  std::string name = stretch(
      namePattern, chooseLength(nameSel, nameRaw, namePattern.size(), {127, 128, 129}) % 400);
  std::string earlier =
      stretch(earlierPattern,
              chooseLength(earlierSel, earlierRaw, earlierPattern.size(), {127, 128, 129}) % 129);

  fakeReset();
  memset(g_szCopyName, 0, sizeof g_szCopyName);
  memset(g_szGlobalProfileKey, 0, sizeof g_szGlobalProfileKey);
  memset(g_szProfilesKey, 0, sizeof g_szProfilesKey);
  memset(g_szInstallPath, 0, sizeof g_szInstallPath);
  traceSet(true);

  sqloSetCopyName(earlier.c_str());
  checkNamed(earlier, earlier == "QRNV8");
  sqloSetCopyName(name.c_str());
  // A name with no room in the 129-byte global is refused whole: nothing changes.
  std::string known = name.size() <= 128 ? name : earlier;
  checkNamed(known, known == "QRNV8");
  checkZeroBehindText(g_szCopyName, sizeof g_szCopyName, "g_szCopyName");
  checkZeroBehindText(g_szGlobalProfileKey, sizeof g_szGlobalProfileKey, "g_szGlobalProfileKey");
  checkZeroBehindText(g_szProfilesKey, sizeof g_szProfilesKey, "g_szProfilesKey");
  FUZZ_CHECK(ossTraceCount() == 0, "sqloSetCopyName left %u trace records", ossTraceCount());
  // Handed its own global, the name and the keys stay as they are.
  sqloSetCopyName(g_szCopyName);
  checkNamed(known, known == "QRNV8");
  checkZeroBehindText(g_szCopyName, sizeof g_szCopyName, "g_szCopyName");

  // The lookup: answered from the name while one is known, never from the registry.
  unsigned char *out = new unsigned char[capacity];
  memset(out, 0xCC, capacity);
  uint32_t rc = sqloFindInstalledCopy((char *)out, capacity);
  FakeRegStats reg = fakeRegistry();
  FUZZ_CHECK(fakeCalls(FAKE_REG_OPEN_KEY) == 0 && reg.open == 0, "the lookup read the registry");
  if (known.empty()) {
    FUZZ_CHECK(rc == RC_COPY_NOT_FOUND, "no copy and no root: rc 0x%X", rc);
  } else if (capacity < known.size() + 1) {
    FUZZ_CHECK(rc == RC_BUFFER_TOO_SMALL, "capacity %u for %zu: rc 0x%X", capacity, known.size(),
               rc);
    checkNamed(known, known == "QRNV8");  // not rebuilt
  } else {
    FUZZ_CHECK(rc == RC_OK && memcmp(out, known.c_str(), known.size() + 1) == 0,
               "lookup of a known copy: rc 0x%X", rc);
    checkNamed(known, false);
  }
  size_t written = rc == RC_OK ? known.size() + 1 : 0;
  for (size_t i = written; i < capacity; ++i) {
    FUZZ_CHECK(out[i] == 0xCC, "lookup wrote byte %zu of the caller's buffer", i);
  }
  delete[] out;
  return 0;
}
