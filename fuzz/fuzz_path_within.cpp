// sqloPathIsWithin with any directory and path (any bytes, up to 600 characters), short
// names for either (also ones that do not fit the 260-character buffer, or empty), code
// page 1252 or 932, and a failing short-name call. The answer and the forms it records follow the
// containment rule exactly; with the trace service off the answer is the same.
//
// Header: directory length (sel, u16), path length (sel, u16), three short-name pairs
// (what gets it, length sel, u16), fault (call, code page 932 with 0x40, persistent).
// Texts: directory, path, three short forms, one more long name.
#include "fuzz_copies_support.h"

namespace {

std::string sized(const std::string &pattern, uint8_t sel, uint16_t raw) {
  size_t length = chooseLength(sel, raw, pattern.size(), {259, 260, 261});
  return stretch(pattern, length > 600 ? 600 : length);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  FuzzInput in(data, size);
  uint8_t dirSel = in.byte();
  uint16_t dirRaw = in.u16();
  uint8_t pathSel = in.byte();
  uint16_t pathRaw = in.u16();
  uint8_t pairOf[3], pairSel[3];
  uint16_t pairRaw[3];
  for (int i = 0; i < 3; ++i) {
    pairOf[i] = in.byte();
    pairSel[i] = in.byte();
    pairRaw[i] = in.u16();
  }
  uint8_t fault = in.byte();
  std::string dirPattern = in.text(), pathPattern = in.text();
  std::string directory = sized(dirPattern, dirSel, dirRaw);
  std::string path = sized(pathPattern, pathSel, pathRaw);
  std::string shorts[3];
  for (int i = 0; i < 3; ++i) {
    std::string pattern = in.text();
    shorts[i] = sized(pattern, pairSel[i], pairRaw[i]);
  }
  std::string other = in.text();

  // A pair gives a short form to the directory, the path, either without its closing
  // backslash, or another name; the last one given for a name counts.
  auto longOf = [&](uint8_t which) -> std::string {
    switch (which % 5) {
      case 0:
        return directory;
      case 1:
        return path;
      case 2:
        return directory.empty() ? directory : directory.substr(0, directory.size() - 1);
      case 3:
        return path.empty() ? path : path.substr(0, path.size() - 1);
      default:
        return other;
    }
  };

  int32_t results[2];
  for (int traceOn = 0; traceOn < 2; ++traceOn) {
    fakeReset();
    fakeSetCodePage((fault & 0x40) ? 932 : 1252);
    ShortNames names;
    for (int i = 0; i < 3; ++i) {
      if (pairOf[i] >= 0xF0) continue;  // fewer pairs
      names.add(longOf(pairOf[i]), shorts[i]);
    }
    ShortCalls calls;
    if (fault % 4 != 0) {
      calls.faults = QueryFaults{(unsigned long)(fault % 4), (fault & 0x80) != 0, false};
      fakeFail(FAKE_GET_SHORT_PATH_NAME, calls.faults.failAt, 0, ERROR_FILE_NOT_FOUND,
               calls.faults.persistent);
    }
    WithinModel want = expectedWithin(directory, path, names, &calls);
    traceSet(traceOn != 0);

    results[traceOn] = sqloPathIsWithin(directory.c_str(), path.c_str());

    FUZZ_CHECK(results[traceOn] == (want.within ? 1 : 0),
               "\"%.300s\" within \"%.300s\": %d (compared \"%.300s\" with \"%.300s\")",
               path.c_str(), directory.c_str(), results[traceOn], want.pathForm.c_str(),
               want.directoryForm.c_str());
    FUZZ_CHECK(fakeCalls(FAKE_GET_SHORT_PATH_NAME) == 2, "%lu short-name calls",
               fakeCalls(FAKE_GET_SHORT_PATH_NAME));
    if (!traceOn) continue;

    // The recorded forms: the short forms (empty where none), then what was compared.
    std::vector<OssTraceRecord> records = traceRecords();
    FUZZ_CHECK(records.size() == 4, "%zu records", records.size());
    const OssTraceRecord &shortForms = records[1], &compared = records[2], &exit = records[3];
    FUZZ_CHECK(shortForms.point == 101 && shortForms.count == 2 &&
                   shortForms.data[0].size == want.directoryShort.size() &&
                   shortForms.data[1].size == want.pathShort.size(),
               "point 101: %u, sizes %llu and %llu, expected %zu and %zu", shortForms.point,
               (unsigned long long)shortForms.data[0].size,
               (unsigned long long)shortForms.data[1].size, want.directoryShort.size(),
               want.pathShort.size());
    FUZZ_CHECK(compared.point == 103 && compared.count == 2 &&
                   compared.data[0].size == want.directoryForm.size() &&
                   compared.data[1].size == want.pathForm.size(),
               "point 103: %u, sizes %llu and %llu, expected %zu and %zu", compared.point,
               (unsigned long long)compared.data[0].size, (unsigned long long)compared.data[1].size,
               want.directoryForm.size(), want.pathForm.size());
    FUZZ_CHECK(
        memcmp(compared.data[0].bytes, want.directoryForm.data(), compared.data[0].kept) == 0 &&
            memcmp(compared.data[1].bytes, want.pathForm.data(), compared.data[1].kept) == 0,
        "point 103 records other texts than those compared");
    FUZZ_CHECK(exit.kind == OSS_TRACE_EXIT && exit.exitValue == (want.within ? 1u : 0u),
               "exit value %llu", (unsigned long long)exit.exitValue);
  }
  FUZZ_CHECK(results[0] == results[1], "trace off and on differ");
  return 0;
}
