// Whether a registered folder is there, gone, or got no answer, over the fake file system:
// a read that fails for another reason than the path's absence, or one on a drive or share
// that is not there now, must never say that the folder is gone (qrninfo --check would then
// tell a person to delete the registration of a copy that may be there).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/fake/fake.h"
#include "platform/platform.h"
#include "report/folder_state.h"

namespace {

std::string narrow(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? (char)c : '?';
  return out;
}

// The fake's attributes, asked as qrninfo asks the system, failure and all.
AttributesRead fakeRead(const std::wstring &path) {
  DWORD attributes = GetFileAttributesA(narrow(path).c_str());
  AttributesRead got = {attributes, attributes == INVALID_FILE_ATTRIBUTES ? GetLastError() : 0};
  return got;
}

struct Fault {
  unsigned long call;  // 0: none; else the read that fails, counted from 1
  DWORD error;
  bool persistent;
};

struct Row {
  const char *what;
  const wchar_t *path;
  Fault fault;
  FolderState state;
};

class FolderStateTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fakeReset();
    fakeAddDirectory("C:\\");
    fakeAddDirectory("C:\\Program Files");
    fakeAddDirectory("C:\\Program Files\\QRN trials\\BRAVO");
    fakeAddFile("C:\\qrn\\FUNCTION");
    fakeAddDirectory("\\\\server\\share\\");
    fakeAddDirectory("\\\\?\\C:\\");
  }
};

TEST_F(FolderStateTest, GoneOnlyWhereTheSystemSaysSo) {
  const Fault none = {0, 0, false};
  const Row rows[] = {
      {"a folder", L"C:\\Program Files\\QRN trials\\BRAVO", none, FOLDER_THERE},
      {"a file where the folder should be", L"C:\\qrn\\FUNCTION", none, FOLDER_ABSENT},
      {"nothing, on a drive that answers", L"C:\\qrn-gone", none, FOLDER_ABSENT},
      {"nothing, by / for \\", L"C:/qrn-gone", none, FOLDER_ABSENT},
      {"nothing, on a share that answers", L"\\\\server\\share\\gone", none, FOLDER_ABSENT},
      {"nothing, behind \\\\?\\", L"\\\\?\\C:\\qrn-gone", none, FOLDER_ABSENT},
      {"a text on no drive", L"qrn", none, FOLDER_ABSENT},
      {"a drive this session does not map", L"Q:\\qrn", none, FOLDER_UNANSWERED},
      {"that drive's root", L"Q:\\", none, FOLDER_UNANSWERED},
      {"a share that does not answer", L"\\\\other\\share\\qrn", none, FOLDER_UNANSWERED},
      {"the same behind \\\\?\\UNC\\", L"\\\\?\\UNC\\other\\share\\qrn", none, FOLDER_UNANSWERED},
      // The read of the folder itself fails, the drive then answers.
      {"access denied",
       L"C:\\Program Files\\QRN trials\\BRAVO",
       {1, ERROR_ACCESS_DENIED, false},
       FOLDER_UNANSWERED},
      {"no memory for the 8.3 name's lookup",
       L"C:\\PROG~FBU\\QRN_~O3A\\BRAVO",
       {1, ERROR_NOT_ENOUGH_MEMORY, false},
       FOLDER_UNANSWERED},
      {"a device not ready (21)", L"E:\\qrn", {1, 21, false}, FOLDER_UNANSWERED},
      {"a network path not found (53)",
       L"\\\\server\\share\\qrn",
       {1, 53, false},
       FOLDER_UNANSWERED},
      {"a sharing violation (32)", L"C:\\qrn-gone", {1, 32, false}, FOLDER_UNANSWERED},
      // Not found, and then the drive's own read fails: nothing is known.
      {"not found, the drive unreadable",
       L"C:\\qrn-gone",
       {2, ERROR_ACCESS_DENIED, false},
       FOLDER_UNANSWERED},
      {"path not found, the drive answers",
       L"C:\\Program Files\\QRN trials\\BRAVO",
       {1, 3, false},
       FOLDER_ABSENT},
      {"every read refused", L"C:\\qrn-gone", {1, ERROR_ACCESS_DENIED, true}, FOLDER_UNANSWERED},
  };
  for (const Row &row : rows) {
    SetUp();
    if (row.fault.call != 0) {
      fakeFail(FAKE_GET_FILE_ATTRIBUTES, row.fault.call, INVALID_FILE_ATTRIBUTES, row.fault.error,
               row.fault.persistent);
    }
    EXPECT_EQ(folderStateFrom(row.path, fakeRead), row.state) << row.what;
  }
}

TEST(FolderState, RootOfPath) {
  const struct {
    const wchar_t *path;
    const wchar_t *root;
  } rows[] = {
      {L"C:\\a\\b", L"C:\\"},
      {L"c:/a", L"c:\\"},
      {L"C:a", L"C:\\"},
      {L"C:", L"C:\\"},
      {L"\\\\server\\share\\a", L"\\\\server\\share\\"},
      {L"\\\\server\\share", L"\\\\server\\share\\"},
      {L"//server/share/a", L"\\\\server\\share\\"},
      {L"\\\\server", L""},
      {L"\\\\server\\", L""},
      {L"\\\\?\\C:\\a", L"\\\\?\\C:\\"},
      {L"\\\\?\\UNC\\server\\share\\a", L"\\\\?\\UNC\\server\\share\\"},
      {L"\\\\?\\Volume{x}\\a", L""},
      {L"a\\b", L""},
      {L"", L""},
      {L"1:\\a", L""},
      {L"\"C:\\a\"", L""},
  };
  for (const auto &row : rows) {
    EXPECT_EQ(rootOfPath(row.path), row.root) << narrow(row.path);
  }
}

}  // namespace
