// Who besides the system and its administrators may put a file into a folder, read from the
// folder's DACL. Plain C++ over the DACL's bytes, so that the host's tests decide it too.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

// The rights over a folder that let a principal put a file into it or take its place.
enum : uint32_t {
  FOLDER_ADD_FILE = 0x00000002,       // FILE_ADD_FILE, the folder's "write data"
  FOLDER_ADD_SUBFOLDER = 0x00000004,  // FILE_ADD_SUBDIRECTORY
  FOLDER_DELETE = 0x00010000,         // DELETE
  FOLDER_WRITE_DAC = 0x00040000,      // WRITE_DAC
  FOLDER_WRITE_OWNER = 0x00080000,    // WRITE_OWNER
  // FILE_DELETE_CHILD: deletes any file in the folder, whatever the file's own DACL says; with
  // it alone a user deletes the library, and where anyone may add a file, puts another there.
  FOLDER_DELETE_CHILD = 0x00000040,
  FOLDER_WRITE_RIGHTS = FOLDER_ADD_FILE | FOLDER_ADD_SUBFOLDER | FOLDER_DELETE | FOLDER_WRITE_DAC |
                        FOLDER_WRITE_OWNER | FOLDER_DELETE_CHILD,
};

// What one principal is granted on the folder itself.
struct FolderGrant {
  std::string sid;         // S-1-5-32-545
  uint32_t rights = 0;     // of FOLDER_WRITE_RIGHTS; generic write and all count as theirs
  bool inherited = false;  // some of them come from an entry inherited from the parent
  bool reads = false;      // the same entries let it read the folder too
  bool owner = false;      // it owns the folder, and an owner may change its DACL whatever the
                           // DACL says; rights may be 0 then
};

// The grants of FOLDER_WRITE_RIGHTS that a DACL makes to principals other than SYSTEM,
// Administrators, TrustedInstaller and CREATOR OWNER, in the order of their first entry.
// `dacl` is the ACL as the system returns it; null stands for no DACL at all, which lets
// everyone do everything. Every kind of allow entry grants as Windows applies it: the plain
// one, the object kind (whose object types do not apply to a file-system folder) and the
// callback kinds (whose condition a writer may meet). Entries for what the folder holds only
// (inherit-only) grant nothing on the folder; a plain deny entry before a grant, for the same
// principal or for Everyone, takes its rights back (a conditional deny is not counted on, as
// it may not apply). `size` bounds what is read.
std::vector<FolderGrant> grantsToOthers(const void *dacl, size_t size);

// grantsToOthers, and the owner (`owner` the SID as the system returns it, `ownerSize`
// bounding what is read) where it is not SYSTEM, Administrators or TrustedInstaller: marked
// on its own grant, or added after the others where it has none. The owner's implied right
// to change the DACL gives way where the DACL has entries of its own for OWNER RIGHTS
// (S-1-3-4) on the folder, which are grants like any other; a null owner owns nothing.
std::vector<FolderGrant> othersWhoMayWrite(const void *dacl, size_t daclSize, const void *owner,
                                           size_t ownerSize);

// "add file, add subfolder, delete, change permissions, take ownership, delete files in it"
std::string rightsText(uint32_t rights);

// The icacls command that takes the grant away from the folder and leaves every other
// entry as it is: the principal keeps read and execute where it could read before. An
// inherited grant first needs the folder's inheritance turned into entries of its own; an
// owner first loses the folder to Administrators, or it could put its grant back.
std::wstring icaclsFix(const std::wstring &folder, const FolderGrant &grant);

// The ACL that the package sets on the install root, set by hand: Administrators made the
// owner of everything below (an owner may change a DACL whatever it says), then full control
// for SYSTEM and Administrators, read and execute for Users, nothing inherited, and the
// root's grants to other principals (`grants`, as othersWhoMayWrite gives them) taken away:
// from the folders and files below it too where `below` (/T), where they have entries of
// their own. Commands for cmd.exe, joined by &&.
std::wstring icaclsRootFix(const std::wstring &root, const std::vector<FolderGrant> &grants,
                           bool below = false);

// Whether `folder` is `root` or lies below it, letter case ignored.
bool folderWithin(const std::wstring &folder, const std::wstring &root);
