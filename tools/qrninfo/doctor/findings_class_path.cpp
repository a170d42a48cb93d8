// Findings on CLASSPATH: which copy's product archives Java reads for a program outside this
// copy's BIN (CLASSPATH as it stood before the load), and whether the load could add its own.
//
// CLASSPATH_EMPTY_FIRST is retired: the list the load puts in front begins with "." when the
// java folder exists and with an empty entry when it does not, and Java reads both as the
// current folder, so creating the folder cured nothing. What a missing java folder does
// mean is told by JAVA_ARCHIVES_MISSING.
#include <algorithm>

#include "doctor/code_table.h"
#include "doctor/findings_checks.h"
#include "report/library.h"
#include "text/utf8.h"
#include "text/visible_text.h"

namespace {

// facts.archivePresent is read with the same index k as this list, so the two must keep one order
// and archivePresent must never be the longer.
const auto &kArchives = kProductArchives;

// The root of the copy whose product archive the entry names, or "" for any other entry.
// A dir\* entry names the archives of a copy's java or tools folder, which Java expands to
// its .jar files: qrnjcc.jar and common.jar, qrnXTrigger.jar.
std::wstring archiveRoot(const std::wstring &entry) {
  // The last two characters, "\*", come off to leave the folder, and the size test makes sure that
  // something is left. C:\QRN\A\java\* gives the folder C:\QRN\A\java, whose name is java, and so
  // the root C:\QRN\A.
  if (isClassPathWildcard(entry) && entry.size() > 2) {
    std::wstring folder = entry.substr(0, entry.size() - 2);
    std::wstring name = folderName(folder);
    if (sameText(name, L"java") || sameText(name, L"tools")) {
      // An entry such as C:\QRN\A\java\\* still ends in a backslash after the cut. The spare ones
      // come off so that directoryOf gets a path that ends in the folder's name.
      std::wstring root = folder;
      while (root.size() > 1 && root.back() == L'\\') root.pop_back();
      return directoryOf(root);
    }
    // A wildcard over any other folder is no product entry, and it cannot match the archive names
    // below, which end in a file name.
    return std::wstring();
  }
  // Each archive name carries its subfolder, so cutting it off with the backslash before it leaves
  // the root: C:\QRN\A\java\qrnjcc.jar less \java\qrnjcc.jar is C:\QRN\A. The backslash in the
  // tail keeps a folder such as C:\QRN\myjava from matching, and the strict size test refuses an
  // entry that would leave an empty root.
  for (const wchar_t *archive : kArchives) {
    std::wstring tail = std::wstring(L"\\") + archive;
    if (entry.size() > tail.size() && sameText(entry.substr(entry.size() - tail.size()), tail)) {
      return entry.substr(0, entry.size() - tail.size());
    }
  }
  return std::wstring();
}

// Walks the entries in CLASSPATH order, as Java does, until one settles whose classes are read. An
// existing entry of this copy ends the walk with no finding; an existing entry of another copy
// ends it with one. Entries that name no product archive, or that give Java nothing, are passed
// over. So there is at most one finding, about the first other copy met.
void checkOtherCopyArchives(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  // Without a root no entry can be told to be this copy's, and each one would look like another
  // copy's.
  if (facts.root.empty()) return;
  const std::vector<std::wstring> &entries = facts.classPath.beforeEntries;
  // An entry of this copy's that gives Java nothing (its java\* without archives): Java goes
  // on to the entries after it.
  size_t emptyOurs = std::wstring::npos;
  for (size_t i = 0; i < entries.size(); ++i) {
    std::wstring root = archiveRoot(entries[i]);
    if (root.empty()) continue;
    // An index past the end of classPathEntryExists counts as an entry that does not exist, so a
    // shorter list leads to silence and not to a finding.
    bool found = i < facts.classPathEntryExists.size() && facts.classPathEntryExists[i];
    if (sameFolder(facts, root, facts.root)) {
      if (found) return;  // this copy's come first
      // Only the first such entry is kept. It does not end the walk, but the finding names it, so
      // that the person sees why an entry that stands in front does not help.
      if (emptyOurs == std::wstring::npos) emptyOurs = i;
      continue;
    }
    // Another copy's entry that does not exist hands Java no classes, so it does no harm and the
    // walk goes on.
    if (!found) continue;
    // This copy's archives, and the first of them CLASSPATH names.
    std::wstring ours;
    size_t oursAt = std::wstring::npos;
    // Only archives that are present go into the list. It is joined with ";" so that it can be put
    // into CLASSPATH as it stands; an empty list means that the copy has nothing to offer and
    // changes the fix below.
    for (size_t k = 0; k < facts.archivePresent.size(); ++k) {
      if (!facts.archivePresent[k]) continue;
      ours += (ours.empty() ? L"" : L";") + visibleText(facts.root + L"\\" + kArchives[k]);
    }
    // Looking after i is enough: an existing entry of this copy before i would have ended the
    // walk, and one that gives nothing is already in emptyOurs.
    for (size_t j = i + 1; j < entries.size() && oursAt == std::wstring::npos; ++j) {
      std::wstring later = archiveRoot(entries[j]);
      if (!later.empty() && sameFolder(facts, later, facts.root)) oursAt = j;
    }
    EntryOrigin origin = originAt(facts.classPathOrigins, i);
    std::vector<std::wstring> details = {
        L"Java programs started outside this copy's BIN read that copy's classes"};
    // With STORE_NONE no stored CLASSPATH can be edited, so the advice turns to whatever started
    // the program. Otherwise it names the store, and a detail says how to edit it.
    std::wstring where =
        origin.store == STORE_NONE
            ? L"CLASSPATH is set so for this program by whatever started it: let that put "
            : L"in " + storeName(L"CLASSPATH", origin.store) + L", put ";
    if (origin.store != STORE_NONE && !ours.empty()) {
      details.push_back(L"edit " + storeName(L"CLASSPATH", origin.store) + L" " +
                        howToEdit(L"CLASSPATH", origin.store));
    }
    if (!ours.empty()) details.push_back(visibleText(entries[i]) + L" stays for whatever uses it");
    // The text built in where is used only when this copy has archives. Without them no reordering
    // helps, and the fix says so.
    std::wstring fix =
        ours.empty()
            ? L"this copy has no product archives to put in front (see JAVA_ARCHIVES_MISSING); "
              L"Java programs of this copy get them only from another copy"
            : where + ours + L" in front of " + visibleText(entries[i]) +
                  L" (taking them off where they stand later)";
    // A registered copy is one in use: which copy's classes Java programs outside a BIN are
    // to read is the person's choice.
    const RegisteredCopy *other = registeredCopyAt(facts, root);
    // The plain fix becomes the second half of a choice here, so it has to be complete before this
    // point. Without archives of this copy's there is nothing to choose between, and the fix stays
    // as it is.
    if (other != nullptr && !ours.empty()) {
      fix =
          L"only one copy's archives can come first for Java programs outside a copy's BIN: if "
          L"they are to use " +
          visibleText(other->name) + L", leave CLASSPATH as it is; if they are to use this copy, " +
          fix;
    }
    // The title and the subject follow the same order of cases. Take an empty java\* of this copy
    // at 0, another copy's archive at 1 and this copy's qrnjcc.jar at 2: the title says "ahead of"
    // and the subject names entry 2. Without entry 2 the title says "instead of" and the subject
    // names entry 0 as giving Java no archive.
    Finding &finding = addFinding(
        pFindings, "CLASSPATH_OTHER_COPY", SEVERITY_WARNING,
        L"CLASSPATH names another copy's product archives " +
            std::wstring(oursAt == std::wstring::npos ? L"instead of" : L"ahead of") +
            L" this copy's",
        visibleText(entries[i]) + L" (" + classPathPlace(facts, i) + L"), of " +
            copyOfRoot(facts, root) + L"; this copy's: " +
            (oursAt != std::wstring::npos
                 ? visibleText(entries[oursAt]) + L" (" + classPathPlace(facts, oursAt) + L")"
             : emptyOurs != std::wstring::npos
                 ? visibleText(entries[emptyOurs]) + L" (" + classPathPlace(facts, emptyOurs) +
                       L") before it gives Java no archive"
                 : std::wstring(L"not on CLASSPATH")),
        fix);
    finding.details = details;
    finding.path = entries[i];
    setEntryFields(&finding, L"CLASSPATH", i, origin);
    if (other != nullptr) finding.copy = other->name;
    return;
  }
}

// One present archive of the java folder is enough for silence; the finding is for a folder that
// holds none of them.
void checkJavaArchives(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  if (facts.root.empty()) return;
  std::wstring java = facts.root + L"\\java";
  for (size_t k = 0; k < facts.archivePresent.size(); ++k) {
    // The prefix "java\" is five characters long. Archives from other folders do not count, so a
    // copy that holds only its archive in tools still gets the finding.
    if (sameText(std::wstring(kArchives[k]).substr(0, 5), L"java\\") && facts.archivePresent[k]) {
      return;
    }
  }
  Finding &finding = addFinding(
      pFindings, "JAVA_ARCHIVES_MISSING", SEVERITY_NOTE,
      L"the copy's java folder holds none of the product's archives",
      (facts.javaIsFolder ? L"no archive in " : L"missing folder: ") + visibleText(java) +
          L" (looked for qrnjava.zip, qrnjcc.jar, sqlj.zip, common.jar)",
      // Neither this package nor the distributable carries the archives, so a
      // repair with them would change nothing.
      L"if Java programs are used with this copy, put the product's Java archives into " +
          visibleText(java) + L", as an administrator; if not, nothing needs doing");
  finding.path = java;
  finding.details.push_back(
      L"the list that the load puts in front of CLASSPATH names none of them, so Java programs "
      L"find no product classes of this copy");
  finding.details.push_back(
      L"the archives come with the product's own media, not with this copy's package: a "
      L"repair changes nothing");
  // The finding is about a folder, but it is filed under CLASSPATH with the load as its store,
  // because the load's own list is where the lack shows.
  finding.variable = L"CLASSPATH";
  finding.store = FINDING_STORE_LOAD;
}

// Infers a refusal from three facts together: the load changed PATH, it left CLASSPATH as it was,
// and the list would not have fitted. Any one of them alone has other explanations.
void checkClassPathLimit(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  const EnvChange &path = facts.path;
  const EnvChange &classPath = facts.classPath;
  // The load examines CLASSPATH only after it has changed PATH.
  if (!loadRan(facts) || path.after.value == path.before.value || !facts.classPathListBuilt) {
    return;
  }
  // The list is held in ANSI bytes. It is widened first so that its size is counted in the same
  // unit as the value of CLASSPATH.
  std::wstring list = wideFromAnsi(facts.classPathList);
  // A CLASSPATH that changed shows that the load did get to write it, and an empty list had
  // nothing to add.
  if (list.empty() || classPath.after.value != classPath.before.value) return;
  size_t before = classPath.before.value.size();
  // The limit itself still fits. With a limit of 32,766, a CLASSPATH of 32,666 and a list of 100
  // make exactly 32,766 and give no finding; one character more does.
  if (before + list.size() <= kVariableLimit) return;
  std::wstring fix = trimFix(facts, true);
  // std::min keeps the unsigned subtraction from wrapping round: a CLASSPATH already longer than
  // the limit is told as having 0 characters left, not a huge number.
  Finding &finding = addFinding(
      pFindings, "CLASSPATH_AT_LIMIT", SEVERITY_WARNING,
      L"the load could not add the product's Java entries to CLASSPATH: the new CLASSPATH "
      L"would pass " +
          withCommas(kVariableLimit) + L" characters",
      L"CLASSPATH: " + withCommas(before) + L" characters before the load; " +
          charactersRemain(kVariableLimit - std::min(before, kVariableLimit)) + L" of " +
          withCommas(kVariableLimit) + L"; the product's entries need " + withCommas(list.size()),
      fix);
  finding.variable = L"CLASSPATH";
  finding.details.push_back(
      L"so Java programs of this copy find none of its classes through CLASSPATH");
}

void checkClassPathRepeats(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  checkRepeats(facts, true, pFindings);
}

const Check kClassPathChecks[] = {checkOtherCopyArchives, checkClassPathLimit, checkJavaArchives,
                                  checkClassPathRepeats};

// The code strings must match those given to addFinding above, and the w or n that opens each
// title stands for the warning or note severity used there. The last field is true only for the
// retired code, which keeps its text although no check here raises it.
const FindingCode kClassPathCodes[] = {
    {"CLASSPATH_OTHER_COPY", "w  CLASSPATH names another copy's archives first",
     "CLASSPATH before the load names another copy's product archive, one that exists "
     "(<root>\\java\\qrnjcc.jar and the others of java, or "
     "<root>\\tools\\qrnXTrigger.jar), ahead of this copy's or instead of them. An entry "
     "<root>\\java\\* or <root>\\tools\\*, which Java expands to the folder's .jar "
     "archives, counts as those archives named one by one. An entry of this copy's that "
     "gives Java no archive (its java\\* where the folder holds none) does not put this "
     "copy's first: Java reads on to the entries after it.\n\n"
     "Java programs started outside this copy's BIN read the other copy's classes.\n\n"
     "Only one copy's archives can come first for Java programs outside a copy's BIN: where "
     "the other copy is a registered one in use, which is the site's choice. To have this "
     "copy's come first, put them in front of the other copy's entry in the CLASSPATH that "
     "holds it (System Properties, Environment Variables; not with setx), taking them off "
     "where they stand later. The other entry stays for whatever uses it.",
     false},
    {"CLASSPATH_AT_LIMIT", "w  CLASSPATH cannot take the product's Java entries",
     "The load puts the product's Java entries in front of CLASSPATH, and refuses to where "
     "CLASSPATH would pass the 32,766 characters a variable holds (its trace point 170 of "
     "sqloAddThisToPATH says so).\n\n"
     "Java programs of this copy find none of its classes through CLASSPATH.\n\n"
     "Take entries that are no longer needed off CLASSPATH, first those that name nothing "
     "that exists (the finding lists them). Entries with a %VARIABLE% or on a network share "
     "that do not resolve here are not among them: other accounts, services or logons may "
     "use them.",
     false},
    {"JAVA_ARCHIVES_MISSING", "n  the root's java folder holds no product archive",
     "The copy's java folder is missing or holds none of the product's archives "
     "(qrnjava.zip, qrnjcc.jar, sqlj.zip, common.jar).\n\n"
     "The list that the load puts in front of CLASSPATH names none of them, so Java programs "
     "find no product classes of this copy. Where no Java program is used with the copy, "
     "that does no harm.\n\n"
     "Put the product's Java archives into the java folder, as an administrator. They come "
     "with the product's own media: neither this copy's package nor the distributable "
     "carries them, so a repair changes nothing.",
     false},
    {"CLASSPATH_EMPTY_FIRST", "n  retired",
     "Retired: no longer given. It said that the list the load puts in front of CLASSPATH "
     "began with an empty entry, which Java reads as the current folder. The list begins "
     "with \".\" where the java folder exists and with an empty entry where it does not, "
     "and Java reads both as the current folder, so creating the folder cured nothing. What "
     "a missing java folder does mean is told by JAVA_ARCHIVES_MISSING.",
     true},
};

}  // namespace

FindingCodeTable classPathCodes() {
  return codeTable(FAMILY_CLASS_PATH, "Class path", "the class path (CLASSPATH)", kClassPathCodes);
}

void classPathFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  runChecks(kClassPathChecks, facts, pFindings);
}

// Runs this one check by itself. classPathFindings runs it too, so calling both on the same facts
// makes the check twice.
void javaArchiveFindings(const CheckFacts &facts, std::vector<Finding> *pFindings) {
  checkJavaArchives(facts, pFindings);
}
