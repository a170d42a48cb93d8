// qrninfo: loads the library as a product process would and shows what it says and does.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "json_output.h"
#include "library.h"
#include "options.h"
#include "report.h"

namespace {

enum : int {
  EXIT_REPORTED = 0,
  EXIT_USAGE = 1,
  EXIT_NO_LIBRARY = 2,
};

// A caller of this release: at or above every version the record distinguishes.
const uint64_t kCallerVersion = 0x09070000;

bool fileExists(const std::string &path) {
  return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The system says only "module not found" when the library is there but what it imports
// is not; name the likely culprit.
std::string loadFailureText(const std::string &libraryPath, DWORD error) {
  std::string text = "cannot load " + libraryPath + ": " + systemErrorText(error);
  std::string serviceHere = directoryOf(libraryPath) + "\\" + kTraceServiceName;
  if (error == ERROR_MOD_NOT_FOUND && fileExists(libraryPath) && !fileExists(serviceHere)) {
    text += "; " + serviceHere + " is missing";
  }
  return text;
}

void printTextReport(FILE *out, const QrnInfoReport &report) {
  fprintf(out, "Library           %s\n", report.libraryPath.c_str());
  if (report.markerExported) {
    fprintf(out, "Marker            sqlzThisIsAQRNLibrary exported, reads %ld\n",
            (long)report.markerValue);
  } else {
    fprintf(out, "Marker            sqlzThisIsAQRNLibrary not exported\n");
  }
  fprintf(out, "\n");
  printLevel(out, report.level, report.raw);
  if (report.env) {
    fprintf(out, "\n");
    printEnvChange(out, report.path);
    fprintf(out, "\n");
    printEnvChange(out, report.classPath);
  }
  if (report.copies.requested) {
    fprintf(out, "\n");
    printCopies(out, report.copies);
  }
  if (report.trace.requested) {
    fprintf(out, "\n");
    printTrace(out, report.trace);
  }
}

int fail(const std::string &text) {
  fprintf(stderr, "qrninfo: %s\n", text.c_str());
  return EXIT_NO_LIBRARY;
}

}  // namespace

int main(int argc, char **argv) {
  QrnInfoOptions options;
  std::string error;
  if (!parseOptions(argc, argv, &options, &error)) {
    fprintf(stderr, "qrninfo: %s\n", error.c_str());
    printUsage(stderr);
    return EXIT_USAGE;
  }
  if (options.help) {
    printHelp(stdout);
    return EXIT_REPORTED;
  }
  if (options.version) {
    printf("%s\n", kQrnInfoVersion);
    return EXIT_REPORTED;
  }

  QrnInfoReport report;
  report.raw = options.raw;
  report.env = options.env;
  report.libraryPath =
      options.dllPath.empty() ? ownDirectory() + "\\" + kLibraryName : fullPathOf(options.dllPath);

  EnvValue pathBefore = readEnvironment("PATH");
  EnvValue classPathBefore = readEnvironment("CLASSPATH");

  // The trace service goes in first, from the library's folder: the library then binds to
  // this module, and its switch is on before the library's entry runs.
  TraceService service;
  uint32_t firstRecord = 0;
  if (options.trace) {
    service = openTraceService(directoryOf(report.libraryPath) + "\\" + kTraceServiceName);
    firstRecord = traceStart(service);
  }
  DWORD loadError = ERROR_SUCCESS;
  HMODULE library = loadModuleAt(report.libraryPath, &loadError);
  if (options.trace) report.trace = traceFinish(service, firstRecord);
  if (library == nullptr) return fail(loadFailureText(report.libraryPath, loadError));

  report.path = describeChange("PATH", pathBefore, readEnvironment("PATH"));
  report.classPath = describeChange("CLASSPATH", classPathBefore, readEnvironment("CLASSPATH"));

  GetLevelInfoFn getLevelInfo = moduleExport<GetLevelInfoFn>(library, "sqleGetLevelInfo");
  if (getLevelInfo == nullptr) {
    return fail("cannot use " + report.libraryPath + ": no export sqleGetLevelInfo, " +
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
    return fail(report.libraryPath + ": " + text);
  }
  report.level = decodeLevel(record, result);
  if (options.copies) report.copies = describeCopies(library);

  if (options.json) {
    printJsonReport(stdout, report);
  } else {
    printTextReport(stdout, report);
  }
  fflush(stdout);
  return EXIT_REPORTED;
}
