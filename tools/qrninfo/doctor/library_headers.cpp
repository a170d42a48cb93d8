#include "doctor/library_headers.h"

#include <stdio.h>
#include <string.h>

#include <vector>

namespace {

const uint16_t kFileExecutable = 0x0002;  // IMAGE_FILE_EXECUTABLE_IMAGE
const uint16_t kFileIsDll = 0x2000;       // IMAGE_FILE_DLL
const uint16_t kMagic64 = 0x20B;          // PE32+
const uint16_t kMagic32 = 0x10B;          // PE32
const size_t kDosHeaderSize = 64;
const size_t kFileHeaderSize = 20;      // after the 4-byte signature
const size_t kOptionalFixedSize = 112;  // PE32+ up to its data directories
const size_t kDirectorySize = 8;
const size_t kDirectoriesKnown = 16;
const size_t kSectionHeaderSize = 40;

uint16_t word(const unsigned char *p) { return (uint16_t)(p[0] | (p[1] << 8)); }

uint32_t dword(const unsigned char *p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

std::string number(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "%llu", (unsigned long long)value);
  return text;
}

std::string hex(uint64_t value) {
  char text[32];
  snprintf(text, sizeof text, "0x%llX", (unsigned long long)value);
  return text;
}

ImageFacts malformed(uint16_t machine, const std::string &defect) {
  ImageFacts facts;
  facts.state = IMAGE_MALFORMED;
  facts.machine = machine;
  facts.defect = defect;
  return facts;
}

}  // namespace

std::string machineName(uint16_t machine) {
  switch (machine) {
    case 0x014C:
      return "x86 (32-bit)";
    case 0x8664:
      return "x64 (AMD64)";
    case 0xAA64:
      return "ARM64";
    case 0xA641:
      return "ARM64EC";
    case 0xA64E:
      return "ARM64X";
    case 0x01C0:
    case 0x01C2:
    case 0x01C4:
      return "ARM (32-bit)";
    case 0x0200:
      return "Itanium (IA-64)";
    default: {
      char text[32];
      snprintf(text, sizeof text, "machine 0x%04X", machine);
      return text;
    }
  }
}

std::string imageWords(ImageState state, uint16_t machine, const std::string &defect) {
  switch (state) {
    case IMAGE_EMPTY:
      return "it is an empty file (0 bytes)";
    case IMAGE_NOT_A_MODULE:
      return "it is not a module (no Windows executable headers)";
    case IMAGE_OTHER_MACHINE:
      return "it is built for another processor, " + machineName(machine) +
             "; this library is for " + machineName(kMachineAmd64);
    case IMAGE_NOT_A_DLL:
      return "it is a program, not a library";
    case IMAGE_MALFORMED:
      return "its headers are malformed, so the loader refuses it: " + defect;
    case IMAGE_FOLDER:
      return "it is a folder, not a library file";
    case IMAGE_NOT_THE_LIBRARY:
      return "it is a DLL but not this library: it exports no sqleGetLevelInfo (another "
             "program's library under its name)";
    case IMAGE_MISSING:
      return "there is no such file";
    default:
      return "it cannot be read";
  }
}

