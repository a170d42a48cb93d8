// qrninfo: loads the library as a product process would and shows what it says and does.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <vector>

#include "findings.h"
#include "json_output.h"
#include "library.h"
#include "options.h"
#include "output.h"
#include "report.h"
#include "utf8.h"

namespace {

enum : int {
  EXIT_REPORTED = 0,
  EXIT_USAGE = 1,
  EXIT_NO_LIBRARY = 2,
  EXIT_WARNINGS = 3,  // --check found at least one warning
  EXIT_NOT_WRITTEN = 4,
};

// A caller of this release: at or above every version the record distinguishes.
const uint64_t kCallerVersion = 0x09070000;

// The system says only "module not found" when the library is there but what it imports
// is not; name the likely culprit.
std::string loadFailureText(const std::wstring &libraryPath, DWORD error) {
  std::string text =
      "cannot load " + shown(libraryPath) + ": " + systemErrorText(error, fileNameOf(libraryPath));
  std::wstring serviceHere = directoryOf(libraryPath) + L"\\" + kTraceServiceName;
  if (error == ERROR_MOD_NOT_FOUND && isFile(libraryPath) && !isFile(serviceHere)) {
    text += "; " + shown(serviceHere) + " is missing";
  } else if (error == ERROR_MOD_NOT_FOUND && isFile(libraryPath) &&
             directoryOf(libraryPath).find(L';') != std::wstring::npos) {
    text +=
        "; the folder's path holds \";\", which splits the search path for the library's "
        "imports (qrninfo --check loads them all the same)";
  }
  return text;
}

// --dll naming a folder is a slip that the system's error for it would not make plain.
std::string folderText(const std::wstring &path) {
  std::string text = "cannot load " + shown(path) + ": it is a folder, not a library file";
  std::wstring inside = path + L"\\" + kLibraryName;
  if (isFile(inside)) text += "; the library in it is " + shown(inside);
  return text;
}

void printTextReport(std::string *out, const QrnInfoReport &report) {
  appendf(out, "Library           %s\n", shown(report.libraryPath).c_str());
  if (report.markerExported) {
    appendf(out, "Marker            sqlzThisIsAQRNLibrary exported, reads %ld\n",
            (long)report.markerValue);
  } else {
    appendf(out, "Marker            sqlzThisIsAQRNLibrary not exported\n");
  }
  appendf(out, "\n");
  printLevel(out, report.level, report.raw);
  if (report.env) {
    appendf(out, "\n");
    printEnvChange(out, report.path);
    appendf(out, "\n");
    printEnvChange(out, report.classPath);
  }
  if (report.copies.requested) {
    appendf(out, "\n");
    printCopies(out, report.copies);
  }
  if (report.trace.requested) {
    appendf(out, "\n");
    printTrace(out, report.trace);
  }
}

int fail(std::string *err, const std::string &text) {
  *err += "qrninfo: " + text + "\n";
  return EXIT_NO_LIBRARY;
}

// Everything but the writing: the report goes to *out, messages to *err.
int run(int argc, wchar_t **argv, std::string *out, std::string *err) {
  QrnInfoOptions options;
  std::string error;
  if (!parseOptions(argc, argv, &options, &error)) {
    *err += "qrninfo: " + error + "\n";
    printUsage(err);
    return EXIT_USAGE;
  }
  if (options.help) {
    printHelp(out);
    return EXIT_REPORTED;
  }
  if (options.version) {
    if (options.json) {
      printJsonVersion(out);
    } else {
      appendf(out, "%s\n", kQrnInfoVersion);
    }
    return EXIT_REPORTED;
  }

  QrnInfoReport report;
  report.raw = options.raw;
  report.env = options.env;
  report.libraryPath =
      options.dllPath.empty() ? ownDirectory() + L"\\" + kLibraryName : fullPathOf(options.dllPath);
  if (isFolder(report.libraryPath)) return fail(err, folderText(report.libraryPath));

  EnvValue pathBefore = readEnvironment(L"PATH");
  EnvValue classPathBefore = readEnvironment(L"CLASSPATH");

  // The trace service goes in first, from the library's folder: the library then binds to
  // this module, and its switch is on before the library's entry runs.
  TraceService service;
  uint32_t firstRecord = 0;
  std::wstring serviceHere = directoryOf(report.libraryPath) + L"\\" + kTraceServiceName;
  if (options.trace) {
    service = openTraceService(serviceHere);
    firstRecord = traceStart(service);
  } else if (options.check && isFile(serviceHere)) {
    // The check is to see set-ups in which the loader fails too: a folder with ";" splits
    // the search path in which the library's import would be looked for.
    DWORD ignored = ERROR_SUCCESS;
    loadModuleAt(serviceHere, &ignored);
  }
  DWORD loadError = ERROR_SUCCESS;
  HMODULE library = loadModuleAt(report.libraryPath, &loadError);
  if (options.trace) report.trace = traceFinish(service, firstRecord);
  if (library == nullptr) return fail(err, loadFailureText(report.libraryPath, loadError));

  report.path = describeChange("PATH", pathBefore, readEnvironment(L"PATH"));
  report.classPath = describeChange("CLASSPATH", classPathBefore, readEnvironment(L"CLASSPATH"));

  GetLevelInfoFn getLevelInfo = moduleExport<GetLevelInfoFn>(library, "sqleGetLevelInfo");
  if (getLevelInfo == nullptr) {
    return fail(err, "cannot use " + shown(report.libraryPath) + ": no export sqleGetLevelInfo, " +
                         systemErrorText(GetLastError()));
  }
  const int32_t *pMarker = moduleExport<const int32_t *>(library, "sqlzThisIsAQRNLibrary");
  report.markerExported = pMarker != nullptr;
  if (pMarker != nullptr) report.markerValue = *pMarker;

  // Filled with 0xFF first, so that a byte the library leaves unwritten shows in --raw.
  LevelInfo record;
  memset(&record, 0xFF, sizeof record);
  uint32_t result = getLevelInfo(kCallerVersion, &record);
  if (result != 0) {
    char text[64];
    snprintf(text, sizeof text, "sqleGetLevelInfo returned 0x%08X", result);
    return fail(err, shown(report.libraryPath) + ": " + text);
  }
  report.level = decodeLevel(record, result);
  if (options.check) {
    CheckFacts facts = gatherCheckFacts(library, report.path, report.classPath);
    std::vector<Finding> findings = decideFindings(facts);
    if (options.json) {
      printFindingsJson(out, findings);
    } else {
      appendf(out, "Library           %s\n", shown(report.libraryPath).c_str());
      printFindings(out, facts, findings);
    }
    return warningCount(findings) > 0 ? EXIT_WARNINGS : EXIT_REPORTED;
  }
  if (options.copies) report.copies = describeCopies(library);

  if (options.json) {
    printJsonReport(out, report);
  } else {
    printTextReport(out, report);
  }
  return EXIT_REPORTED;
}

}  // namespace

// Wide arguments: a --dll path outside the ANSI code page arrives whole.
int wmain(int argc, wchar_t **argv) {
  // Before anything else can load: qrninfo is run from folders that others may write.
  restrictDllSearch();
  std::string out;
  std::string err;
  int code = run(argc, argv, &out, &err);
  DWORD error = ERROR_SUCCESS;
  // A message that cannot be written leaves nothing else to tell.
  if (!err.empty()) writeStandard(STD_ERROR_HANDLE, err, &error);
  if (!out.empty() && !writeStandard(STD_OUTPUT_HANDLE, out, &error)) {
    writeStandard(STD_ERROR_HANDLE,
                  "qrninfo: cannot write the report: " + systemErrorText(error) + "\n", &error);
    return EXIT_NOT_WRITTEN;
  }
  return code;
}
