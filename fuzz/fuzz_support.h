// Shared by the fuzz harnesses: reading an input, building the fake world from it, the
// expected outcomes of the load-time routines, and checks that abort on a violation.
//
// Input format (see also make_corpus.py): a fixed header of bytes, read in order (missing
// bytes read as 0), then texts separated by NUL bytes. Texts never hold a NUL, as no
// environment value, path or registry name can; short texts are stretched to long
// lengths by repetition, so a small input can reach the 32,766-byte boundaries.
#pragma once

#include <ctype.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <type_traits>
#include <vector>

#include "envpath/envpath.h"
#include "fuzz_check.h"
#include "ossse_test.h"
#include "platform/fake/fake.h"

class FuzzInput {
 public:
  FuzzInput(const uint8_t *data, size_t size) : data_(data), size_(size) {}
  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t u16() {
    uint16_t lo = byte();
    return (uint16_t)(lo | (uint16_t)byte() << 8);
  }
  uint64_t u64() {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) value |= (uint64_t)byte() << (8 * i);
    return value;
  }
  // The bytes up to the next NUL (consumed) or the end.
  std::string text() {
    size_t start = pos_;
    while (pos_ < size_ && data_[pos_] != 0) ++pos_;
    std::string t((const char *)data_ + start, pos_ - start);
    if (pos_ < size_) ++pos_;
    return t;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

// The pattern repeated (or cut) to length characters; an empty pattern repeats "x". Built
// by doubling: a value of 70,000 characters from a one-character pattern takes 17 copies,
// not 70,000 appends.
template <class Text>
Text stretch(const Text &pattern, size_t length) {
  Text out = pattern.empty() ? Text(1, 'x') : pattern;
  if (out.size() >= length) {
    out.resize(length);
    return out;
  }
  // Reserved first, so that appending the text to itself never moves it.
  out.reserve(length);
  while (out.size() * 2 <= length) out.append(out.data(), out.size());
  out.append(out.data(), length - out.size());
  return out;
}

// Whole buffers compared at once: char_traits<char16_t> compares character by character.
inline bool sameCharacters(const char16_t *a, const char16_t *b, size_t count) {
  return count == 0 || memcmp(a, b, count * sizeof(char16_t)) == 0;
}

// A length for a text: the pattern as it is, any length up to 70,000, or one within three
// of a boundary that matters (the work-buffer limits). sel and raw come from the input.
inline size_t chooseLength(uint8_t sel, uint16_t raw, size_t patternLength,
                           const std::vector<long> &boundaries) {
  switch (sel % 4) {
    case 0:
      return patternLength;
    case 1:
      return raw;
    case 2: {
      long at = boundaries[raw % boundaries.size()] + (long)((raw >> 8) % 7) - 3;
      return at < 0 ? 0 : (size_t)at;
    }
    default:
      return 65536 + raw % 4465;  // up to 70,000
  }
}

// ASCII letters compared without regard to case; every other character must be equal.
inline int foldAscii(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

template <class Text>
bool startsWithNoCase(const Text &text, const Text &prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (foldAscii((int)(typename std::make_unsigned<typename Text::value_type>::type)text[i]) !=
        foldAscii((int)(typename std::make_unsigned<typename Text::value_type>::type)prefix[i])) {
      return false;
    }
  }
  return true;
}

// --- wide text and the code page ---------------------------------------------------------

// Environment values are wide text. In a value's pattern a byte beyond ASCII stands for one
// of these characters: most of them no code page of the fake can show, some only as a
// look-alike of another character, so that any 8-bit round trip would change them.
constexpr char16_t kWideCharacters[16] = {
    0x0420, 0x4E2D, 0xFF3C, 0x0100, 0x00E9, 0x20AC, 0x8868, 0x65E5,
    0xD800, 0xDC00, 0x3000, 0x00A0, 0xFFFD, 0x0081, 0x30FB, 0x0101,
};

inline std::u16string wideText(const std::string &pattern) {
  std::u16string wide;
  for (unsigned char c : pattern) wide += c < 0x80 ? (char16_t)c : kWideCharacters[c & 15];
  return wide;
}

// For messages: the 8-bit form in the code page, '?' where there is none.
inline std::string shown(const std::u16string &wide) { return fakeNarrow(wide); }

// Where the last folder separator of an 8-bit text stands (npos: none), as the fake's ANSI
// code page reads the text: in 932 the trail byte of a double-byte character is none.
inline size_t lastSeparator(const std::string &text) {
  const bool doubleByte = GetACP() == 932;
  size_t last = std::string::npos;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    bool lead = doubleByte && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    if (c == '\\') last = i;
    i += lead && i + 1 < text.size() ? 2 : 1;
  }
  return last;
}

