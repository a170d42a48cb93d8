// Whether the loader would take a file as a 64-bit DLL, from its headers: a small sound DLL
// built here byte by byte, then one malformation per row, as the loader checks them.
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "doctor/library_headers.h"

namespace {

typedef std::vector<unsigned char> Bytes;

// Where the parts of the file below lie.
const size_t kPe = 0x80;                    // e_lfanew
const size_t kFileHeader = kPe + 4;         // machine, sections, ..., characteristics
const size_t kOptional = kFileHeader + 20;  // 240 bytes: PE32+ with 16 directories
const size_t kSections = kOptional + 240;   // two section headers of 40 bytes
const size_t kFileSize = 0x600;

void put16(Bytes *b, size_t at, uint32_t v) {
  (*b)[at] = (unsigned char)v;
  (*b)[at + 1] = (unsigned char)(v >> 8);
}

void put32(Bytes *b, size_t at, uint32_t v) {
  put16(b, at, v & 0xFFFF);
  put16(b, at + 2, v >> 16);
}

// A sound x64 DLL as a linker lays it out: headers in the first 0x200 bytes, .text and
// .data of 0x200 bytes each after them, each section in a page of its own.
Bytes soundDll() {
  Bytes b(kFileSize, 0);
  b[0] = 'M';
  b[1] = 'Z';
  put32(&b, 60, kPe);
  memcpy(&b[kPe], "PE\0\0", 4);
  put16(&b, kFileHeader, 0x8664);
  put16(&b, kFileHeader + 2, 2);        // sections
  put16(&b, kFileHeader + 16, 240);     // optional header size
  put16(&b, kFileHeader + 18, 0x2022);  // DLL, executable, large addresses
  put16(&b, kOptional, 0x20B);
  put32(&b, kOptional + 32, 0x1000);  // section alignment
  put32(&b, kOptional + 36, 0x200);   // file alignment
  put32(&b, kOptional + 56, 0x3000);  // size of image
  put32(&b, kOptional + 60, 0x200);   // size of headers
  put32(&b, kOptional + 108, 16);     // data directories
  const struct {
    const char *name;
    uint32_t virtualAddress;
    uint32_t rawAt;
  } sections[] = {{".text", 0x1000, 0x200}, {".data", 0x2000, 0x400}};
  for (size_t i = 0; i < 2; ++i) {
    size_t at = kSections + 40 * i;
    memcpy(&b[at], sections[i].name, strlen(sections[i].name));
    put32(&b, at + 8, 0x180);  // virtual size
    put32(&b, at + 12, sections[i].virtualAddress);
    put32(&b, at + 16, 0x200);  // raw size
    put32(&b, at + 20, sections[i].rawAt);
  }
  return b;
}

struct Row {
  const char *what;
  std::function<void(Bytes *)> change;
  ImageState state;
  const char *words;  // in the defect, or in the words for the state
};

const Row kRows[] = {
    {"the sound DLL", [](Bytes *) {}, IMAGE_LOADABLE, ""},
    {"empty", [](Bytes *b) { b->clear(); }, IMAGE_EMPTY, "0 bytes"},
    {"text, not a module", [](Bytes *b) { memcpy(b->data(), "not a module\n", 13); },
     IMAGE_NOT_A_MODULE, "no Windows executable headers"},
    {"shorter than a DOS header", [](Bytes *b) { b->resize(40); }, IMAGE_NOT_A_MODULE, ""},
    {"e_lfanew past the end", [](Bytes *b) { put32(b, 60, 0xFFFFFFF0); }, IMAGE_NOT_A_MODULE, ""},
    {"no PE signature", [](Bytes *b) { (*b)[kPe] = 'X'; }, IMAGE_NOT_A_MODULE, ""},
    {"cut inside the file header", [](Bytes *b) { b->resize(kFileHeader + 10); },
     IMAGE_NOT_A_MODULE, ""},
    {"ARM64", [](Bytes *b) { put16(b, kFileHeader, 0xAA64); }, IMAGE_OTHER_MACHINE,
     "another processor, ARM64; this library is for x64 (AMD64)"},
    {"ARM64EC", [](Bytes *b) { put16(b, kFileHeader, 0xA641); }, IMAGE_OTHER_MACHINE,
     "another processor, ARM64EC;"},
    {"ARM64X", [](Bytes *b) { put16(b, kFileHeader, 0xA64E); }, IMAGE_OTHER_MACHINE,
     "another processor, ARM64X;"},
    {"x86", [](Bytes *b) { put16(b, kFileHeader, 0x014C); }, IMAGE_OTHER_MACHINE,
     "another processor, x86 (32-bit);"},
    {"a machine without a name", [](Bytes *b) { put16(b, kFileHeader, 0x1234); },
     IMAGE_OTHER_MACHINE, "machine 0x1234"},
    {"a program", [](Bytes *b) { put16(b, kFileHeader + 18, 0x0022); }, IMAGE_NOT_A_DLL,
     "a program"},
    {"not an executable image", [](Bytes *b) { put16(b, kFileHeader + 18, 0x2020); },
     IMAGE_MALFORMED, "not marked as an executable image"},
    {"optional header size 0", [](Bytes *b) { put16(b, kFileHeader + 16, 0); }, IMAGE_MALFORMED,
     "optional header is given as 0 bytes"},
    {"optional header too small for its directories",
     [](Bytes *b) { put16(b, kFileHeader + 16, 112 + 8 * 4); }, IMAGE_MALFORMED,
     "cannot hold the 16 data directories"},
    {"fewer directories, a smaller header",
     [](Bytes *b) {
       put16(b, kFileHeader + 16, 112 + 8 * 4);
       put32(b, kOptional + 108, 4);
       // The section table follows the shorter header.
       memmove(b->data() + kOptional + 144, b->data() + kSections, 80);
     },
     IMAGE_LOADABLE, ""},
    {"truncated within the optional header", [](Bytes *b) { b->resize(kOptional + 100); },
     IMAGE_MALFORMED, "runs past the end of the file"},
    {"PE32 magic with the AMD64 machine", [](Bytes *b) { put16(b, kOptional, 0x10B); },
     IMAGE_MALFORMED, "magic is 0x10B (a 32-bit module's)"},
    {"no magic", [](Bytes *b) { put16(b, kOptional, 0); }, IMAGE_MALFORMED, "magic is 0x0"},
    {"file alignment 0", [](Bytes *b) { put32(b, kOptional + 36, 0); }, IMAGE_MALFORMED,
     "alignments are unsound"},
    {"file alignment no power of two", [](Bytes *b) { put32(b, kOptional + 36, 0x300); },
     IMAGE_MALFORMED, "alignments are unsound"},
    {"file alignment above the sections'", [](Bytes *b) { put32(b, kOptional + 32, 0x100); },
     IMAGE_MALFORMED, "alignments are unsound"},
    {"SizeOfImage 0", [](Bytes *b) { put32(b, kOptional + 56, 0); }, IMAGE_MALFORMED,
     "SizeOfImage) is 0"},
    {"a section past SizeOfImage", [](Bytes *b) { put32(b, kOptional + 56, 0x2000); },
     IMAGE_MALFORMED, "section 2 ends at 0x2180, past its image size"},
    {"headers larger than the file", [](Bytes *b) { put32(b, kOptional + 60, 0x10000); },
     IMAGE_MALFORMED, "more than the file holds"},
    {"section count past the file", [](Bytes *b) { put16(b, kFileHeader + 2, 0xFFFF); },
     IMAGE_MALFORMED, "section table of 65535 sections runs past the end of the file"},
    {"truncated after the headers", [](Bytes *b) { b->resize(0x300); }, IMAGE_MALFORMED,
     "bytes of its section 1 (512 at 512) run past the end of the file (768 bytes)"},
    {"raw data pointer past the file", [](Bytes *b) { put32(b, kSections + 40 + 20, 0xFFFFFF00); },
     IMAGE_MALFORMED, "section 2"},
    {"a section of no bytes in the file",
     [](Bytes *b) {
       put32(b, kSections + 40 + 16, 0);
       put32(b, kSections + 40 + 20, 0xFFFFFF00);
     },
     IMAGE_LOADABLE, ""},
};

TEST(LibraryHeaders, AsTheLoaderTakesThem) {
  for (const Row &row : kRows) {
    Bytes bytes = soundDll();
    row.change(&bytes);
    ImageFacts facts = imageFactsOf(bytes.data(), bytes.size());
    EXPECT_EQ(facts.state, row.state) << row.what << ": " << facts.defect;
    std::string words = imageWords(facts.state, facts.machine, facts.defect);
    EXPECT_NE(words.find(row.words), std::string::npos)
        << row.what << ": \"" << row.words << "\" in \"" << words << "\"";
  }
}

// A file is read no further than it reaches, however its headers lie.
TEST(LibraryHeaders, ReadsWithinTheFile) {
  Bytes bytes = soundDll();
  put16(&bytes, kFileHeader + 2, 0xFFFF);
  size_t furthest = 0;
  imageFactsOf(bytes.size(), [&](uint64_t at, void *buffer, size_t n) {
    furthest = std::max(furthest, (size_t)(at + n));
    if (at + n > bytes.size()) return false;
    memcpy(buffer, bytes.data() + at, n);
    return true;
  });
  EXPECT_LE(furthest, bytes.size());
}

TEST(LibraryHeaders, MachineNames) {
  EXPECT_EQ(machineName(0x8664), "x64 (AMD64)");
  EXPECT_EQ(machineName(0xAA64), "ARM64");
  EXPECT_EQ(machineName(0x014C), "x86 (32-bit)");
  EXPECT_EQ(machineName(0xA641), "ARM64EC");
  EXPECT_EQ(machineName(0xA64E), "ARM64X");
}

}  // namespace
