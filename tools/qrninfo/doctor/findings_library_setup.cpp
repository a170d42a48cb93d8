// Findings on the library's own set-up: whether it can load beside its trace library, read
// its own path and name this copy's folders at all. They hold whether or not qrninfo could
// load the library, and for every registered copy (--all), whose folders are only read.
#include "doctor/code_table.h"
#include "doctor/findings_checks.h"
#include "report/library.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// The folder the finding is about, as a person reads it: qrninfo's own, or the copy's BIN.
std::wstring folderWords(const CheckFacts &facts, const std::wstring &folder) {
  // The remark is added only where the facts carry no copy name. A named copy's BIN is told by its
  // path alone, even if qrninfo.exe runs from it.
  return L"the folder " + visibleText(folder) +
         (facts.copyName.empty() && sameText(folder, facts.ownDirectory) ? L" (qrninfo.exe's own)"
                                                                         : L"");
}

// The one loadable near-miss that a rename would put back, or "".
std::wstring renameCandidate(const ModuleFile &file) {
  // A second loadable near-miss empties the answer, because nothing here tells which of the two is
  // the right file. With one loadable .old.dll and a damaged second file the .old.dll is returned;
  // with two loadable ones the caller gets "" and falls back to a repair. Near-misses without a
  // recorded state are left out by the loop's bound.
  std::wstring found;
  for (size_t i = 0; i < file.nearMisses.size() && i < file.nearMissStates.size(); ++i) {
    if (file.nearMissStates[i] != IMAGE_LOADABLE) continue;
    if (!found.empty()) return std::wstring();
    found = file.nearMisses[i];
  }
  return found;
}

// --all: where another copy's DLL, given its name back, is the first of its name that a
// program outside a copy's BIN meets on PATH (the copy's BIN comes before every folder that
// holds one now), the folder of the one it meets now, or "" when it meets none; npos in
// *pAt where the rename changes no program's search.
std::wstring searchTakenOver(const CheckFacts &facts, const std::wstring &name, size_t *pAt) {
  *pAt = std::wstring::npos;
  // An empty return has two meanings, so callers must test *pAt and not the string: npos says that
  // the rename changes no search, while a position with an empty string says that programs find no
  // such DLL on PATH now.
  if (facts.machine == nullptr) return std::wstring();
  size_t at = pathEntryOf(*facts.machine, facts.root + L"\\BIN");
  const DllHit *now = firstOnPath(*facts.machine, name.c_str());
  // A lower entry number is searched earlier. With BIN at entry 4 and the present hit at entry 2,
  // programs go on finding the one at 2, so nothing changes. With the hit at entry 6, BIN would
  // win: *pAt becomes 4 and the folder of entry 6 is returned.
  if (at == std::wstring::npos || (now != nullptr && now->entry <= at)) return std::wstring();
  *pAt = at;
  return now != nullptr ? now->folder : std::wstring();
}

std::wstring nameList(const std::vector<std::wstring> &names) {
  std::wstring list;
  for (const std::wstring &name : names) list += (list.empty() ? L"" : L", ") + visibleText(name);
  return list;
}

