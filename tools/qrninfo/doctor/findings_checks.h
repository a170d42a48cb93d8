// What the families of --check findings share: the comparisons they decide by, the forms
// their texts take, and the shape of a check. Each family lives in a file of its own
// (findings_<family>.cpp) as a table of checks, run in the table's order.
#pragma once

#include <stddef.h>

#include <optional>
#include <string>
#include <vector>

#include "doctor/findings.h"
#include "doctor/foreseen_load.h"
#include "text/wide_compare.h"

// One check: adds the findings it makes, if any, from the gathered facts.
using Check = void (*)(const CheckFacts &facts, std::vector<Finding> *pFindings);

template <size_t N>
void runChecks(const Check (&checks)[N], const CheckFacts &facts, std::vector<Finding> *pFindings) {
  for (Check check : checks) check(facts, pFindings);
}

// The families, in the order their findings are listed.
void librarySetUpFindings(const CheckFacts &facts, std::vector<Finding> *pFindings);
void searchPathFindings(const CheckFacts &facts, std::vector<Finding> *pFindings);
void registrationFindings(const CheckFacts &facts, std::vector<Finding> *pFindings);
void classPathFindings(const CheckFacts &facts, std::vector<Finding> *pFindings);
// --all: of another copy's own set-up, what its own load would meet: its FUNCTION folder
// (which the load puts on PATH) and the product's archives in its java folder.
void functionFolderFindings(const CheckFacts &facts, std::vector<Finding> *pFindings);
void javaArchiveFindings(const CheckFacts &facts, std::vector<Finding> *pFindings);

// A CLASSPATH entry dir\* (or * alone), which Java expands to the archives (.jar) in dir.
bool isClassPathWildcard(const std::wstring &entry);
// Whether CLASSPATH entry `entry` gives Java the archive `archive`: by its name, or as one of
// the .jar files of a dir\* entry.
bool classPathEntryGives(const std::wstring &entry, const std::wstring &archive);

// Two entries of PATH or CLASSPATH that name the same thing: case and one ending backslash
// aside, the same text.
bool sameEntry(const std::wstring &a, const std::wstring &b);
// Two folders are one when each holds the other by the library's containment test (short
// forms included), as the gathered keys tell (CheckFacts::folderKeys); folders the ANSI code
// page cannot name, and any that were not gathered, are compared as entries are.
bool sameFolder(const CheckFacts &facts, const std::wstring &a, const std::wstring &b);

// The gathered key of a folder (folder_keys.h), or null where it was not gathered.
const std::string *folderKeyIn(const CheckFacts &facts, const std::wstring &folder);
// Whether the library's containment test takes a registration's value, in the form the
// lookup compares it, to hold the folder, as the gathered keys tell.
bool valueHolds(const CheckFacts &facts, const RegisteredCopy &holder, const std::wstring &folder);

// The facts that hold the machine's registrations: these, or qrninfo's own copy's where these
// are another copy's (--all).
const CheckFacts &machineOf(const CheckFacts &facts);
// The machine's registrations in the 64-bit view, in registry order.
const std::vector<RegisteredCopy> &registrations(const CheckFacts &facts);

std::wstring withCommas(size_t n);
// "1 character remains", "1,234 characters remain".
std::wstring charactersRemain(size_t n);
std::wstring firstEntry(const std::wstring &value);
// A text of the library, in the ANSI code page, as a finding shows it.
std::wstring visibleAnsi(const std::string &ansiText);
// The key under which the installed copies are registered, as a finding names it.
std::wstring copiesKey();

// The problem and the fix are sentences: addFinding gives them their capital. It returns the
// new finding, whose structured fields the check then sets where they apply.
Finding &addFinding(std::vector<Finding> *pFindings, const char *code, Severity severity,
                    const std::wstring &problem, const std::wstring &subject,
                    const std::wstring &fix);

