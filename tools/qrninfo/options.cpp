#include "options.h"

#include <string.h>
#include <wchar.h>

#include <string>

#include "utf8.h"

// The project's version, from CMake (QRN_VERSION): the one place it is written.
const char kQrnInfoVersion[] = QRN_VERSION;

namespace {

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
};

const wchar_t kDllOption[] = L"--dll";

bool takeDllPath(const wchar_t *value, QrnInfoOptions *pOptions, bool *pSeen, std::string *pError) {
  // Two paths would leave it unclear which library the report is about.
  if (*pSeen) {
    *pError = "--dll given more than once";
    return false;
  }
  if (value[0] == L'\0') {
    *pError = "--dll needs a path";
    return false;
  }
  *pSeen = true;
  pOptions->dllPath = value;
  return true;
}

}  // namespace

bool parseOptions(int argc, wchar_t **argv, QrnInfoOptions *pOptions, std::string *pError) {
  bool dllSeen = false;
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
    // In characters: a wide literal's sizeof counts bytes.
    size_t dllLength = sizeof kDllOption / sizeof kDllOption[0] - 1;
    if (wcscmp(arg, kDllOption) == 0) {
      // "--dll --json" is a forgotten path, not a library named --json.
      if (i + 1 >= argc || wcsncmp(argv[i + 1], L"--", 2) == 0) {
        *pError = "--dll needs a path";
        return false;
      }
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
  // The findings are a report of their own; with --json, the document's "findings".
  if (pOptions->check && (pOptions->raw || pOptions->env || pOptions->trace || pOptions->copies)) {
    *pError = "--check goes with --dll and --json only";
    return false;
  }
  if (pOptions->all && !pOptions->check) {
    *pError = "--all goes with --check only";
    return false;
  }
  return true;
}

void printUsage(std::string *out) {
  out->append(
      "usage: qrninfo [--dll PATH] [--raw] [--env] [--trace] [--copies] [--json]\n"
      "       qrninfo --check [--all] [--dll PATH] [--json]\n"
      "       qrninfo --help | --version [--json]\n");
}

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
      "              misbehave, each finding with a code, its severity (warning or\n"
      "              note), the entry or folder concerned and the fix; it looks at PATH\n"
      "              and CLASSPATH before the load (what programs outside BIN get) and\n"
      "              after it, the stored Path of the machine and the user, the install\n"
      "              root, its folders and the registered copies (reads only), deciding\n"
      "              with the library's own containment test, lookup and class-path list;\n"
      "              it still reports what it can where the library cannot be loaded\n"
      "              (exit code 2)\n"
      "  --all       with --check: the library's own set-up and the registrations of\n"
      "              every registered copy too, each copy's folder read, nothing loaded\n"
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
      "\n"
      "What --check finds (w: warning, n: note):\n"
      "  QRNINFO_OUTSIDE_COPY       w  qrninfo.exe runs outside every copy's BIN: no copy here\n"
      "  LIBRARY_NOT_LOADABLE       w  the library is missing (renamed?) or not a 64-bit DLL\n"
      "  TRACE_LIBRARY_NOT_LOADABLE w  its trace library is missing or not loadable\n"
      "  MODULE_PATH_UNREADABLE     w  the library cannot read its own path: it set up nothing\n"
      "  COPY_AT_DRIVE_ROOT         w  the copy lies at a drive root (C:\\BIN)\n"
      "  ROOT_PREFIX_AS_TEXT        w  PATH begins with the root as text: nothing added\n"
      "  LOAD_ADDED_NOTHING         w  PATH begins with this copy's BIN: no FUNCTION, no archives\n"
      "  SYSTEM_FOLDER_COPY         w  a product DLL in a system folder, ahead of every copy\n"
      "  OTHER_COPY_FIRST           w  outside BIN, another copy's library is found first\n"
      "  MIXED_COPIES               w  outside BIN, the two DLLs come from two copies\n"
      "  PATH_AT_LIMIT              w  no room in PATH for this copy or one more copy\n"
      "                             n  (under 600 characters left, but one more fits)\n"
      "  CLASSPATH_OTHER_COPY       w  CLASSPATH names another copy's archives first\n"
      "  CLASSPATH_AT_LIMIT         w  CLASSPATH cannot take the product's Java entries\n"
      "  ROOT_UNSAFE_IN_LIST        w  the root holds \";\"\n"
      "  ROOT_NOT_REGISTERED        w  no registered copy holds the install root\n"
      "  ROOT_IN_SEVERAL_COPIES     w  this copy's folder is registered more than once\n"
      "  REGISTRATION_HOLDS_OTHERS  w  a registration of C:\\ or a parent takes other copies\n"
      "  REGISTRATION_MOVED         w  this copy looks moved out of a registered folder\n"
      "  LOOKUP_STOPS_EARLY         w  an unreadable registration stops the lookup\n"
      "  REGISTRATION_NOT_READ      w  a copy registered in the 32-bit view or under HKCU\n"
      "  COPY_NAME_OUTSIDE_CODE_PAGE w a registration's name that the lookup lists as \"?\"\n"
      "  COPY_NAME_NO_PROFILES      w  a copy name of 128 characters: no profile keys\n"
      "  REGISTRATION_MISSPELT      w  a value names a folder in another spelling (quotes, /)\n"
      "                             n  (a trailing dot or space, an 8.3 name: the lookup holds)\n"
      "  SEARCH_PATH_WRITABLE       w  others may write in a folder the load puts on PATH or\n"
      "                                CLASSPATH (or create it, where it is missing)\n"
      "  REGISTERED_PATH_MISSING    n  a registered copy's folder does not exist\n"
      "  REGISTRATIONS_CHANGING     n  registrations changed during every read of them\n"
      "  JAVA_ARCHIVES_MISSING      n  the root's java folder holds no product archive\n"
      "  FUNCTION_MISSING           n  the FUNCTION folder is on PATH but missing\n"
      "                             w  (where others may create it)\n"
      "  REPEATED_ENTRY             n  PATH or CLASSPATH holds an entry twice\n"
      "  (CLASSPATH_EMPTY_FIRST is retired: it is no longer given)\n"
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