// A module file that is missing or not loadable: the problem, where, and the fix. The copy's
// own file comes back by renaming a near-miss or from the copy's installer.
void addModuleFinding(const CheckFacts &facts, const ModuleFile &file, const char *code,
                      const std::wstring &what, std::vector<Finding> *pFindings) {
  // Both callers pass only files that they have found at fault, so this adds exactly one finding
  // whatever the state. The folder and the name are taken from the expected path, which holds good
  // even when no file is there.
  std::wstring folder = directoryOf(file.path);
  std::wstring name = fileNameOf(file.path);
  std::wstring problem;
  std::wstring subject = L"expected: " + visibleText(file.path);
  std::wstring fix;
  std::wstring command;
  // A missing file may have a renamed copy beside it, so this branch can offer a rename. A file
  // that is there but does not load is only ever replaced through a repair.
  if (file.state == IMAGE_MISSING) {
    problem = folderWords(facts, folder) + L" holds no " + name + L" (" + what + L")";
    if (!file.nearMisses.empty()) {
      problem += L"; a renamed copy of it is there";
      subject += L"; found instead: " + nameList(file.nearMisses);
    }
    // An empty candidate covers both no loadable near-miss and more than one. The problem text
    // still says that a renamed copy is there, and the subject lists every near-miss, so the
    // person sees the files that the fix does not choose between.
    std::wstring candidate = renameCandidate(file);
    // The source is a full path in quotes, as a folder name may hold spaces. The target is a bare
    // name, because ren takes no path there: ren "C:\QRN\A\BIN\QRNINSTALL_ZUDUVED364.old.dll"
    // QRNINSTALL_ZUDUVED364.dll. With no candidate this text is built but not used.
    std::wstring rename =
        L"ren \"" + visibleText(folder + L"\\" + candidate) + L"\" " + visibleText(name);
    size_t at = std::wstring::npos;
    // Without a candidate the search is not asked and at stays npos, so the test for an empty
    // candidate has to come first below. Past both tests, at is a real position and facts.machine
    // is not null, which pathPlace relies on.
    std::wstring now = candidate.empty() ? candidate : searchTakenOver(facts, name, &at);
    if (candidate.empty()) {
      fix = L"put the copy's own " + name + L" back into " + visibleText(folder) +
            L" (repair the copy with its installer)";
    } else if (at == std::wstring::npos) {
      fix = L"give the file its name back: " + rename;
      command = rename;
    } else {
      // Which copy's DLL programs outside a BIN load is the person's choice (OTHER_COPY_FIRST):
      // the rename decides it, so it is one branch of the fix.
      fix = L"if programs outside a copy's BIN are to load " + visibleText(facts.copyName) +
            L"'s " + name + L", give the file its name back: " + rename +
            L"; they will then load it, as its BIN (" + pathPlace(*facts.machine, at) +
            L") comes before " +
            (now.empty() ? std::wstring(L"every other folder that holds one")
                         : visibleText(now) + L", where they find one now") +
            L"; if not, leave it until the BIN of the copy they are to load comes before " +
            visibleText(facts.copyName) + L"'s on PATH";
      command = rename;
    }
  } else {
    problem = visibleText(file.path) + L" (" + what + L") is not a loadable library: " +
              wideFromUtf8(imageWords(file.state, file.machine, file.defect));
    // A file can pass the image checks and still fail when the system loads it. Its state then has
    // no defect to name, so the sentence is replaced by a plain one and the system's own error
    // text carries the reason.
    if (file.state == IMAGE_LOADABLE) {
      problem = visibleText(file.path) + L" (" + what + L") cannot be loaded";
    }
    // The error counts only if a load was tried. Without that, the field says nothing about this
    // file, and the same test guards errorCode below.
    if (file.loadTried && file.error != ERROR_SUCCESS) {
      subject += L"; the system says: " + wideFromUtf8(systemErrorText(file.error));
    }
    fix = L"replace it with the copy's own " + name + L" (repair the copy with its installer)";
  }
  Finding &finding = addFinding(pFindings, code, SEVERITY_WARNING, problem, subject, fix);
  finding.path = file.path;
  if (file.loadTried && file.error != ERROR_SUCCESS) finding.errorCode = file.error;
  if (!command.empty()) finding.command = command;
}

// Shares out the blame with checkTraceLibrary. Library sound, trace library missing: only the
// trace library is named. Both missing: only the library is named. Library damaged, trace library
// missing: both are named, as each needs its own repair.
void checkLibraryFile(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const OwnSetUp &own = facts.own;
  // A library that did load proves itself, and without gathered facts or a module path there is no
  // file to speak of.
  if (!own.gathered || own.loaded || own.modulePath.empty()) return;
  // The trace library's absence makes the system fail the load of a sound library too: it is
  // named on its own.
  bool traceAtFault = own.traceLibrary.state != IMAGE_LOADABLE;
  // A library that looks sound is reported only when a load was really tried and the trace library
  // cannot be the cause. If no load was tried, there is no evidence against it.
  if (own.library.state == IMAGE_LOADABLE && (traceAtFault || !own.library.loadTried)) return;
  addModuleFinding(facts, own.library, "LIBRARY_NOT_LOADABLE",
                   L"the library that the copy's programs load", pFindings);
}