// The position, from 1, that the entry at afterIndex (from 0) of the value after the load had
// before it: a finding names entries as the person sees them. None for an entry the load
// put there.
std::optional<size_t> positionBeforeLoad(const EnvChange &change, size_t afterIndex);

// The structured fields of an entry before the load: its variable, its position from 1 as
// the person sees it (in the stored value that holds it, else in the process's value) and
// where it is kept.
void setEntryFields(Finding *pFinding, const wchar_t *variable, size_t processIndex,
                    const EntryOrigin &origin);

// REPEATED_ENTRY for PATH or CLASSPATH as it stood before the load: what the person set.
// Entries the load put in front are no repeats: they are there for this copy's programs only.
void checkRepeats(const CheckFacts &facts, bool classPath, std::vector<Finding> *pFindings);

// Whether the load ran in this process, or was foreseen where the library did not load (facts
// made by hand, as the parts' tests make them, count as loaded): what the load did to PATH
// and CLASSPATH is judged only then.
bool loadRan(const CheckFacts &facts);

// Where entry i of PATH (or CLASSPATH) before the load stands as the person sees it.
EntryOrigin originAt(const std::vector<EntryOrigin> &origins, size_t index);
// Where entry i stands, as the person sees it; for a stored entry that holds a %VARIABLE%, with
// the form the editor shows ("entry 4 of the machine's Path, which the editor shows as
// %QRN_OLD%\BIN").
std::wstring pathPlace(const CheckFacts &facts, size_t index);
std::wstring classPathPlace(const CheckFacts &facts, size_t index);
// The stored form of entry i where it differs from the entry (a %VARIABLE% expanded), or "".
std::wstring storedForm(const CheckFacts &facts, bool classPath, size_t index);
// Entry i as a fix names it for the editor: its stored form, then the folder it names
// ("%QRN_OLD%\BIN (C:\old\BIN)"), or the entry alone.
std::wstring shownEntry(const CheckFacts &facts, bool classPath, size_t index);

std::wstring thisBin(const CheckFacts &facts);
// The 0-based entry of PATH before the load that names this copy's BIN, or npos.
size_t thisBinEntry(const CheckFacts &facts);
// The first entry of PATH before the load that is the folder, or npos.
size_t pathEntryOf(const CheckFacts &facts, const std::wstring &folder);
// The first DLL of that name that a program outside BIN meets on PATH (system folders aside).
const DllHit *firstOnPath(const CheckFacts &facts, const wchar_t *name);

// The registered copy whose "QRN Path Name" names this root, or null.
const RegisteredCopy *registeredCopyAt(const CheckFacts &facts, const std::wstring &root);

// The copy at a root, for a finding: "the copy QRN2 at C:\x" or "an unregistered copy at C:\x".
std::wstring copyOfRoot(const CheckFacts &facts, const std::wstring &root);

// The last component of a folder, an ending backslash aside: "BIN" for C:\x\BIN\.
std::wstring folderName(const std::wstring &folder);

// Which copy a folder that holds the product's DLLs belongs to, for a finding: "the copy
// QRN2 at C:\x", "an unregistered copy at C:\x" or "the folder C:\x".
std::wstring copyOfFolder(const CheckFacts &facts, const std::wstring &folder);

// Entries before the load that name nothing that exists, the first candidates to take off
// a variable near its limit: "X (entry 4 of the machine's Path); ..." (the first few, and
// how many more), or "" when there are none. *pCharacters: what taking all off would free.
std::wstring missingEntries(const CheckFacts &facts, bool classPath, size_t *pCharacters);

// The fix for a variable near its limit: which entries to take off first, and where.
std::wstring trimFix(const CheckFacts &facts, bool classPath);

// A registered copy's folder as it is named: its value corrected where it is misspelt,
// without a trailing backslash (but for a drive's root, C:\).
std::wstring registeredFolder(const CheckFacts &facts, size_t index);
std::wstring registeredFolder(const RegisteredCopy &copy);
