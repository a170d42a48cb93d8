// The gate every fix of qrninfo --check passes: one machine, a table of fixes, and what the
// gate makes of each (given, given without its command, or refused and why).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "doctor/fix_gate.h"

namespace {

// Builds a registration whose folder was read and is there, so the duplicate rows differ in name,
// folder and `registers` alone. `folderAbsent` is not touched and keeps its default.
GateKey registrationOf(const std::wstring &name, const std::wstring &folder, bool registers) {
  GateKey key;
  // The key has the long root name, while the commands in the table write HKLM. The two spellings
  // have to be matched as one key, or a row such as the deletion of GONE could not find its
  // registration.
  key.key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\" + name;
  key.folderKnown = true;
  key.folder = folder;
  key.folderExists = true;
  // True when the registration really names its folder, false when its value is misspelt. This
  // decides the wording of a duplicate's refusal: TWIN "names already" F:\twin, while E1 names
  // E:\two only "once its own value is corrected".
  key.registers = registers;
  return key;
}

// The one machine that the rows of TableOfFixes are vetted against. The rows quote its folders and
// key names literally, so a change here can turn the outcome or the reason of several rows at
// once.
GateMachine machine() {
  GateMachine m;
  // The parent of the profiles is listed beside the profiles themselves, because a fix on C:\Users
  // has to be refused as a profile folder too.
  m.profiles = {L"C:\\Users", L"C:\\Users\\ann", L"C:\\Users\\Public"};
  // A stored Path may hold the variable unexpanded. With both spellings listed,
  // %SystemRoot%\system32 can be told from the text to be a Windows folder, just as
  // C:\Windows\system32 is.
  m.windows = {L"C:\\Windows", L"%SystemRoot%"};
  m.programFiles = {L"C:\\Program Files", L"C:\\Program Files (x86)"};
  // Two of these are placed on purpose. D:\apps\qrn\inner lies inside D:\apps\qrn, so a fix on the
  // outer root is refused even for the outer copy's own fix. C:\Users\ann\qrn lies in a profile,
  // so its BIN may be changed by icacls while the Desktop beside it may not.
  m.copies = {L"C:\\Program Files\\VYN\\QRN\\QRN1", L"D:\\apps\\qrn", L"D:\\apps\\qrn\\inner",
              L"C:\\Users\\ann\\qrn"};
  // The one registration in this machine that a fix may delete: its folder is known and was found
  // to be absent. The rows on conditions and on a fix that lacks its command delete it as well, so
  // that nothing but the text of the fix can decide their outcome.
  GateKey gone;
  gone.key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\GONE";
  gone.folderKnown = true;
  gone.folder = L"D:\\gone";
  // Absence has a flag of its own and is not read from `folderExists` being unset, since a folder
  // that could not be looked at leaves that unset too.
  gone.folderAbsent = true;
  // A copy on a share that did not answer when it was read: it may be there.
  GateKey unanswered;
  // Neither `folderExists` nor `folderAbsent` is set for this key: that is the third state,
  // unanswered. Deleting it is refused with a reason of its own, that the folder could not be
  // looked at now.
  unanswered.key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\SHARED";
  unanswered.folderKnown = true;
  unanswered.folder = L"\\\\server\\share\\qrn";
  // A healthy registration of a folder that is also in `copies`. Writing the same folder to it
  // again is given, even in a fix for another copy, but deleting it is refused because the folder
  // exists.
  GateKey live;
  live.key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QRN1";
  live.folderKnown = true;
  live.folder = L"C:\\Program Files\\VYN\\QRN\\QRN1";
  live.folderExists = true;
  live.registers = true;
  GateKey valueless;
  // Only the key is set, so `folderKnown` keeps its default. A registration whose folder cannot be
  // told may still belong to an installed copy, and its deletion is refused as one that "cannot be
  // read".
  valueless.key = L"HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\QA16";
  // F:\twin registered as TWIN, and again in quotes as QUOTED, which the lookup never
  // takes; E:\two registered twice in quotes.
  GateKey twin = registrationOf(L"TWIN", L"F:\\twin", true);
  GateKey quoted = registrationOf(L"QUOTED", L"F:\\twin", false);
  // Neither of these two registers E:\two, so one of them may be corrected, but not both. The
  // table expects E1 to be given and E2 to be refused with a reason that names E1.
  GateKey quotedFirst = registrationOf(L"E1", L"E:\\two", false);
  GateKey quotedSecond = registrationOf(L"E2", L"E:\\two", false);
  // E1 stands before E2 here as well as by name. Keep that order, as the rows for E:\two speak of
  // a first and a second registration.
  m.keys = {gone, unanswered, live, valueless, twin, quoted, quotedFirst, quotedSecond};
  // Others may write in D:\shared and below it.
  m.othersMayWrite = [](const std::wstring &folder) {
    // The prefix D:\shared is 9 characters long. D:\shared\qrn\BIN matches it; a folder shorter
    // than 9 characters is compared as it is and simply differs. Letter case counts, so rows that
    // rely on this answer must spell the prefix exactly so.
    return folder.compare(0, 9, L"D:\\shared") == 0;
  };
  return m;
}

// The copy a row's fix is for unless the row names another. It is one of the machine's `copies`
// and holds a further one, which is why even its own root is refused to icacls /T while its BIN is
// given.
const wchar_t kOwn[] = L"D:\\apps\\qrn";

// The two flags of a GateVerdict folded into one value, so that a row can state its outcome in a
// word. The loop at the end of TableOfFixes does the folding.
enum Outcome { GIVEN, WITHOUT_COMMAND, REFUSED };

// One fix and what the gate must make of it. The rows are filled by position, so a new field
// belongs after `reason` and needs a default, as `own` has, or the existing rows shift.
struct Row {
  const char *what;
  std::wstring fix;      // "" for the command alone
  std::wstring command;  // "" for none
  // What a check declares its fix to do when there is no command to read it from. Rows with a
  // command leave this empty, so their outcome has to come from the text of the command.
  std::vector<FixEffect> effects;
  Outcome outcome;
  // Looked up with find(), so a telling part is enough. An empty string is found in every text: a
  // row that is not GIVEN must fill this in, or its reason goes unchecked.
  std::wstring reason;      // a part of the reason, for the outcomes other than GIVEN
  // The same effect can turn on this field. Moving D:\shared\qrn\BIN forward in the machine's Path
  // is refused for the default copy, but given when `own` is D:\shared\qrn, since that folder is
  // then the copy's own BIN.
  std::wstring own = kOwn;  // the root of the copy the fix is for
};

// A deletion that a check declares, without any reg command. It must meet the same refusal as the
// command would: deleting QRN1 is refused in either form.
FixEffect deleteOf(const std::wstring &key) {
  FixEffect effect;
  effect.kind = FIX_DELETE_KEY;
  effect.target = key;
  return effect;
}

// Takes the effect of adding the folder to the machine's Path and marks it as a move of an entry
// already there. The gate words the two differently: "on the machine's Path" for an addition,
// "forward in the machine's Path" for a move. `first` says that the folder ends up as the first
// entry.
FixEffect movedOf(const std::wstring &folder, bool first) {
  FixEffect effect = pathAddOf(folder, FIX_PATH_MACHINE, first);
  effect.moved = true;
  return effect;
}

// The counterpart of movedOf for the user's Path, never as the first entry. The same profile
// folder that movedOf gets refused is given here, because this Path serves that user alone.
FixEffect userMovedOf(const std::wstring &folder) {
  FixEffect effect = pathAddOf(folder, FIX_PATH_USER, false);
  effect.moved = true;
  return effect;
}

// Ends in a backslash so that a row only appends the name of the registration.
const wchar_t kKeys[] = L"HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\";

// For failure messages only; the comparisons are made on the wide text. A character outside ASCII
// becomes a question mark, so two reasons that differ only there would look alike in the output.
std::string narrow(const std::wstring &text) {
  std::string out;
  for (wchar_t c : text) out += c < 0x80 ? (char)c : '?';
  return out;
}

TEST(FixGate, TableOfFixes) {
  // A std::wstring, because the rows join it to literals with +, which two plain character
  // pointers do not allow.
  const std::wstring keys = kKeys;
  const Row rows[] = {
      // What no fix may touch.
      {"icacls on the copy's own BIN",
       L"",
       L"icacls \"D:\\apps\\qrn\\BIN\" /setowner *S-1-5-32-544",
       {},
       GIVEN,
       L""},
      {"icacls on a profile",
       L"",
       L"icacls \"C:\\Users\\ann\" /setowner *S-1-5-32-544 /T",
       {},
       REFUSED,
       L"C:\\Users\\ann, a profile folder"},
      {"icacls on the folder of the profiles",
       L"",
       L"icacls \"C:\\Users\" /inheritance:r",
       {},
       REFUSED,
       L"a profile folder"},
      {"icacls on a folder of a profile that is no copy's",
       L"",
       L"icacls \"C:\\Users\\ann\\Desktop\" /setowner *S-1-5-32-544",
       {},
       REFUSED,
       L"a folder of the profile C:\\Users\\ann that is no copy's"},
      {"icacls on a private copy's BIN in the profile",
       L"",
       L"icacls \"C:\\Users\\ann\\qrn\\BIN\" /remove:g *S-1-1-0",
       {},
       GIVEN,
       L""},
      {"a drive without its backslash",
       L"",
       L"icacls \"C:\" /setowner *S-1-5-32-544 /T",
       {},
       REFUSED,
       L"the current folder of that drive"},
      {"a drive-relative folder",
       L"",
       L"mkdir \"C:FUNCTION\"",
       {},
       REFUSED,
       L"the current folder of that drive"},
      {"a drive's root",
       L"",
       L"icacls \"D:\\\" /inheritance:r",
       {},
       REFUSED,
       L"D:\\, the root of a drive"},
      {"a share's root",
       L"",
       L"icacls \"\\\\server\\share\\\" /inheritance:r",
       {},
       REFUSED,
       L"\\\\server\\share, the root of a share"},
      {"a folder on a share",
       L"",
       L"icacls \"\\\\server\\share\\qrn\" /inheritance:r",
       {},
       GIVEN,
       L""},
      {"a relative folder", L"", L"mkdir FUNCTION", {}, REFUSED, L"a relative path"},
      {"the system folder",
       L"",
       L"icacls \"C:\\Windows\\System32\" /remove:g *S-1-1-0",
       {},
       REFUSED,
       L"a folder of Windows"},
      {"the system folder through \\\\?\\",
       L"",
       L"icacls \"\\\\?\\C:\\windows\\system32\" /remove:g *S-1-1-0",
       {},
       REFUSED,
       L"a folder of Windows"},
      {"Program Files itself",
       L"",
       L"icacls \"C:\\Program Files\\\" /remove:g *S-1-1-0",
       {},
       REFUSED,
       L"the Program Files folder itself"},
      {"a copy under Program Files",
       L"",
       L"icacls \"C:\\Program Files\\VYN\\QRN\\QRN1\" /remove:g *S-1-1-0",
       {},
       GIVEN,
       L"",
       L"C:\\Program Files\\VYN\\QRN\\QRN1"},
      {"a folder that holds another live copy",
       L"",
       L"icacls \"D:\\apps\" /setowner *S-1-5-32-544 /T",
       {},
       REFUSED,
       L"which holds the copy at D:\\apps\\qrn"},
      {"another copy's root",
       L"",
       L"icacls \"C:\\Program Files\\VYN\\QRN\\QRN1\\\" /T",
       {},
       REFUSED,
       L"holds the copy at C:\\Program Files\\VYN\\QRN\\QRN1"},
      {"the own root, which holds another copy below it",
       L"",
       L"icacls \"D:\\apps\\qrn\" /setowner *S-1-5-32-544 /T",
       {},
       REFUSED,
       L"holds the copy at D:\\apps\\qrn\\inner"},
      {"a touch the check declares",
       L"move it out of C:\\Windows\\System32",
       L"",
       {touchOf(L"C:\\Windows\\System32")},
       REFUSED,
       L"a folder of Windows"},
      {"a rename in the own BIN",
       L"",
       L"ren \"D:\\apps\\qrn\\BIN\\QRNINSTALL_ZUDUVED364.old.dll\" QRNINSTALL_ZUDUVED364.dll",
       {},
       GIVEN,
       L""},
      {"a rename on the desktop",
       L"",
       L"ren \"C:\\Users\\ann\\Desktop\\QRNINSTALL_ZUDUVED364.old.dll\" QRNINSTALL_ZUDUVED364.dll",
       {},
       REFUSED,
       L"Desktop"},
      {"the second step of a chain",
       L"",
       L"icacls \"D:\\apps\\qrn\\BIN\" /setowner *S-1-5-32-544 && mkdir "
       L"\"C:\\Users\\ann\\FUNCTION\"",
       {},
       REFUSED,
       L"C:\\Users\\ann\\FUNCTION"},
      // What no registration may name.
      {"a registration of the own root",
       L"",
       L"reg add \"" + keys +
           L"QRN1\" /v \"QRN Path Name\" /t REG_SZ /d \"C:\\Program Files\\VYN\\QRN\\QRN1\" "
           L"/reg:64 /f",
       {},
       GIVEN,
       L"",
       L"C:\\Program Files\\VYN\\QRN\\QRN1"},
      {"another copy's registration re-spelt to name its own folder",
       L"",
       L"reg add \"" + keys +
           L"QRN1\" /v \"QRN Path Name\" /t REG_SZ /d \"C:\\Program Files\\VYN\\QRN\\QRN1\" "
           L"/reg:64 /f",
       {},
       GIVEN,
       L""},
      {"a registration of the folder above the copy it is for",
       L"",
       L"reg add \"" + keys +
           L"QRN1\" /v \"QRN Path Name\" /t REG_SZ /d \"C:\\Program Files\\VYN\\QRN\" /reg:64 /f",
       {},
       REFUSED,
       L"holds the copy at C:\\Program Files\\VYN\\QRN\\QRN1",
       L"C:\\Program Files\\VYN\\QRN\\QRN1"},
      {"a registration of a root that holds another copy",
       L"",
       L"reg add \"" + keys +
           L"QRN2\" /v \"QRN Path Name\" /t REG_SZ /d \"D:\\apps\\qrn\" /reg:64 /f",
       {},
       REFUSED,
       L"holds the copy at D:\\apps\\qrn\\inner"},
      {"a registration of a drive's root",
       L"",
       L"reg add \"" + keys + L"QRN2\" /v \"QRN Path Name\" /t REG_SZ /d \"C:\\\" /reg:64 /f",
       {},
       REFUSED,
       L"register C:\\, the root of a drive"},
      {"the package's record of a profile",
       L"",
       L"reg add \"HKLM\\SOFTWARE\\VYN\\QRN\\PACKAGES\\QRN2\" /v InstallDir /t REG_SZ /d "
       L"\"C:\\Users\\ann\" /reg:64 /f",
       {},
       REFUSED,
       L"a profile folder"},
      // A folder is registered once.
      {"a misspelt registration corrected where another names the folder",
       L"",
       L"reg add \"" + keys + L"QUOTED\" /v \"QRN Path Name\" /t REG_SZ /d \"F:\\twin\" /reg:64 /f",
       {},
       REFUSED,
       L"a second registration of F:\\twin, which the registration TWIN names already: QUOTED "
       L"is a duplicate of it",
       L"F:\\twin"},
      {"a new registration of a registered folder",
       L"",
       L"reg add \"" + keys + L"NEW\" /v \"QRN Path Name\" /t REG_SZ /d \"f:\\TWIN\\\" /reg:64 /f",
       {},
       REFUSED,
       L"the registration TWIN names already",
       L"F:\\twin"},
      {"a registration that names its folder, spelt again",
       L"",
       L"reg add \"" + keys + L"TWIN\" /v \"QRN Path Name\" /t REG_SZ /d \"F:\\twin\\\" /reg:64 /f",
       {},
       GIVEN,
       L"",
       L"F:\\twin"},
      {"the first of two misspelt registrations of a folder",
       L"",
       L"reg add \"" + keys + L"E1\" /v \"QRN Path Name\" /t REG_SZ /d \"E:\\two\" /reg:64 /f",
       {},
       GIVEN,
       L"",
       L"E:\\two"},
      {"the second of two misspelt registrations of a folder",
       L"",
       L"reg add \"" + keys + L"E2\" /v \"QRN Path Name\" /t REG_SZ /d \"E:\\two\" /reg:64 /f",
       {},
       REFUSED,
       L"which the registration E1 names once its own value is corrected",
       L"E:\\two"},
      {"the package's record of a registered folder",
       L"",
       L"reg add \"HKLM\\SOFTWARE\\VYN\\QRN\\PACKAGES\\QRN1\" /v InstallDir /t REG_SZ /d "
       L"\"C:\\Program Files\\VYN\\QRN\\QRN1\" /reg:64 /f",
       {},
       GIVEN,
       L"",
       L"C:\\Program Files\\VYN\\QRN\\QRN1"},
      // Deletions of registrations.
      {"the registration of a folder that is gone",
       L"",
       L"reg delete \"" + keys + L"GONE\" /reg:64 /f",
       {},
       GIVEN,
       L""},
      {"the registration of a folder that exists",
       L"",
       L"reg delete \"" + keys + L"QRN1\" /reg:64 /f",
       {},
       REFUSED,
       L"exists and may hold an installed copy"},
      {"the registration of a folder whose read got no answer",
       L"",
       L"reg delete \"" + keys + L"SHARED\" /reg:64 /f",
       {},
       REFUSED,
       L"could not be looked at now (its drive or share did not answer, or the system refused) "
       L"and may hold an installed copy"},
      {"a registration without its value",
       L"",
       L"reg delete \"" + keys + L"QA16\" /reg:64 /f",
       {},
       REFUSED,
       L"cannot be read and may hold an installed copy"},
      {"a key the check never read",
       L"",
       L"reg delete \"" + keys + L"OTHER\" /reg:64 /f",
       {},
       REFUSED,
       L"no registration of a copy"},
      {"a declared deletion",
       L"remove it",
       L"",
       {deleteOf(keys + L"QRN1")},
       REFUSED,
       L"may hold an installed copy"},
      // What no fix may put on the machine's Path.
      {"a profile's folder on the machine's Path",
       L"add it",
       L"",
       {pathAddOf(L"C:\\Users\\ann\\qrn\\BIN", FIX_PATH_MACHINE, false)},
       REFUSED,
       L"a folder of the profile C:\\Users\\ann, on the machine's Path"},
      {"a profile's folder on the user's Path",
       L"add it",
       L"",
       {pathAddOf(L"C:\\Users\\ann\\qrn\\BIN", FIX_PATH_USER, false)},
       GIVEN,
       L""},
      {"a folder others may write, on the machine's Path",
       L"add it",
       L"",
       {pathAddOf(L"D:\\shared\\qrn\\BIN", FIX_PATH_MACHINE, false)},
       REFUSED,
       L"others than the administrators may write"},
      {"a folder others may write, on a launcher's PATH",
       L"add it",
       L"",
       {pathAddOf(L"D:\\shared\\qrn\\BIN", FIX_PATH_PROCESS, false)},
       GIVEN,
       L""},
      {"a sound folder on the machine's Path",
       L"add it",
       L"",
       {pathAddOf(L"C:\\Program Files\\VYN\\QRN\\QRN1\\BIN", FIX_PATH_MACHINE, false)},
       GIVEN,
       L""},
      {"a copy's BIN as the first entry of PATH",
       L"add it",
       L"",
       {pathAddOf(L"C:\\Program Files\\VYN\\QRN\\QRN1\\BIN", FIX_PATH_MACHINE, true)},
       REFUSED,
       L"which then begins with C:\\Program Files\\VYN\\QRN\\QRN1"},
      {"the own BIN first, with a trailing backslash",
       L"add it",
       L"",
       {pathAddOf(L"d:\\APPS\\qrn\\BIN\\", FIX_PATH_PROCESS, true)},
       REFUSED,
       L"which then begins with D:\\apps\\qrn"},
      {"the system folder first",
       L"add it",
       L"",
       {pathAddOf(L"C:\\Windows\\system32", FIX_PATH_MACHINE, true)},
       GIVEN,
       L""},
      {"the system folder as a stored Path names it",
       L"add it",
       L"",
       {pathAddOf(L"%SystemRoot%\\system32", FIX_PATH_MACHINE, true)},
       GIVEN,
       L""},
      // Moved forward, it is searched earlier by every account: no better than added.
      {"a folder others may write, moved forward in the machine's Path",
       L"move it",
       L"",
       {movedOf(L"D:\\shared\\qrn\\BIN", false)},
       REFUSED,
       L"others than the administrators may write, forward in the machine's Path"},
      {"the own BIN that others may write, moved forward in the machine's Path",
       L"move it",
       L"",
       {movedOf(L"D:\\shared\\qrn\\BIN", false)},
       GIVEN,
       L"",
       L"D:\\shared\\qrn"},
      {"the own BIN that others may write, added to the machine's Path",
       L"add it",
       L"",
       {pathAddOf(L"D:\\shared\\qrn\\BIN", FIX_PATH_MACHINE, false)},
       REFUSED,
       L"others than the administrators may write, on the machine's Path",
       L"D:\\shared\\qrn"},
      {"the own BIN in a profile, moved forward in the machine's Path",
       L"move it",
       L"",
       {movedOf(L"C:\\Users\\ann\\qrn\\BIN", false)},
       REFUSED,
       L"a folder of the profile C:\\Users\\ann, forward in the machine's Path",
       L"C:\\Users\\ann\\qrn"},
      {"a profile's folder moved forward in the machine's Path",
       L"move it",
       L"",
       {movedOf(L"C:\\Users\\ann\\qrn\\BIN", false)},
       REFUSED,
       L"a folder of the profile C:\\Users\\ann, forward in the machine's Path"},
      {"a profile's folder moved forward in the user's Path",
       L"move it",
       L"",
       {userMovedOf(L"C:\\Users\\ann\\qrn\\BIN")},
       GIVEN,
       L""},
      {"a sound folder moved forward in the machine's Path",
       L"move it",
       L"",
       {movedOf(L"C:\\Program Files\\VYN\\QRN\\QRN1\\BIN", false)},
       GIVEN,
       L""},
      {"a move that makes a copy's BIN the first entry",
       L"move it",
       L"",
       {movedOf(L"D:\\apps\\qrn\\BIN", true)},
       REFUSED,
       L"the first entry of PATH"},
      // A command is given only where it is the whole fix.
      {"a condition around the command",
       L"if copy QA16 is installed, reg add x; if not, reg delete \"" + keys + L"GONE\" /reg:64 /f",
       L"reg delete \"" + keys + L"GONE\" /reg:64 /f",
       {},
       WITHOUT_COMMAND,
       L"a condition"},
      {"a fix that does not hold its command",
       L"correct the value",
       L"reg delete \"" + keys + L"GONE\" /reg:64 /f",
       {},
       WITHOUT_COMMAND,
       L"does not hold its command"},
      {"a word with if in it is no condition",
       L"give the file its name back (a gift): reg delete \"" + keys + L"GONE\" /reg:64 /f",
       L"reg delete \"" + keys + L"GONE\" /reg:64 /f",
       {},
       GIVEN,
       L""},
      // A command the gate cannot read is not given.
      {"an unknown command",
       L"",
       L"rd /s /q \"D:\\apps\\qrn\\FUNCTION\"",
       {},
       REFUSED,
       L"cannot vet"},
      {"a command joined by a single &",
       L"",
       L"mkdir \"D:\\apps\\qrn\\FUNCTION\" & rd /s /q \"C:\\Users\"",
       {},
       REFUSED,
       L"cannot vet"},
      {"a reg add of another value",
       L"",
       L"reg add \"HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment\" /v "
       L"Path "
       L"/d \"D:\\apps\\qrn\\BIN\" /f",
       {},
       REFUSED,
       L"cannot vet"},
  };
  GateMachine m = machine();
  // The checks in this loop are EXPECT and not ASSERT, so one wrong row does not hide the rows
  // after it; each message starts with the row's `what` to tell them apart.
  for (const Row &row : rows) {
    // The gate drops a command that the text of its fix does not hold. A row without a text
    // therefore gets one made from its command, such as "run: mkdir FUNCTION", so that this rule
    // cannot blur what the row is about.
    std::wstring fix = row.fix.empty() ? L"run: " + row.command : row.fix;
    GateVerdict verdict = vetFix(m, fix, row.command, row.effects, row.own);
    // A refusal is looked at first and wins over a dropped command. A row that has only effects
    // and is not refused comes out as GIVEN, though there was no command to give.
    Outcome got = verdict.refused ? REFUSED : verdict.commandDropped ? WITHOUT_COMMAND : GIVEN;
    EXPECT_EQ(got, row.outcome) << row.what << ": " << narrow(verdict.reason);
    // A fix that is given must carry no reason at all, so the other branch compares the whole
    // text; here a part of the reason is enough.
    if (row.outcome != GIVEN) {
      EXPECT_NE(verdict.reason.find(row.reason), std::wstring::npos)
          << row.what << ": the reason " << narrow(verdict.reason) << " names "
          << narrow(row.reason);
    } else {
      EXPECT_EQ(verdict.reason, L"") << row.what;
    }
  }
}

// Without the machine's rows, the rows of the text alone still hold.
TEST(FixGate, RowsOfTheTextAlone) {
  // Nothing is filled in: no profiles, Windows folders, copies or registrations, and no
  // `othersMayWrite`. What is still refused below is refused for the form of the path alone.
  GateMachine none;
  // The own root passed in is the very drive that the command names, and the refusal has to stand
  // all the same: C: without a backslash means the current folder of that drive.
  EXPECT_TRUE(vetFix(none, L"icacls \"C:\" /T", L"icacls \"C:\" /T", {}, L"C:").refused);
  // With the backslash the path is the root of the drive, which is a different rule from the line
  // above and is refused as well.
  EXPECT_TRUE(vetFix(none, L"icacls \"C:\\\" /T", L"icacls \"C:\\\" /T", {}, L"C:").refused);
  // The counterpart that is given: a full path below a root shows that an empty machine does not
  // lead to a refusal of everything.
  EXPECT_FALSE(
      vetFix(none, L"mkdir \"C:\\r\\FUNCTION\"", L"mkdir \"C:\\r\\FUNCTION\"", {}, L"C:\\r")
          .refused);
  // No one may write anywhere, where the machine cannot say.
  EXPECT_FALSE(
      vetFix(none, L"add it", L"", {pathAddOf(L"D:\\x\\BIN", FIX_PATH_MACHINE, false)}, L"C:\\r")
          .refused);
}

// Tests the reading of a command by itself, with no machine and no verdict: which targets it
// yields, and whether it was understood.
TEST(FixGate, CommandEffects) {
  // Starts as true so that the check for false below proves that commandEffects wrote to it.
  bool unknown = true;
  // Three steps joined by &&, with a space inside the quoted folder: the text must be split at the
  // joints and not at that space.
  std::vector<FixEffect> effects = commandEffects(
      L"icacls \"D:\\a b\" /setowner *S-1-5-32-544 /T && icacls \"D:\\a b\" /inheritance:r && "
      L"mkdir \"D:\\a b\\FUNCTION\"",
      &unknown);
  EXPECT_FALSE(unknown);
  // ASSERT, because the lines below index up to effects[2] and would read past the end of a
  // shorter result. Three effects for three steps also means that the two steps on the same folder
  // are not merged into one.
  ASSERT_EQ(effects.size(), 3U);
  EXPECT_EQ(effects[0].target, L"D:\\a b");
  EXPECT_EQ(effects[2].target, L"D:\\a b\\FUNCTION");
  // `unknown` is false from the call before, so it has to be set anew here. ren takes a bare name
  // as its second argument, as in the rows of the table; ..\b.dll holds a path, and the command
  // counts as not understood.
  effects = commandEffects(L"ren \"D:\\r\\BIN\\a.dll\" ..\\b.dll", &unknown);
  EXPECT_TRUE(unknown) << "a rename that moves the file";
}

}  // namespace
