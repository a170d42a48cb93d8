/*
 * Turns the command line into a QrnInfoOptions and supplies the usage and help texts. parseOptions
 * reads the arguments from left to right, trying the table of plain switches, then --explain, then
 * --dll; the checks after the loop refuse combinations, so the order in which options are typed
 * does not matter to them. The first fault ends the parse with a message, which run() in main.cpp
 * prints above the usage lines. A --dll path is kept as typed, and run() makes it a full one.
 */
#include "options.h"

#include <string.h>
#include <wchar.h>

#include <string>

#include "doctor/finding_codes.h"
#include "text/utf8.h"

// The project's version, from CMake (QRN_VERSION): the one place it is written.
const char kQrnInfoVersion[] = QRN_VERSION;

namespace {

// Ties a spelling to the bool it switches on, so a new plain switch needs a row in kFlags and no
// code in the loop.
struct Flag {
  const wchar_t *name;
  bool QrnInfoOptions::*member;
};

const Flag kFlags[] = {
    {L"--help", &QrnInfoOptions::help},       {L"-h", &QrnInfoOptions::help},
    {L"-?", &QrnInfoOptions::help},           {L"/?", &QrnInfoOptions::help},
    {L"--version", &QrnInfoOptions::version}, {L"--raw", &QrnInfoOptions::raw},
    {L"--env", &QrnInfoOptions::env},         {L"--trace", &QrnInfoOptions::trace},
    {L"--copies", &QrnInfoOptions::copies},   {L"--json", &QrnInfoOptions::json},
    {L"--check", &QrnInfoOptions::check},     {L"--all", &QrnInfoOptions::all},
    {L"--verbose", &QrnInfoOptions::verbose},
};

const wchar_t kExplainOption[] = L"--explain";

const wchar_t kDllOption[] = L"--dll";

// Serves both --dll PATH and --dll=PATH, so that one *pSeen catches a repeat even when the two
// spellings are mixed. On false, a path stored earlier stays as it was.
bool takeDllPath(const wchar_t *value, QrnInfoOptions *pOptions, bool *pSeen, std::string *pError) {
  // Two paths would leave it unclear which library the report is about.
  if (*pSeen) {
    *pError = "--dll given more than once";
    return false;
  }
  // An empty dllPath means the library beside qrninfo.exe, so accepting an empty value would
  // silently report on a different library than the one asked about.
  if (value[0] == L'\0') {
    *pError = "--dll needs a path";
    return false;
  }
  *pSeen = true;
  pOptions->dllPath = value;
  return true;
}

}  // namespace