// Whether an 8-bit text ends in a lead byte of the fake's ANSI code page whose trail byte is
// not in it: in a longer text that begins with it, the next byte is that trail, 5C or not.
inline bool endsInLoneLeadByte(const std::string &text) {
  const bool doubleByte = GetACP() == 932;
  for (size_t i = 0; i < text.size();) {
    unsigned char c = (unsigned char)text[i];
    bool lead = doubleByte && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    if (lead && i + 1 == text.size()) return true;
    i += lead ? 2 : 1;
  }
  return false;
}

// An 8-bit prefix test as the fake's ANSI code page reads the texts: the prefix's
// double-byte characters must match byte for byte, its single-byte ASCII letters fold.
inline bool ansiStartsWithNoCase(const std::string &text, const std::string &prefix) {
  if (text.size() < prefix.size()) return false;
  const bool doubleByte = GetACP() == 932;
  for (size_t i = 0; i < prefix.size();) {
    unsigned char c = (unsigned char)prefix[i];
    bool lead = doubleByte && ((c >= 0x81 && c <= 0x9F) || (c >= 0xE0 && c <= 0xFC));
    if (lead && i + 1 < prefix.size()) {
      if (text.compare(i, 2, prefix, i, 2) != 0) return false;
      i += 2;
    } else {
      if (foldAscii((unsigned char)text[i]) != foldAscii(c)) return false;
      ++i;
    }
  }
  return true;
}

inline bool endsWithSeparator(const std::string &text) {
  return !text.empty() && lastSeparator(text) == text.size() - 1;
}

inline bool endsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Letter case flipped where the mask has a bit (cycling through its 8 bits).
inline std::string flipCase(const std::string &text, uint8_t mask) {
  std::string out = text;
  for (size_t i = 0; i < out.size(); ++i) {
    if ((mask >> (i % 8)) & 1) {
      unsigned char c = (unsigned char)out[i];
      out[i] = (char)(islower(c) ? toupper(c) : tolower(c));
    }
  }
  return out;
}

// Every block from either heap was released exactly once.
inline void checkHeapsBalanced() {
  FakeHeapStats local = fakeLocalHeap();
  FakeHeapStats crt = fakeCrtHeap();
  FUZZ_CHECK(local.live == 0 && local.badFrees == 0, "local heap: %lu live, %lu bad releases",
             local.live, local.badFrees);
  FUZZ_CHECK(crt.live == 0 && crt.badFrees == 0, "run-time heap: %lu live, %lu bad releases",
             crt.live, crt.badFrees);
}

// A global text buffer holds a terminator within its size.
inline void checkTerminated(const char *buffer, size_t size, const char *name) {
  FUZZ_CHECK(memchr(buffer, 0, size) != nullptr, "%s has no terminator within %zu bytes", name,
             size);
}

// ... and nothing but zero bytes behind it.
inline void checkZeroBehindText(const char *buffer, size_t size, const char *name) {
  checkTerminated(buffer, size, name);
  for (size_t i = strlen(buffer); i < size; ++i) {
    FUZZ_CHECK(buffer[i] == 0, "%s: byte %zu behind the text is 0x%02X", name, i,
               (unsigned char)buffer[i]);
  }
}

// Tracing on or off, with an empty store; on may switch itself off after some records.
inline void traceSet(bool on, uint32_t offAfter = 0) {
  ossTraceSetBlock(1);
  ossTraceClear();
  ossTraceSwitchOffAfter(0);
  ossTraceSwitch(on ? 1 : 0);
  if (on) ossTraceSwitchOffAfter(offAfter);
}

inline std::vector<OssTraceRecord> traceRecords() {
  std::vector<OssTraceRecord> records(ossTraceCount());
  for (uint32_t i = 0; i < records.size(); ++i) ossTraceRecordAt(i, &records[i]);
  return records;
}

// A data record of one datum, as a number: its point, its size and its value.
struct DataPoint {
  uint32_t point;
  uint64_t size;
  uint64_t value;
  bool operator==(const DataPoint &o) const {
    return point == o.point && size == o.size && value == o.value;
  }
};

inline uint64_t datumValue(const OssTraceDatum &datum) {
  uint64_t value = 0;
  for (uint32_t i = datum.kept < 8 ? datum.kept : 8; i-- > 0;) {
    value = (value << 8) | datum.bytes[i];
  }
  return value;
}

// The data records of one probe, in order.
inline std::vector<DataPoint> dataPointsOf(const std::vector<OssTraceRecord> &records,
                                           uint32_t probe) {
  std::vector<DataPoint> points;
  for (const OssTraceRecord &r : records) {
    if (r.kind != OSS_TRACE_VAR || r.probe != probe) continue;
    FUZZ_CHECK(r.count == 1, "point %u of probe 0x%X holds %llu values", r.point, probe,
               (unsigned long long)r.count);
    points.push_back(DataPoint{r.point, r.data[0].size, datumValue(r.data[0])});
  }
  return points;
}

