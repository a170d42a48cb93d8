// Whether a folder is there, from what the file system answers when asked for its attributes.
// Plain C++ over the answers, which the caller passes in, so that the host's tests decide it
// too. Only a "no such file, path or name" on a drive or share that itself answers says that a
// folder is gone: a read that failed for any other reason (access, a device or a share that
// did not answer, the system's own trouble) tells nothing, and the folder may be there.
#pragma once

#include <stdint.h>

#include <functional>
#include <string>

enum FolderState {
  FOLDER_THERE,       // a folder
  FOLDER_ABSENT,      // nothing, or a file: the system said so, and the drive or share answers
  FOLDER_UNANSWERED,  // no answer: the read failed otherwise, or the drive or share did
};

// One read of a path's attributes: kNoAttributes (INVALID_FILE_ATTRIBUTES) and the system's
// error when it failed.
struct AttributesRead {
  uint32_t attributes;
  uint32_t error;
};
const uint32_t kNoAttributes = 0xFFFFFFFFu;
const uint32_t kDirectoryAttribute = 0x10u;  // FILE_ATTRIBUTE_DIRECTORY
typedef std::function<AttributesRead(const std::wstring &)> AttributesReader;

// The root that a path lies on, as the system would be asked for it: "C:\" (also for "C:/x"
// and "C:x"), "\\server\share\", and the same behind \\?\ and \\?\UNC\; "" for a path that
// names none (relative, empty, a server without a share).
std::wstring rootOfPath(const std::wstring &path);

FolderState folderStateFrom(const std::wstring &path, const AttributesReader &read);

// FOLDER_THERE where either is, FOLDER_ABSENT where both are, else FOLDER_UNANSWERED: what
// two spellings of one registered folder say together.
FolderState eitherFolder(FolderState a, FolderState b);
