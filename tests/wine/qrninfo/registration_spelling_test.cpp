// The spellings of a registered folder that qrninfo --check calls mis-spelt, and those it
// leaves alone, over real folders: one with a space in its name (so that it has an 8.3
// name of its own), and one that does not exist.
#include <windows.h>

#include <string>

#include "report/registration_spelling.h"
#include "text/utf8.h"
#include "wine_test.h"

namespace {

const wchar_t kParent[] = L"C:\\qrn-tests\\spelling";
// The spaces keep this name from being a valid 8.3 name, so its short form differs from the name
// itself.
const wchar_t kFolder[] = L"C:\\qrn-tests\\spelling\\long folder name";

// Gives an empty string for a failure (0) and for a form that does not fit, where
// GetShortPathNameW returns the size it needs instead of the length it wrote.
std::wstring shortFormOf(const std::wstring &path) {
  wchar_t form[MAX_PATH + 1] = {0};
  DWORD n = GetShortPathNameW(path.c_str(), form, MAX_PATH);
  return n == 0 || n > MAX_PATH ? std::wstring() : std::wstring(form, n);
}

}  // namespace

int main() {
  // CreateDirectoryW makes one level at a time, so the parents come first. The results are not
  // looked at, because the folders may be left from an earlier run.
  CreateDirectoryW(L"C:\\qrn-tests", nullptr);
  CreateDirectoryW(kParent, nullptr);
  CreateDirectoryW(kFolder, nullptr);
  std::wstring folder = kFolder;
  std::wstring shortForm = shortFormOf(folder);
  // On a volume that makes no 8.3 names the short form equals the long one. The 8.3 row would then
  // ask for the same text to be both right and mis-spelt, so the test ends here.
  if (!ok(!shortForm.empty() && shortForm != folder, "the folder has an 8.3 form: %s",
          utf8FromWide(shortForm).c_str())) {
    return wineTestSummary();
  }
  // The first two characters are "C:", and folder.substr(2) in the rows is the rest, so
  // %QRN_SPELLING_DRIVE% followed by it expands to exactly the folder.
  std::wstring drive = folder.substr(0, 2);
  SetEnvironmentVariableW(L"QRN_SPELLING_DRIVE", drive.c_str());

  // A row that is not mis-spelt expects an empty correction. The one with shortName set is the 8.3
  // row, whose correction is the long name.
  const struct {
    const char *what;
    std::wstring value;
    DWORD type;
    bool misspelt;
    std::wstring corrected;
    bool shortName;
  } cases[] = {
      {"as it is named", folder, REG_SZ, false, L"", false},
      {"with the installer's trailing backslash", folder + L"\\", REG_SZ, false, L"", false},
      {"in quotes", L"\"" + folder + L"\"", REG_SZ, true, folder, false},
      {"in quotes, with the trailing backslash", L"\"" + folder + L"\\\"", REG_SZ, true, folder,
       false},
      {"with / for \\", L"C:/qrn-tests/spelling/long folder name", REG_SZ, true, folder, false},
      {"a %variable% as REG_EXPAND_SZ", L"%QRN_SPELLING_DRIVE%" + folder.substr(2), REG_EXPAND_SZ,
       true, folder, false},
      {"a %variable% as REG_SZ", L"%QRN_SPELLING_DRIVE%" + folder.substr(2), REG_SZ, true, folder,
       false},
      {"an unknown %variable%", L"%QRN_NO_SUCH_VARIABLE%" + folder.substr(2), REG_EXPAND_SZ, false,
       L"", false},
      {"through \\\\?\\", L"\\\\?\\" + folder, REG_SZ, true, folder, false},
      {"through \\\\?\\, with / for \\", L"\\\\?\\C:/qrn-tests/spelling/long folder name", REG_SZ,
       true, folder, false},
      {"a trailing dot", folder + L".", REG_SZ, true, folder, false},
      {"trailing spaces", folder + L"  ", REG_SZ, true, folder, false},
      {"by its 8.3 name", shortForm, REG_SZ, true, folder, true},
      {"a parent by \"..\"", folder + L"\\..", REG_SZ, false, L"", false},
      {"a drive's root", L"C:\\", REG_SZ, false, L"", false},
      {"a folder that is gone, in quotes", L"\"C:\\qrn-tests\\spelling\\gone\"", REG_SZ, false, L"",
       false},
      {"empty", L"", REG_SZ, false, L"", false},
  };
  // The three results are compared together; got.how is only printed, so its wording can change
  // without failing a row.
  for (const auto &c : cases) {
    Spelling got = spellingOf(c.value, c.type);
    ok(got.misspelt == c.misspelt && got.corrected == c.corrected && got.shortName == c.shortName,
       "%s (%s): expected %d [%s] %d, got %d [%s] %d (%s)", c.what, utf8FromWide(c.value).c_str(),
       c.misspelt, utf8FromWide(c.corrected).c_str(), c.shortName, got.misspelt,
       utf8FromWide(got.corrected).c_str(), got.shortName, utf8FromWide(got.how).c_str());
  }
  return wineTestSummary();
}