// --- the class-path candidates ----------------------------------------------------------

struct Candidate {
  const char *name;
  bool directory;
};
constexpr Candidate kCandidates[7] = {
    {"java", true},
    {"java\\qrnjava.zip", false},
    {"java\\qrnjcc.jar", false},
    {"java\\sqlj.zip", false},
    {"bin", true},
    {"tools\\qrnXTrigger.jar", false},
    {"java\\common.jar", false},
};
constexpr size_t kPathLimit = 260;  // characters of a root copy or working path

// What stands at each candidate's place: 2 bits each from the input.
enum Presence { ABSENT = 0, RIGHT_KIND = 1, WRONG_KIND = 2, RIGHT_KIND_MARKED = 3 };

inline Presence presenceOf(uint16_t bits, int i) { return (Presence)((bits >> (2 * i)) & 3); }

inline std::string rootCopyOf(const std::string &root) {
  return (!root.empty() && !endsWithSeparator(root)) ? root + "\\" : root;
}

// The path the file system is asked for: a leading double quote is not part of it.
inline std::string queryPathOf(const std::string &workingPath) {
  return (!workingPath.empty() && workingPath[0] == '"') ? workingPath.substr(1) : workingPath;
}

inline void addCandidates(const std::string &root, uint16_t bits) {
  std::string base = rootCopyOf(root);
  for (int i = 0; i < 7; ++i) {
    Presence p = presenceOf(bits, i);
    if (p == ABSENT) continue;
    bool directory = kCandidates[i].directory == (p != WRONG_KIND);
    DWORD attributes = directory ? FILE_ATTRIBUTE_DIRECTORY : FILE_ATTRIBUTE_ARCHIVE;
    // Attribute bits other than the directory bit do not matter.
    if (p == RIGHT_KIND_MARKED) {
      attributes |= FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
    }
    fakeAddPath(queryPathOf(base + kCandidates[i].name).c_str(), attributes);
  }
}

// The attribute queries that fail, counted over the queries made (1-based): number
// failAt, and every later one when persistent. failAt 0: none.
// beforeQuery: the failure is in the copy's allocation, so the query is not made at all.
struct QueryFaults {
  unsigned long failAt = 0;
  bool persistent = false;
  bool beforeQuery = false;
  bool fails(unsigned long queryNo) const {
    return failAt != 0 && (queryNo == failAt || (persistent && queryNo > failAt));
  }
};

struct ExpectedList {
  std::string list;
  std::vector<std::string> queries;  // in order
  // False when a candidate's working path would pass 260 characters: how such a root is
  // handled is the implementer's choice, so only safety is checked then.
  bool exact = true;
  std::vector<std::string> longEntries;  // entries of candidates too long for the bound
};

// queriesBefore: the attempts made earlier since the faults were set (they count on).
inline ExpectedList expectedClassPathList(const std::string &root, uint16_t bits,
                                          QueryFaults faults, unsigned long queriesBefore = 0) {
  ExpectedList e;
  std::string base = rootCopyOf(root);
  unsigned long queryNo = queriesBefore;
  for (int i = 0; i < 7; ++i) {
    std::string working = base + kCandidates[i].name;
    bool present = false;
    if (working.size() > kPathLimit) {
      e.exact = false;
      if (i > 0) e.longEntries.push_back(";" + working);
    } else {
      bool fails = faults.fails(++queryNo);
      if (!(fails && faults.beforeQuery)) e.queries.push_back(queryPathOf(working));
      Presence p = presenceOf(bits, i);
      present = !fails && (p == RIGHT_KIND || p == RIGHT_KIND_MARKED);
    }
    if (i == 0) {
      if (present) e.list = ".";
    } else if (present) {
      e.list += ";" + working;
    }
  }
  if (!e.list.empty()) e.list += ";";
  return e;
}

// --- the environment update -------------------------------------------------------------

struct EnvValue {
  bool set = false;
  std::u16string value;
  // The value of an unset variable does not count.
  bool operator==(const EnvValue &o) const {
    return set == o.set && (!set || (value.size() == o.value.size() &&
                                     sameCharacters(value.data(), o.value.data(), value.size())));
  }
  bool operator!=(const EnvValue &o) const { return !(*this == o); }
};

inline EnvValue envOf(const char *name) {
  EnvValue v;
  v.set = fakeHasEnv(name);
  if (v.set) v.value = fakeGetEnvW(name);
  return v;
}