// Members are only set here, never cleared, so *pOptions must arrive with its defaults. On false
// it may be half filled: a --json after the faulty argument has not been read, and run() searches
// argv for it itself.
bool parseOptions(int argc, wchar_t **argv, QrnInfoOptions *pOptions, std::string *pError) {
  bool dllSeen = false;
  // How many arguments --explain takes up: 1 for --explain=CODE, 2 for --explain CODE. The check
  // after the loop compares it with argc - 1 to see whether anything else was typed.
  int explainArguments = 0;
  for (int i = 1; i < argc; ++i) {
    const wchar_t *arg = argv[i];
    bool known = false;
    for (const Flag &flag : kFlags) {
      if (wcscmp(arg, flag.name) == 0) {
        pOptions->*flag.member = true;
        known = true;
        break;
      }
    }
    if (known) continue;
    // Ten characters with the terminator, less one: 9, the index in arg where the end or an equals
    // sign must stand. --explainer has an "e" there and falls through to the unknown-option
    // message.
    size_t explainLength = sizeof kExplainOption / sizeof kExplainOption[0] - 1;
    if (wcsncmp(arg, kExplainOption, explainLength) == 0 &&
        (arg[explainLength] == L'\0' || arg[explainLength] == L'=')) {
      if (pOptions->explain) {
        *pError = "--explain given more than once";
        return false;
      }
      explainArguments = 1;
      // For --explain=CODE, the text after the equals sign. For a bare --explain it points beyond
      // the terminator and must not be read; the next statement replaces it first.
      const wchar_t *code = arg + explainLength + 1;
      if (arg[explainLength] == L'\0') {
        // "--explain --json" is a forgotten code, not a code named --json.
        code = i + 1 < argc && argv[i + 1][0] != L'-' ? argv[++i] : L"";
        explainArguments = code[0] != L'\0' ? 2 : 1;
      }
      if (code[0] == L'\0') {
        *pError = "--explain needs a finding code (qrninfo --help lists them)";
        return false;
      }
      pOptions->explain = true;
      pOptions->explainCode = utf8FromWide(code);
      continue;
    }
    // In characters: a wide literal's sizeof counts bytes.
    size_t dllLength = sizeof kDllOption / sizeof kDllOption[0] - 1;
    if (wcscmp(arg, kDllOption) == 0) {
      // "--dll --json" is a forgotten path, not a library named --json.
      if (i + 1 >= argc || wcsncmp(argv[i + 1], L"--", 2) == 0) {
        *pError = "--dll needs a path";
        return false;
      }
      // Stepping i past the path keeps the loop from reading it as an argument of its own. A path
      // with one leading dash is accepted; one that begins with two can be given as --dll=PATH.
      if (!takeDllPath(argv[++i], pOptions, &dllSeen, pError)) return false;
      continue;
    }
    if (wcsncmp(arg, kDllOption, dllLength) == 0 && arg[dllLength] == L'=') {
      if (!takeDllPath(arg + dllLength + 1, pOptions, &dllSeen, pError)) return false;
      continue;
    }
    *pError = (arg[0] == L'-' ? "unknown option " : "unexpected argument ") + utf8FromWide(arg);
    return false;
  }
  // The text of a code stands alone: it depends on no library.
  if (pOptions->explain) {
    // --explain=CODE --json gives 2 against 1 and is refused; --explain CODE gives 2 against 2 and
    // passes. Counting also covers --help and --version without naming them.
    if (argc - 1 != explainArguments) {
      *pError = "--explain goes alone";
      return false;
    }
    // run() dereferences findingCode's result for this code without a test of its own, so an
    // unknown code must be stopped here.
    if (findingCode(pOptions->explainCode) == nullptr) {
      *pError = "no finding code " + pOptions->explainCode + " (qrninfo --help lists them)";
      return false;
    }
    return true;
  }
  // The findings are a report of their own; with --json, the document's "findings".
  if (pOptions->check && (pOptions->raw || pOptions->env || pOptions->trace || pOptions->copies)) {
    *pError = "--check goes with --dll and --json only";
    return false;
  }
  // In main.cpp only check() reads all and verbose, so without --check either would be ignored
  // without a word.
  if (pOptions->all && !pOptions->check) {
    *pError = "--all goes with --check only";
    return false;
  }
  if (pOptions->verbose && !pOptions->check) {
    *pError = "--verbose goes with --check only";
    return false;
  }
  // --help and --version are not refused beside other options: run() looks at help first, then
  // explain, then version. The checks above still apply to them, so --help --raw --check is an
  // error.
  return true;
}

void printUsage(std::string *out) {
  out->append(
      "usage: qrninfo [--dll PATH] [--raw] [--env] [--trace] [--copies] [--json]\n"
      "       qrninfo --check [--all] [--dll PATH] [--verbose] [--json]\n"
      "       qrninfo --explain CODE\n"
      "       qrninfo --help | --version [--json]\n");
}