void checkTraceLibrary(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const OwnSetUp &own = facts.own;
  // Only the state of the file is judged here. A trace library whose image is loadable is never
  // the subject, even when the library beside it fails.
  if (!own.gathered || own.modulePath.empty() || own.traceLibrary.state == IMAGE_LOADABLE) return;
  // Without the library beside it, the trace library's state changes nothing.
  if (own.library.state == IMAGE_MISSING) return;
  addModuleFinding(facts, own.traceLibrary, "TRACE_LIBRARY_NOT_LOADABLE", L"the trace library",
                   pFindings);
  // addModuleFinding has just added its finding at the end, so back() is the one meant. This line
  // must stay directly after that call. The text goes in at the front, so that the reason is read
  // before any other detail.
  pFindings->back().details.insert(
      pFindings->back().details.begin(),
      L"the library imports the trace library, so no program can load the library while it is "
      L"not loadable, and the system says only that a module was not found");
}

// Whether the path is readable was settled when the facts were gathered; this check only finds out
// which rule was broken and puts it into words.
void checkModulePath(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const OwnSetUp &own = facts.own;
  if (!own.gathered || own.modulePath.empty() || own.pathReadable) return;
  std::wstring page = std::to_wstring(facts.ansiCodePage);
  std::wstring why;
  // This cause is asked first because a length in the code page means little for a path that the
  // code page cannot hold.
  if (!own.pathInCodePage) {
    why = L"its module path holds characters that the ANSI code page " + page +
          L" cannot show, and it reads its path in that code page";
  } else if (own.ansiPathBytes >= 261) {
    // The length is counted in bytes of the code page. In a double-byte code page one character
    // can take two, so a path of 140 such characters already takes 280.
    why = L"its module path takes " + withCommas(own.ansiPathBytes) +
          L" characters in the ANSI code page, more than the 260 that it reads";
  } else {
    // This cause is reached by elimination: nothing here looks at the root's name. A new reason
    // for an unreadable path needs its own branch before this one, or it would be told as a bad
    // root name.
    why = L"its install root " + visibleText(facts.root) +
          L" has a name that ends in a dot or a space (which every program reads as another "
          L"folder), or no drive or share, and it refuses such a root";
  }
  // The fix states all the rules at once, whichever was broken, so that a new folder chosen to
  // cure one does not break another.
  Finding &finding = addFinding(pFindings, "MODULE_PATH_UNREADABLE", SEVERITY_WARNING,
                                L"the library cannot read its own path: " + why,
                                L"module path: " + visibleText(own.modulePath),
                                L"install the copy into a folder whose path, with BIN\\" +
                                    std::wstring(kLibraryName) +
                                    L", has fewer than 260 characters, all of the ANSI code page " +
                                    page + L", and no name that ends in a dot or a space");
  finding.path = own.modulePath;
  finding.details.push_back(
      L"so at load it sets up nothing (no folders in front of PATH and CLASSPATH) and it has "
      L"no install root, so its lookup finds no copy");
}