inline void setEnv(const char *name, const EnvValue &v) {
  if (v.set) {
    fakeSetEnvW(name, v.value);
  } else {
    fakeSetEnv(name, nullptr);
  }
}

// The 8-bit root in wide text, each half on its own: a root that ends in a lone lead byte
// does not take the backslash behind it.
inline std::u16string pathPrefixOf(const std::string &root) {
  return fakeWiden(root) + u"\\BIN;" + fakeWiden(root) + u"\\FUNCTION;";
}

constexpr uint32_t kProbeAddThisToPath = 0x187804DB;
constexpr uint32_t kProbeClassPathEntries = 0x1878051B;

// The data points of sqloAddThisToPATH, each with the size of its value.
inline DataPoint errorPoint(uint32_t point, uint64_t code) { return DataPoint{point, 4, code}; }
inline DataPoint flagPoint(uint32_t point, uint64_t flag) { return DataPoint{point, 1, flag}; }

// CLASSPATH not set is recorded, and is no failure.
inline bool isNotSetNote(const DataPoint &p) {
  return p.point == 120 && p.size == 4 && p.value == ERROR_ENVVAR_NOT_FOUND;
}

struct EnvOutcome {
  uint8_t result = 1;
  std::vector<DataPoint> points;  // the data points of sqloAddThisToPATH, in order
  EnvValue path;
  EnvValue classPath;
  std::vector<size_t> localSizes;  // characters asked of the local heap, in order
  bool classPathRead = false;      // CLASSPATH was examined at all
};

constexpr long kWork = ENV_WORK_BUFFER_SIZE;
// The longest value the routine hands to SetEnvironmentVariableW; a longer one is refused.
constexpr size_t kLongestValue = 32766;

// What sqloAddThisToPATH does when no platform call fails and nothing else changes the
// environment meanwhile; list is the class-path entry list it will be given. The root and
// the list are 8-bit text of the code page; sizes count wide characters.
inline EnvOutcome expectedEnvUpdate(const std::string &rootText, const EnvValue &path,
                                    const EnvValue &classPath, const std::string &listText) {
  const std::u16string root = fakeWiden(rootText);
  const std::u16string list = fakeWiden(listText);
  EnvOutcome o;
  o.path = path;
  o.classPath = classPath;
  // An unset PATH is a failure that changes nothing; an empty one is a value like any other.
  if (!path.set) {
    o.result = 0;
    o.points.push_back(errorPoint(20, ERROR_ENVVAR_NOT_FOUND));
    return o;
  }
  if ((long)path.value.size() + 1 > kWork) o.localSizes.push_back(path.value.size() + 1);
  if (startsWithNoCase(path.value, root)) return o;

  long newSize = 2 * (long)root.size() + (long)path.value.size() + 18;
  if (newSize > kWork) o.localSizes.push_back((size_t)newSize);
  const std::u16string newPath = pathPrefixOf(rootText) + path.value;
  // Too long to be set: refused as a failed set, and CLASSPATH is not examined.
  if (newPath.size() > kLongestValue) {
    o.result = 0;
    o.points.push_back(flagPoint(70, 1));
    return o;
  }
  o.path.value = newPath;

  o.classPathRead = true;
  if (!classPath.set) o.points.push_back(errorPoint(120, ERROR_ENVVAR_NOT_FOUND));
  const std::u16string old = classPath.set ? classPath.value : std::u16string();
  if ((long)old.size() + 1 > kWork) o.localSizes.push_back(old.size() + 1);
  if (list.size() <= old.size() && startsWithNoCase(old, list)) return o;
  long newClassPathSize = (long)old.size() + (long)list.size() + 1;
  if (newClassPathSize > kWork) o.localSizes.push_back((size_t)newClassPathSize);
  if (list.size() + old.size() > kLongestValue) {
    o.result = 0;
    o.points.push_back(flagPoint(170, 1));
    return o;
  }
  o.classPath.set = true;
  o.classPath.value = list + old;
  return o;
}

// What holds whatever fails: each variable is either as it was or has the routine's text
// in front of a value that it held; no character of that value is ever changed.
inline bool keepsOldValue(const EnvValue &after, const std::vector<EnvValue> &olds,
                          const std::u16string &prefix) {
  for (const EnvValue &old : olds) {
    if (after == old) return true;
    // The prefix and the old value in place, without composing them.
    const size_t oldLength = old.set ? old.value.size() : 0;
    if (after.set && after.value.size() == prefix.size() + oldLength &&
        sameCharacters(after.value.data(), prefix.data(), prefix.size()) &&
        sameCharacters(after.value.data() + prefix.size(), old.value.data(), oldLength)) {
      return true;
    }
  }
  return false;
}