// The library names and exit codes are typed out in this text, so a change to kLibraryName,
// kTraceServiceName or the exit codes in main.cpp must be made here too. The finding codes come
// from printCodesHelp.
void printHelp(std::string *out) {
  printUsage(out);
  out->append(
      "\n"
      "Loads QRNINSTALL_ZUDUVED364.dll into this process and reports what the library says\n"
      "and does at load: its level record, and on request the change it makes to PATH and\n"
      "CLASSPATH, the trace records of its load and the product's registered copies.\n"
      "\n"
      "  --dll PATH  load the library from PATH (also --dll=PATH); without it, the\n"
      "              QRNINSTALL_ZUDUVED364.dll in qrninfo.exe's own folder. The trace\n"
      "              service QRNOSSE_ZUDUVED364.dll is taken from the same folder.\n"
      "              A path that begins \\\\?\\ is taken as it stands.\n"
      "  --raw       add the level record's 152 bytes as a hex dump\n"
      "  --env       show PATH and CLASSPATH before and after the load, one entry per\n"
      "              line; entries that the load added are marked with +, entries it\n"
      "              removed or changed with - (a changed entry shows as - and +)\n"
      "  --trace     switch the trace service on for the load and show its records;\n"
      "              needs the test build of QRNOSSE_ZUDUVED364.dll (with a product\n"
      "              library the report says that tracing is not available)\n"
      "  --copies    list the product's copies registered under HKEY_LOCAL_MACHINE\\\n"
      "              SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES: each one's path, whether it exists\n"
      "              and whether it holds the library's install root (marked * when\n"
      "              it is the copy the library's own lookup finds); reads only\n"
      "  --check     in place of the report: what in this set-up makes the library\n"
      "              misbehave: a line per family of checks with its verdict, then each\n"
      "              finding with a code, its severity (warning or note), the problem,\n"
      "              where it is and the fix, in four lines; one finding for each cause,\n"
      "              naming every folder or entry its fix cures; it looks at PATH\n"
      "              and CLASSPATH before the load (what programs outside BIN get) and\n"
      "              after it, the stored Path of the machine and the user, the install\n"
      "              root, its folders and the registered copies (reads only), deciding\n"
      "              with the library's own containment test, lookup and class-path list;\n"
      "              it still reports what it can where the library cannot be loaded\n"
      "              (exit code 2)\n"
      "  --all       with --check: the library's own set-up and the registrations of\n"
      "              every registered copy too, each copy's folder read, nothing loaded\n"
      "  --verbose   with --check: each finding's reasons, alternatives and caveats too\n"
      "              (the JSON document always has them, as \"details\")\n"
      "  --explain CODE\n"
      "              print what the finding code means, why it matters and how to fix\n"
      "              it, the same text as its section in the documents\n"
      "  --json      print one JSON document (UTF-8) for scripts, in every mode: its\n"
      "              schemaVersion, qrninfo's version and build, the mode and exit code,\n"
      "              the library and its root, the findings' counts by severity; then\n"
      "              the parts the options above ask for, or with --check the findings,\n"
      "              each with its texts (code, severity, problem, subject, fix) and the\n"
      "              same facts apart (path, variable, entry, copy, key, errorCode, ...);\n"
      "              on exit 1 or 2 the error as well (stderr has it too). The sources'\n"
      "              docs/json.md lists every member, and\n"
      "              tools/qrninfo/qrninfo-report.schema.json is its JSON Schema\n"
      "  --help      show this text (also -h, -? and /?)\n"
      "  --version   print qrninfo's version and how it was built: the commit, the time\n"
      "              stamp and the compilers, as BUILD-INFO.txt has them (with --json as\n"
      "              the JSON document)\n"
      "\n");
  printCodesHelp(out);
  out->append(
      "Every fix passes one gate before it is given: none touches a profile, a drive's root\n"
      "or X: alone, Windows' folders, Program Files itself or a folder that holds another\n"
      "copy; none puts a folder that others may write, or a profile's, on the machine's\n"
      "Path; a fix the gate refuses is advice without a command (JSON \"refused\": why).\n"
      "\n"
      "Text goes out in UTF-8, to a console as its characters, so that entries outside\n"
      "the ANSI code page show as the load left them; an unpaired surrogate shows as\n"
      "\\uD800.\n"
      "\n"
      "Exit codes: 0 report printed (with --check: no warning); 1 wrong command line;\n"
      "2 the library could not be loaded or is not a QRN level library; 3 --check found\n"
      "at least one warning; 4 the report could not be written (a full disk, a closed\n"
      "pipe).\n");
}