void checkDriveRoot(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  // The texts below add the backslash themselves, so they count on a root written as C: and not
  // C:\.
  if (!isDriveRoot(facts.root)) return;
  std::wstring drive = visibleText(facts.root);
  // The registered name only makes the example folder fit the copy: a copy registered as QRN1 at
  // C: is shown C:\QRN\QRN1. An unregistered one gets the stand-by word COPY, as in C:\QRN\COPY.
  const RegisteredCopy *copy = registeredCopyAt(facts, facts.root);
  std::wstring folder = copy != nullptr ? visibleText(copy->name) : std::wstring(L"COPY");
  Finding &finding = addFinding(
      pFindings, "COPY_AT_DRIVE_ROOT", SEVERITY_WARNING,
      L"the copy lies at the root of drive " + drive + L", so its install root is \"" + drive +
          L"\"",
      L"install root: " + drive + L"; library: " + visibleText(facts.own.modulePath),
      // A package installs its copy once: a second install of the same package is only a
      // maintenance run where the copy already is, so the removal has to come first.
      L"remove the copy from " + drive +
          L"\\ with its installer first, then install it again into a folder of its own (for "
          L"example " +
          drive + L"\\QRN\\" + folder + L")");
  finding.path = facts.root;
  // The load's test is a plain match on the beginning of PATH. With the root C:, a PATH that
  // starts with C:\Windows passes for one that already holds the copy's folders, though BIN is not
  // on it.
  finding.details.push_back(L"every PATH that begins with " + drive +
                            L"\\ already \"begins with the root\", so the load adds nothing "
                            L"there");
  finding.details.push_back(L"its registration of " + drive +
                            L"\\ holds every folder of the drive, other copies' too");
  finding.details.push_back(
      L"the removal comes first: a second install of the same package is only a maintenance "
      L"run where the copy already is");
}

void checkRootUnsafe(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  // The semicolon separates the entries of a list, so with the root C:\A;B the entry C:\A;B\BIN is
  // read as C:\A and B\BIN. An empty root holds none and gives no finding.
  if (facts.root.find(L';') == std::wstring::npos) return;
  // A root outside the code page is a module path the library cannot read: named above.
  Finding &finding =
      addFinding(pFindings, "ROOT_UNSAFE_IN_LIST", SEVERITY_WARNING,
                 L"the install root holds \";\", which splits every PATH and CLASSPATH entry "
                 L"under it in two",
                 L"install root: " + visibleText(facts.root),
                 L"install the copy into a folder whose path has no \";\"");
  finding.path = facts.root;
  finding.details.push_back(
      L"so none of the entries the load puts there names a folder of "
      L"this copy, and the search for the library's own imports is split "
      L"the same way");
}

// qrninfo.exe copied out of a copy (to the desktop, to C:\Tools): the folder above it is no
// copy's root, and whatever the checks would say of it (its permissions, a copy "at a drive
// root", a library to "put back") is about a folder that is no copy. Only that is said.
void checkOutsideCopy(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  // Both paths are put together from the tool's own folder only to be shown; no file is looked up
  // here. The finding tells what was expected beside the tool.
  std::wstring tool = facts.ownDirectory + L"\\qrninfo.exe";
  std::wstring library = facts.ownDirectory + L"\\" + kLibraryName;
  std::wstring runs;
  size_t shown = 0;
  for (const RegisteredCopy &copy : registrations(facts)) {
    // Registered copies whose folder does not hold the library are left out, as sending the person
    // there would not help. After three the rest are passed over to keep the fix readable.
    if (!copy.folderHoldsLibrary || shown == 3) continue;
    std::wstring bin = copy.folder + (copy.folder.back() == L'\\' ? L"" : L"\\") + L"BIN";
    // The first copy opens the bracket and later ones follow after "; ", giving (A:
    // "C:\QRN\A\BIN\qrninfo.exe" --check; B: ...). The path is quoted so that the command can be
    // run as it stands when a folder name holds a space.
    runs += (runs.empty() ? L" (" : L"; ") + visibleText(copy.name) + L": \"" + visibleText(bin) +
            L"\\qrninfo.exe\" --check";
    ++shown;
  }
  // The bracket is closed only if a copy opened it. With no copy to name, the fix runs straight on
  // to the --dll form.
  if (!runs.empty()) runs += L")";
  Finding &finding = addFinding(
      pFindings, "QRNINFO_OUTSIDE_COPY", SEVERITY_WARNING,
      L"this qrninfo.exe runs from " + visibleText(facts.ownDirectory) +
          L", which is no copy's BIN: there is no copy here to check",
      L"qrninfo.exe: " + visibleText(tool) + L"; looked for beside it: " + visibleText(library),
      L"run the copy's own qrninfo.exe, in the copy's BIN" + runs +
          L", or name the copy's library: qrninfo --check --dll \"<copy's folder>\\BIN\\" +
          kLibraryName + L"\"");
  finding.path = facts.ownDirectory;
  // A library can lie beside the tool and the place still be no copy's BIN. The added words keep
  // the sentence true in that case, where "not beside it" alone would be wrong.
  finding.details.push_back(
      std::wstring(L"the library is not beside it") +
      (facts.own.library.state != IMAGE_MISSING ? L" as a copy lays it out" : L"") +
      L", and the folder above it is no copy's root: every other finding would be about a "
      L"folder that is no copy, and is not given");
}

