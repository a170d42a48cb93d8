// Whether a file is a module that the loader takes as this library's kind: a 64-bit (x64)
// DLL whose headers hold what the loader checks before it maps a byte. Plain C++ over the
// file's bytes, so that the host's tests and fuzzing decide it too; qrninfo hands no file to
// LoadLibrary that this refuses (Wine's loader hangs on some such files).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <functional>
#include <string>

// What a file is as the loader would take it, judged from its headers alone.
enum ImageState {
  IMAGE_LOADABLE,         // a 64-bit DLL
  IMAGE_MISSING,          // no such file
  IMAGE_EMPTY,            // 0 bytes
  IMAGE_NOT_A_MODULE,     // no MZ and PE headers
  IMAGE_OTHER_MACHINE,    // a module for another processor (machine says which)
  IMAGE_NOT_A_DLL,        // a program, not a library
  IMAGE_MALFORMED,        // headers the loader refuses (defect says which)
  IMAGE_UNREADABLE,       // it cannot be opened or read
  IMAGE_FOLDER,           // a folder stands under the name
  IMAGE_NOT_THE_LIBRARY,  // a DLL that loads, but exports no sqleGetLevelInfo
};

struct ImageFacts {
  ImageState state = IMAGE_NOT_A_MODULE;
  uint16_t machine = 0;  // the file header's, once the PE signature is found
  std::string defect;    // IMAGE_MALFORMED: what the loader refuses, in words
};

// Reads `size` bytes at `offset` of the file into `buffer`; false when they are not there.
typedef std::function<bool(uint64_t offset, void *buffer, size_t size)> ReadAt;

// The headers of a file of `fileSize` bytes, read through `read`.
ImageFacts imageFactsOf(uint64_t fileSize, const ReadAt &read);

// The same over bytes in memory (the whole file).
ImageFacts imageFactsOf(const unsigned char *bytes, size_t size);

// "x86 (32-bit)", "ARM64", "ARM64EC", "x64 (AMD64)", or "machine 0x1234".
std::string machineName(uint16_t machine);

const uint16_t kMachineAmd64 = 0x8664;

// What is wrong with a file of that state, for a finding or a message: "it is built for
// another processor, ARM64; this library is for x64 (AMD64)". UTF-8.
std::string imageWords(ImageState state, uint16_t machine, const std::string &defect);