ImageFacts imageFactsOf(uint64_t fileSize, const ReadAt &read) {
  ImageFacts facts;
  if (fileSize == 0) {
    facts.state = IMAGE_EMPTY;
    return facts;
  }
  unsigned char dos[kDosHeaderSize];
  if (fileSize < sizeof dos || !read(0, dos, sizeof dos) || dos[0] != 'M' || dos[1] != 'Z') {
    return facts;
  }
  uint64_t pe = dword(dos + 60);
  unsigned char file[4 + kFileHeaderSize];
  if (pe + sizeof file > fileSize || !read(pe, file, sizeof file) ||
      memcmp(file, "PE\0\0", 4) != 0) {
    return facts;
  }
  uint16_t machine = word(file + 4);
  uint16_t sections = word(file + 6);
  uint16_t optionalSize = word(file + 20);
  uint16_t characteristics = word(file + 22);
  facts.machine = machine;
  if (machine != kMachineAmd64) {
    facts.state = IMAGE_OTHER_MACHINE;
    return facts;
  }
  if ((characteristics & kFileExecutable) == 0) {
    return malformed(machine,
                     "it is not marked as an executable image (an object file, or a "
                     "module whose link failed)");
  }
  if ((characteristics & kFileIsDll) == 0) {
    facts.state = IMAGE_NOT_A_DLL;
    return facts;
  }

  // The optional header: of the 64-bit kind, whole, and within the file.
  uint64_t optional = pe + sizeof file;
  if (optionalSize < kOptionalFixedSize) {
    return malformed(machine, "its optional header is given as " + number(optionalSize) +
                                  " bytes, fewer than the " + number(kOptionalFixedSize) +
                                  " of a 64-bit module's");
  }
  if (optional + optionalSize > fileSize) {
    return malformed(machine, "its optional header of " + number(optionalSize) +
                                  " bytes runs past the end of the file (" + number(fileSize) +
                                  " bytes)");
  }
  std::vector<unsigned char> header(optionalSize);
  if (!read(optional, header.data(), header.size()))
    return malformed(machine, "its headers cannot be read");
  const unsigned char *h = header.data();
  uint16_t magic = word(h);
  if (magic != kMagic64) {
    return malformed(machine, "its optional header's magic is " + hex(magic) +
                                  (magic == kMagic32 ? " (a 32-bit module's)" : "") +
                                  ", not the 0x20B of a 64-bit module, which its machine is");
  }
  uint32_t sectionAlignment = dword(h + 32);
  uint32_t fileAlignment = dword(h + 36);
  uint32_t sizeOfImage = dword(h + 56);
  uint32_t sizeOfHeaders = dword(h + 60);
  uint32_t directories = dword(h + 108);
  uint64_t known = directories < kDirectoriesKnown ? directories : kDirectoriesKnown;
  if (kOptionalFixedSize + known * kDirectorySize > optionalSize) {
    return malformed(machine, "its optional header of " + number(optionalSize) +
                                  " bytes cannot hold the " + number(directories) +
                                  " data directories it lists");
  }
  if (fileAlignment == 0 || (fileAlignment & (fileAlignment - 1)) != 0 ||
      sectionAlignment < fileAlignment) {
    return malformed(machine, "its alignments are unsound (file " + hex(fileAlignment) +
                                  ", sections " + hex(sectionAlignment) +
                                  "; the file's must be a power of two, at most the sections')");
  }
  if (sizeOfHeaders > fileSize) {
    return malformed(machine, "its headers are given as " + number(sizeOfHeaders) +
                                  " bytes, more than the file holds (" + number(fileSize) + ")");
  }
  if (sizeOfImage == 0 || sizeOfImage < sizeOfHeaders) {
    return malformed(machine, "its image size (SizeOfImage) is " + number(sizeOfImage) +
                                  ", less than its headers' " + number(sizeOfHeaders));
  }

  // The section table, and each section's bytes in the file and its place in the image.
  uint64_t table = optional + optionalSize;
  uint64_t tableEnd = table + (uint64_t)sections * kSectionHeaderSize;
  if (tableEnd > fileSize) {
    return malformed(machine, "its section table of " + number(sections) +
                                  " sections runs past the end of the file (" + number(fileSize) +
                                  " bytes)");
  }
  for (uint16_t i = 0; i < sections; ++i) {
    unsigned char s[kSectionHeaderSize];
    if (!read(table + (uint64_t)i * sizeof s, s, sizeof s)) {
      return malformed(machine, "its section table cannot be read");
    }
    std::string name = "section " + number(i + 1u);
    uint64_t virtualSize = dword(s + 8);
    uint64_t virtualAddress = dword(s + 12);
    uint64_t rawSize = dword(s + 16);
    uint64_t rawAt = dword(s + 20);
    if (rawSize != 0 && rawAt + rawSize > fileSize) {
      return malformed(machine, "the bytes of its " + name + " (" + number(rawSize) + " at " +
                                    number(rawAt) + ") run past the end of the file (" +
                                    number(fileSize) + " bytes)");
    }
    uint64_t extent = virtualSize != 0 ? virtualSize : rawSize;
    if (virtualAddress + extent > sizeOfImage) {
      return malformed(machine, "its " + name + " ends at " + hex(virtualAddress + extent) +
                                    ", past its image size (SizeOfImage " + hex(sizeOfImage) + ")");
    }
  }
  facts.state = IMAGE_LOADABLE;
  return facts;
}

ImageFacts imageFactsOf(const unsigned char *bytes, size_t size) {
  return imageFactsOf(size, [&](uint64_t offset, void *buffer, size_t n) {
    if (offset > size || n > size - offset) return false;
    memcpy(buffer, bytes + offset, n);
    return true;
  });
}