// checkOutsideCopy is left out on purpose: it takes the place of these checks and does not run
// along with them. Each check here tests its own preconditions and returns without a word when
// they do not hold.
const Check kLibrarySetUpChecks[] = {checkLibraryFile, checkTraceLibrary, checkModulePath,
                                     checkDriveRoot, checkRootUnsafe};

// Each code must match the string that its check passes to addFinding. The file names are written
// out in these texts, while the checks build theirs from kLibraryName or the file's path, so a
// change of name has to be made here as well.
const FindingCode kLibrarySetUpCodes[] = {
    {"QRNINFO_OUTSIDE_COPY", "w  qrninfo.exe runs outside every copy's BIN: no copy here",
     "This qrninfo.exe runs from a folder that is no copy's BIN: the library is not beside it "
     "as a copy lays it out, so there is no copy here to check, and the folder above it is no "
     "copy's root. qrninfo copied to the desktop or to a tools folder, or started from "
     "another program's folder, meets this.\n\n"
     "Every other finding would be about a folder that is no copy (an install root to "
     "protect, a library to put back), and its fix could harm what lies there: only this is "
     "said.\n\n"
     "Run the copy's own qrninfo.exe, in the copy's BIN (the finding names those of the "
     "registered copies), or name the copy's library: qrninfo --check --dll "
     "\"<copy's folder>\\BIN\\QRNINSTALL_ZUDUVED364.dll\".",
     false},
    {"LIBRARY_NOT_LOADABLE", "w  the library is missing (renamed?) or not a 64-bit DLL",
     "The copy's BIN folder holds no QRNINSTALL_ZUDUVED364.dll that a 64-bit program can "
     "load: the file is missing, empty, no module at all, built for another processor (named: "
     "x86, ARM64, ARM64EC, ARM64X), a program, a folder, another program's DLL (no "
     "sqleGetLevelInfo), a file whose headers the loader refuses (the finding says which of "
     "its checks: the optional header's size and magic, the section table and raw data within "
     "the file, SizeOfImage, the alignments, the DLL bit), or one the loader refuses for a "
     "reason of its own, which the finding gives. Where a file of nearly the same name lies "
     "beside it (QRNINSTALL_ZUDUVED364.old.dll, for example), the finding names it. qrninfo "
     "hands no file it refuses to the loader, nor a library whose trace library beside it it "
     "refuses, and gives every other finding all the same.\n\n"
     "Every program of the copy loads the library from BIN: without it none of them starts, "
     "and the library's set-up of PATH and CLASSPATH never runs.\n\n"
     "The fix puts the copy's own file back. Where exactly one renamed copy of it that loads "
     "lies there, the fix is the ren command that gives it its name back; otherwise repair "
     "the copy with its installer, which lays out BIN again. A file taken from another copy "
     "or another release is no fix: the two DLLs of a copy are made to work together. With "
     "--all, where another copy's BIN comes before every folder on PATH that holds the DLL "
     "now, the file given back is the one that programs outside a copy's BIN then load: which "
     "copy's they load is the site's choice (OTHER_COPY_FIRST), so the rename is given as one "
     "branch of the fix, not as a command.",
     false},
    {"TRACE_LIBRARY_NOT_LOADABLE", "w  its trace library is missing or not loadable",
     "The library imports QRNOSSE_ZUDUVED364.dll, the trace library, from its own folder; "
     "that file is missing from BIN or is not a loadable 64-bit DLL (a 0-byte file, not a "
     "module, built for another processor).\n\n"
     "The system refuses to load a library whose imports it cannot find, so no program can "
     "load the copy's library, however sound the library itself is. The system says only "
     "that a module was not found, which reads as if the library were missing.\n\n"
     "Repair the copy with its installer, which puts the trace library back beside the "
     "library. Where the product's own QRNOSSE_ZUDUVED364.dll was there, it is the one to "
     "keep.",
     false},
    {"MODULE_PATH_UNREADABLE", "w  the library cannot read its own path: it set up nothing",
     "The library reads the path it was loaded from in the ANSI code page, at most 260 "
     "characters, and refuses an install root whose name ends in a dot or a space or that "
     "has no drive or share. This copy's path breaks one of those rules: it holds characters "
     "the code page cannot show, it takes more than 260 characters there, or its root is such "
     "a name (as a library loaded by a \\\\?\\ path may have).\n\n"
     "Without its path the library has no install root: at load it puts no folders in front "
     "of PATH and CLASSPATH, and its lookup finds no registered copy, so the copy's programs "
     "get no copy name and no profile keys.\n\n"
     "Install the copy into a folder whose path, with BIN\\QRNINSTALL_ZUDUVED364.dll, has "
     "fewer than 260 characters, all of the ANSI code page, and no name that ends in a dot "
     "or a space. Renaming the folder by hand is no fix: the copy's registration names the "
     "old one.",
     false},
    {"COPY_AT_DRIVE_ROOT", "w  the copy lies at a drive root (C:\\BIN)",
     "The copy was installed at the root of a drive, so its BIN is C:\\BIN and its install "
     "root is C: itself.\n\n"
     "The load adds the copy's folders to PATH only when PATH does not begin with the install "
     "root already, and every PATH on the drive does, so the load adds nothing. The copy's "
     "registration of C:\\ holds every folder of the drive, other copies' too, so the "
     "library's lookup hands this copy's name and profiles to them.\n\n"
     "Remove the copy with its installer, then install it again into a folder of its own "
     "(C:\\QRN\\COPY, for example). The removal comes first: a second install of the same "
     "package is only a maintenance run where the copy already is.",
     false},
    {"ROOT_UNSAFE_IN_LIST", "w  the root holds \";\"",
     "The install root's path holds a semicolon. (A root outside the ANSI code page is "
     "MODULE_PATH_UNREADABLE.)\n\n"
     "PATH and CLASSPATH separate their entries with \";\", so every entry the load puts "
     "there for this copy is split in two, and neither half names a folder of the copy: its "
     "programs find neither BIN nor FUNCTION through PATH, and Java none of the copy's "
     "archives. The system's search for the library's own imports is split the same way.\n\n"
     "Install the copy into a folder whose path has no \";\". The package refuses such a "
     "folder; a copy laid out by hand has to be moved.",
     false},
};

}  // namespace

FindingCodeTable librarySetUpCodes() {
  return codeTable(FAMILY_LIBRARY_SET_UP, "Library set-up", "the library's own set-up",
                   kLibrarySetUpCodes);
}

void librarySetUpFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  // This has to come before runChecks. The other checks take facts.root and the module path to be
  // a copy's, and here they belong to whatever folder the tool was put into.
  if (facts.toolOutsideCopy) {
    checkOutsideCopy(facts, pFindings);
    return;
  }
  runChecks(kLibrarySetUpChecks, facts, pFindings);
}
