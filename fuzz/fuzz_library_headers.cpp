// qrninfo's reader of a library file's headers over any bytes: it reads nothing outside the
// file, and a file it calls loadable has, read here field by field on its own, what the
// loader of an x64 process takes: MZ, PE, the AMD64 machine, an executable DLL, a 64-bit
// optional header, a section table and raw data within the file.
//
// Input: the file's bytes; a sound DLL's headers are in the corpus.
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "doctor/library_headers.h"
#include "fuzz_check.h"

namespace {

uint32_t at(const std::vector<unsigned char> &b, uint64_t offset, int size) {
  uint32_t v = 0;
  for (int i = size - 1; i >= 0; --i) v = (v << 8) | b[offset + i];
  return v;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // A block of the file's own size: a read past it is an overrun.
  std::vector<unsigned char> file(data, data + size);
  uint64_t furthest = 0;
  ImageFacts facts = imageFactsOf(file.size(), [&](uint64_t offset, void *buffer, size_t n) {
    furthest = std::max<uint64_t>(furthest, offset + n);
    if (offset > file.size() || n > file.size() - offset) return false;
    memcpy(buffer, file.data() + offset, n);
    return true;
  });
  FUZZ_CHECK(furthest <= file.size(), "read up to %llu of %zu bytes", (unsigned long long)furthest,
             size);
  FUZZ_CHECK((facts.state == IMAGE_MALFORMED) == !facts.defect.empty(), "state %d, defect \"%s\"",
             (int)facts.state, facts.defect.c_str());
  FUZZ_CHECK(!imageWords(facts.state, facts.machine, facts.defect).empty(), "no words");
  FUZZ_CHECK((facts.state == IMAGE_EMPTY) == (size == 0), "state %d of %zu bytes", (int)facts.state,
             size);
  if (facts.state != IMAGE_LOADABLE) return 0;

  FUZZ_CHECK(size >= 64 && file[0] == 'M' && file[1] == 'Z', "no MZ");
  uint64_t pe = at(file, 60, 4);
  FUZZ_CHECK(pe + 24 <= size && memcmp(&file[pe], "PE\0\0", 4) == 0, "no PE at %llu",
             (unsigned long long)pe);
  FUZZ_CHECK(at(file, pe + 4, 2) == 0x8664, "machine 0x%X", at(file, pe + 4, 2));
  FUZZ_CHECK((at(file, pe + 22, 2) & 0x2002) == 0x2002, "characteristics 0x%X",
             at(file, pe + 22, 2));
  uint64_t optionalSize = at(file, pe + 20, 2);
  uint64_t optional = pe + 24;
  FUZZ_CHECK(optionalSize >= 112 && optional + optionalSize <= size, "optional header %llu",
             (unsigned long long)optionalSize);
  FUZZ_CHECK(at(file, optional, 2) == 0x20B, "magic 0x%X", at(file, optional, 2));
  uint64_t sizeOfImage = at(file, optional + 56, 4);
  FUZZ_CHECK(sizeOfImage != 0, "SizeOfImage 0");
  uint64_t sections = at(file, pe + 6, 2);
  uint64_t table = optional + optionalSize;
  FUZZ_CHECK(table + 40 * sections <= size, "%llu sections", (unsigned long long)sections);
  for (uint64_t i = 0; i < sections; ++i) {
    uint64_t s = table + 40 * i;
    uint64_t rawSize = at(file, s + 16, 4);
    uint64_t rawAt = at(file, s + 20, 4);
    FUZZ_CHECK(rawSize == 0 || rawAt + rawSize <= size, "section %llu: %llu bytes at %llu",
               (unsigned long long)i, (unsigned long long)rawSize, (unsigned long long)rawAt);
  }
  return 0;
}
