// qrninfo: loads the library as a product process would and shows what it says and does.
#include <windows.h>

#include <stdio.h>
#include <string.h>
#include <wchar.h>

#include <vector>

#include "build_info.h"
#include "doctor/doctor.h"
#include "doctor/finding_codes.h"
#include "doctor/findings.h"
#include "doctor/findings_print.h"
#include "doctor/gather.h"
#include "doctor/library_headers.h"
#include "doctor/own_setup.h"
#include "json_document.h"
#include "options.h"
#include "report/copies_report.h"
#include "report/library.h"
#include "report/report.h"
#include "text/output.h"
#include "text/utf8.h"
#include "text/visible_text.h"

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

// A file the loader would refuse is never handed to it (Wine's loader hangs on some): why the
// library is not loaded, and the system's error code behind that in *pError; "" where the
// load may be tried. Its import, the trace library beside it, is the first file the loader
// would take for it, so a refused one there stops the load too.
std::string refusalText(const std::wstring &libraryPath, const std::wstring &serviceHere,
                        DWORD *pError) {
  *pError = ERROR_SUCCESS;
  if (isFolder(libraryPath)) return folderText(libraryPath);
  DWORD ignored = ERROR_SUCCESS;
  ImageFacts image;
  ImageState state = imageStateOf(libraryPath, &ignored, &image);
  std::wstring refused = libraryPath;
  std::string what;
  if (state == IMAGE_LOADABLE) {
    state = imageStateOf(serviceHere, &ignored, &image);
    refused = serviceHere;
    what = "its trace library " + shown(serviceHere) + ", which it imports, is not loadable: ";
  }
  // Where no file can be read, the loader finds none either and says so itself.
  if (state == IMAGE_LOADABLE || state == IMAGE_MISSING || state == IMAGE_UNREADABLE) return "";
  *pError = ERROR_BAD_EXE_FORMAT;
  return "cannot load " + shown(libraryPath) + ": " + what +
         imageWords(state, image.machine, image.defect) +
         "; qrninfo hands no such file to the loader, which would refuse it: " +
         systemErrorText(ERROR_BAD_EXE_FORMAT, fileNameOf(refused));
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

// Where a JSON document was asked for, even on a command line that could not be read.
bool asksForJson(int argc, wchar_t **argv) {
  for (int i = 1; i < argc; ++i) {
    if (wcscmp(argv[i], L"--json") == 0) return true;
  }
  return false;
}

void printVersion(std::string *out) {
  appendf(out, "%s\n", kQrnInfoVersion);
  appendf(out, "commit %s\n", kBuildCommit[0] != '\0' ? kBuildCommit : "(none)");
  appendf(out, "SOURCE_DATE_EPOCH %llu (%s)\n", (unsigned long long)kBuildSourceDateEpoch,
          buildTimeText().c_str());
  appendf(out, "C compiler %s\n", kBuildCCompiler);
  appendf(out, "C++ compiler %s\n", kBuildCxxCompiler);
  appendf(out, "linker %s\n", kBuildLinker);
  appendf(out, "resource compiler %s\n", kBuildResourceCompiler);
}

// A reason to stop: exit code 2, its text (UTF-8) and the system's error code behind it.
int fail(DocumentOutcome *pOutcome, const std::string &text, DWORD error = ERROR_SUCCESS) {
  pOutcome->error = text;
  pOutcome->errorCode = error;
  return EXIT_NO_LIBRARY;
}

// The findings into *pFindings, and as text into *out unless JSON was asked for. Where the
// library could not be loaded, they are those that need no load.
void check(const QrnInfoOptions &options, const LoadOutcome &load, const EnvChange &path,
           const EnvChange &classPath, std::vector<Finding> *pFindings, std::string *out,
           DocumentOutcome *pOutcome) {
  CheckFacts facts = gatherCheckFacts(load, path, classPath, options.all);
  // Without --dll, the library beside qrninfo.exe is a copy's only in the copy's BIN.
  facts.toolOutsideCopy =
      options.dllPath.empty() &&
      CompareStringOrdinal(fileNameOf(ownDirectory()).c_str(), -1, L"BIN", -1, TRUE) != CSTR_EQUAL;
  *pFindings = options.all ? decideFindingsForAll(facts) : decideFindings(facts);
  if (options.json) pOutcome->outsideSearch = outsideSearchJson(facts);
  if (!options.json) {
    // A label of its own width: the path fits an 80-column console where it can.
    appendf(out, "Library %s\n", shown(load.libraryPath).c_str());
    printFindings(out, facts, *pFindings, options.verbose);
  }
}

// Loads the library and learns what was asked of it, into *pReport and, with --check,
// *pFindings (*pChecked set). The text report goes to *out unless JSON was asked for.
int examine(const QrnInfoOptions &options, QrnInfoReport *pReport, std::vector<Finding> *pFindings,
            bool *pChecked, std::string *out, DocumentOutcome *pOutcome) {
  QrnInfoReport &report = *pReport;
  EnvValue pathBefore = readEnvironment(L"PATH");
  EnvValue classPathBefore = readEnvironment(L"CLASSPATH");
  LoadOutcome load;
  load.libraryPath = report.libraryPath;
  // What the check can tell without the library still goes out, with the reason.
  auto checkUnloaded = [&]() {
    if (!options.check) return;
    check(options, load, describeChange("PATH", pathBefore, readEnvironment(L"PATH")),
          describeChange("CLASSPATH", classPathBefore, readEnvironment(L"CLASSPATH")), pFindings,
          out, pOutcome);
    *pChecked = true;
  };

  std::wstring serviceHere = directoryOf(report.libraryPath) + L"\\" + kTraceServiceName;
  DWORD refusalError = ERROR_SUCCESS;
  std::string refusal = refusalText(report.libraryPath, serviceHere, &refusalError);
  if (!refusal.empty()) {
    checkUnloaded();
    return fail(pOutcome, refusal, refusalError);
  }
  // A refused trace library with no library to load beside it is not loaded either.
  DWORD ignored = ERROR_SUCCESS;
  ImageFacts serviceImage;
  ImageState serviceState = imageStateOf(serviceHere, &ignored, &serviceImage);
  bool serviceRefused = serviceState != IMAGE_LOADABLE && serviceState != IMAGE_MISSING &&
                        serviceState != IMAGE_UNREADABLE;

  // The trace service goes in first, from the library's folder: the library then binds to
  // this module, and its switch is on before the library's entry runs.
  TraceService service;
  uint32_t firstRecord = 0;
  if (options.trace) {
    if (serviceRefused) {
      service.unavailable = "cannot load " + shown(serviceHere) + ": " +
                            imageWords(serviceState, serviceImage.machine, serviceImage.defect);
    } else {
      service = openTraceService(serviceHere);
    }
    firstRecord = traceStart(service);
  } else if (options.check && isFile(serviceHere) && !serviceRefused) {
    // The check is to see set-ups in which the loader fails too: a folder with ";" splits
    // the search path in which the library's import would be looked for.
    loadModuleAt(serviceHere, &load.traceError);
  }
  HMODULE library = loadModuleAt(report.libraryPath, &load.error);
  if (options.trace) report.trace = traceFinish(service, firstRecord);
  if (library == nullptr) {
    checkUnloaded();
    return fail(pOutcome, loadFailureText(report.libraryPath, load.error), load.error);
  }
  load.library = library;
  report.loaded = true;
  report.root = installRootOfModule(modulePathOf(library));

  report.path = describeChange("PATH", pathBefore, readEnvironment(L"PATH"));
  report.classPath = describeChange("CLASSPATH", classPathBefore, readEnvironment(L"CLASSPATH"));

  const int32_t *pMarker = moduleExport<const int32_t *>(library, "sqlzThisIsAQRNLibrary");
  report.markerExported = pMarker != nullptr;
  if (pMarker != nullptr) report.markerValue = *pMarker;
  GetLevelInfoFn getLevelInfo = moduleExport<GetLevelInfoFn>(library, "sqleGetLevelInfo");
  if (getLevelInfo == nullptr) {
    DWORD error = GetLastError();
    // Another program's DLL under the library's name: the findings say so, and the rest.
    checkUnloaded();
    return fail(pOutcome,
                "cannot use " + shown(report.libraryPath) + ": no export sqleGetLevelInfo, " +
                    systemErrorText(error),
                error);
  }

  // Filled with 0xFF first, so that a byte the library leaves unwritten shows in --raw.
  LevelInfo record;
  memset(&record, 0xFF, sizeof record);
  uint32_t result = getLevelInfo(kCallerVersion, &record);
  if (result != 0) {
    char text[64];
    snprintf(text, sizeof text, "sqleGetLevelInfo returned 0x%08X", result);
    return fail(pOutcome, shown(report.libraryPath) + ": " + text);
  }
  report.level = decodeLevel(record, result);
  if (options.check) {
    check(options, load, report.path, report.classPath, pFindings, out, pOutcome);
    *pChecked = true;
    return warningCount(*pFindings) > 0 ? EXIT_WARNINGS : EXIT_REPORTED;
  }
  if (options.copies) report.copies = describeCopies(library);
  if (!options.json) printTextReport(out, report);
  return EXIT_REPORTED;
}

// Everything but the writing: the report goes to *out, messages to *err. With --json, *out
// gets one JSON document whatever happens, a failure's text too (which *err also gets).
int run(int argc, wchar_t **argv, std::string *out, std::string *err) {
  QrnInfoOptions options;
  std::string error;
  if (!parseOptions(argc, argv, &options, &error)) {
    *err += "qrninfo: " + error + "\n";
    printUsage(err);
    if (asksForJson(argc, argv)) {
      DocumentOutcome outcome;
      outcome.exitCode = EXIT_USAGE;
      outcome.error = error;
      printJsonDocument(out, QrnInfoReport(), outcome);
    }
    return EXIT_USAGE;
  }
  if (options.help) {
    printHelp(out);
    return EXIT_REPORTED;
  }
  if (options.explain) {
    printExplanation(out, *findingCode(options.explainCode));
    return EXIT_REPORTED;
  }

  QrnInfoReport report;
  report.raw = options.raw;
  report.env = options.env;
  report.libraryPath =
      options.dllPath.empty() ? ownDirectory() + L"\\" + kLibraryName : fullPathOf(options.dllPath);
  // Until the library tells its own path, the root its path gives.
  report.root = installRootOfModule(report.libraryPath);
  DocumentOutcome outcome;
  std::vector<Finding> findings;
  bool checked = false;
  if (options.version) {
    outcome.mode = MODE_VERSION;
    outcome.exitCode = EXIT_REPORTED;
    if (!options.json) printVersion(out);
  } else {
    outcome.mode = options.check ? MODE_CHECK : MODE_REPORT;
    outcome.exitCode = examine(options, &report, &findings, &checked, out, &outcome);
    if (!outcome.error.empty()) *err += "qrninfo: " + outcome.error + "\n";
  }
  if (options.json) {
    if (checked) outcome.findings = &findings;
    printJsonDocument(out, report, outcome);
  }
  return outcome.exitCode;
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
