#!/usr/bin/env python3
"""qrninfo.exe run under Wine in install trees laid out on the prefix's C: drive.

One scenario per call (CTest runs each as its own test). The first, install-tree, runs
`cmake --install` into a tree that the other scenarios copy.
"""
import copy
import datetime
import fcntl
import itertools
import json
import os
import pty
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import time
import unicodedata

# Debian's python3-jsonschema: the tests run with /usr/bin/python3, which it serves.
import jsonschema

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from checks import Checks, arguments, loader_failed, project_version

HERE = os.path.dirname(os.path.abspath(__file__))
# The JSON document's schema, as docs/json.md documents it.
SCHEMA_FILE = os.path.join(HERE, "..", "..", "..", "tools", "qrninfo", "qrninfo-report.schema.json")
with open(SCHEMA_FILE, encoding="utf-8") as schema_file:
    SCHEMA = json.load(schema_file)
jsonschema.Draft7Validator.check_schema(SCHEMA)
VALIDATOR = jsonschema.Draft7Validator(SCHEMA)

LIBRARY = "QRNINSTALL_ZUDUVED364.dll"
SERVICE = "QRNOSSE_ZUDUVED364.dll"
TOOL = "qrninfo.exe"

LEVEL = {
    "levelText": "QRN v9.7.400.501",
    "levelCode": "08050107",
    "buildId": "s110330",
    "ipText": "IP23238",
    "buildDate": "2011-03-30",
    "number": 4,
}

# The record as the level export fills it, field by field.
def padded(text, size):
    return text.encode("ascii").ljust(size, b"\0")


LEVEL_RECORD = (struct.pack("<Q", 64) + padded("08050107", 10) + b"\0" * 2 +
                padded("QRN v9.7.400.501", 32) + padded("s110330", 32) + padded("IP23238", 32) +
                b"\0" * 4 + struct.pack("<Q", 4) + padded("4", 4) + b"\0" * 4 +
                struct.pack("<Q", 20110330) + b"\0" * 8)
assert len(LEVEL_RECORD) == 152

# What the sample trees hold beside BIN, and the class-path list that follows from it: the
# candidates in their fixed order, "bin" found through BIN (the file system ignores case).
ARCHIVES = ["java\\qrnjcc.jar", "tools\\qrnXTrigger.jar", "java\\common.jar"]


def class_path_list(root):
    return [".", root + "\\java\\qrnjcc.jar", root + "\\bin", root + "\\tools\\qrnXTrigger.jar",
            root + "\\java\\common.jar"]


class Wine:
    def __init__(self, args):
        self.args = args
        self.prefix = os.environ["QRN_WINEPREFIX"]
        self.drive_c = os.path.join(self.prefix, "drive_c")

    def tree(self, name):
        """(unix path, windows path) of the folder C:\\qrn-tests\\qrninfo-<name>."""
        return (os.path.join(self.drive_c, "qrn-tests", "qrninfo-" + name),
                "C:\\qrn-tests\\qrninfo-" + name)

    def environment(self, classpath=None, winepath=None):
        env = dict(os.environ)
        for name in ("CLASSPATH", "QRN_TRACE_FILE", "WINEPATH"):
            env.pop(name, None)
        if classpath is not None:
            env["CLASSPATH"] = classpath
        # Wine puts WINEPATH in front of the PATH it gives a program.
        if winepath is not None:
            env["WINEPATH"] = winepath
        env["LANG"] = "C.UTF-8"
        env["QRN_WINEPREFIX"] = self.prefix
        return env

    def run(self, exe, args, classpath=None, cwd=None, winepath=None, stdout=None,
            repeatable=True):
        """Exit code, stdout and stderr of a program; stdout goes to the file descriptor
        `stdout` instead when one is given. A run that may not be made twice (a fix that
        changes the machine) is not repeatable: it is never made again once it may have run."""
        # On a heavily loaded machine a Wine start now and then ends with 1 before the program
        # runs, writing nothing (2 in 20 runs of these tests at the preset's parallelism, one
        # of them a reg add), or, more rarely, saying that it could not start the program. No
        # program run here ends so (qrninfo's exit 1 always comes with its usage on stderr),
        # so such a run is made again after a pause, which lets the start's trouble pass,
        # and said so. So is one where Wine's own process failed as it ended (loader_failed,
        # once in a whole run of the tests), which no program here does either, where the run
        # is repeatable: the program may have run in full before it.
        for attempt in range(5):
            result = self.run_once(exe, args, classpath, cwd, winepath, stdout)
            rc, out, err = result
            not_started = rc == 1 and not err and (
                not out or out.startswith("Application could not be started"))
            if not (not_started or (repeatable and loader_failed(rc, err))) or \
                    stdout is not None:
                break
            print("note: %s %r ended %d before it ran or as it ended (%r); running it again" %
                  (exe, list(args), rc, (out or err)[:80]), file=sys.stderr)
            time.sleep(0.5 * (attempt + 1))
        return result

    def run_once(self, exe, args, classpath, cwd, winepath, stdout):
        # Files, not pipes: a wine server that the program starts inherits its handles and
        # would hold a pipe open for seconds after the program has ended.
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            done = subprocess.run([self.args.wine_run, exe] + list(args),
                                  env=self.environment(classpath, winepath), cwd=cwd,
                                  stdout=out if stdout is None else stdout, stderr=err,
                                  timeout=180)
            out.seek(0)
            err.seek(0)
            # qrninfo ends its lines with CR LF, as Windows programs do.
            return (done.returncode, out.read().decode("utf-8").replace("\r\n", "\n"),
                    err.read().decode("utf-8", "replace").replace("\r\n", "\n"))

    def run_in_console(self, exe, args, classpath=None):
        """Runs with a terminal for its standard handles, which Wine makes a console; returns
        the exit code and what the terminal showed, its control sequences taken out."""
        master, slave = pty.openpty()
        # Wide enough that no report line wraps.
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 50, 400, 0, 0))
        process = subprocess.Popen([self.args.wine_run, exe] + list(args),
                                   env=self.environment(classpath), stdin=slave, stdout=slave,
                                   stderr=slave)
        os.close(slave)
        shown = b""
        while True:
            try:
                data = os.read(master, 65536)
            except OSError:  # the terminal closed with the program
                break
            if not data:
                break
            shown += data
        os.close(master)
        rc = process.wait(timeout=180)
        shown = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", shown).decode("utf-8")
        return rc, shown.replace("\r", "")


def fresh(path):
    shutil.rmtree(path, ignore_errors=True)
    os.makedirs(os.path.dirname(path), exist_ok=True)


def sample_tree(wine, name, archives=ARCHIVES):
    """A copy of the installed tree with a java folder and some archives."""
    unix, win = wine.tree(name)
    fresh(unix)
    shutil.copytree(wine.tree("installed")[0], unix)
    os.makedirs(os.path.join(unix, "java"), exist_ok=True)
    for archive in archives:
        path = os.path.join(unix, *archive.split("\\"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(b"PK\x05\x06" + b"\0" * 18)
    return unix, win


def build_info(wine):
    """What BUILD-INFO.txt of the build says: the version of its first line, and each line's
    value by its label."""
    with open(os.path.join(wine.args.build_dir, "BUILD-INFO.txt"), encoding="utf-8") as f:
        lines = f.read().split("\n")
    info = {"version": lines[0].rsplit(" ", 1)[-1]}
    for label in ("commit", "SOURCE_DATE_EPOCH", "C compiler", "C++ compiler", "linker",
                  "resource compiler"):
        for line in lines[1:]:
            if line.startswith(label + " "):
                info[label] = line[len(label) + 1:]
                break
    return info


def tool_in(win):
    return win + "\\BIN\\" + TOOL


def schema_errors(doc):
    """Where a document departs from the schema, one text per departure; [] when it keeps it."""
    return ["%s: %s" % ("/".join(str(p) for p in error.absolute_path) or "(document)",
                        error.message)
            for error in sorted(VALIDATOR.iter_errors(doc), key=lambda e: list(e.absolute_path))]


def load_json(c, out, what):
    """The JSON document qrninfo wrote, checked against the schema: every document that a
    scenario reads is."""
    try:
        doc = json.loads(out)
    except ValueError as error:
        c.ok(False, "%s: not JSON (%s):\n%s" % (what, error, out))
        return None
    errors = schema_errors(doc)
    c.ok(not errors, "%s: keeps the schema:\n  %s" % (what, "\n  ".join(errors)))
    return doc


def first_line_message(err):
    """The message of a failure's first stderr line, without "qrninfo: "."""
    line = err.split("\n")[0]
    return line[len("qrninfo: "):] if line.startswith("qrninfo: ") else None


def sections(text):
    """The text report's sections by their titles, the lines that do not start indented."""
    found = {}
    lines = None
    for line in text.split("\n"):
        if line and not line.startswith(" "):
            lines = found.setdefault(line, [])
        elif line and lines is not None:
            lines.append(line)
    return found


def section(found, title_start):
    for title, lines in found.items():
        if title.startswith(title_start):
            return title, lines
    return None, []


def entries_of(lines):
    """(entry, added) per entry line of an environment section of the text report; entries
    marked removed are no entries of the value."""
    return [(line[4:], line[2] == "+") for line in lines
            if line.startswith("  ") and line[2] != "-"]


def marks_of(lines):
    """(mark, entry) per line of an environment section: "+", "-" or " "."""
    return [(line[2], line[4:]) for line in lines if line.startswith("  ") and line[3] == " "]


def level_of(lines):
    values = {}
    for line in lines:
        match = re.match(r"^  (\S.*?)  +(\S.*)$", line)
        if match:
            values[match.group(1)] = match.group(2)
    return values


def hex_dump_bytes(lines):
    """The bytes of the --raw dump: after indent and offset, 16 columns of hex."""
    data = b""
    for line in lines:
        if re.match(r"^    [0-9A-F]{4} ", line):
            data += bytes.fromhex("".join(line[9:59].split()))
    return data


def trace_summary(records):
    out = []
    for r in records:
        line = "%s %s" % (r["routine"], r["kind"])
        if r["kind"] == "point":
            line += " %d" % r["point"]
        if r["kind"] == "exit":
            line += " %d" % r["exitValue"]
        out.append(line)
    return out


# --- scenarios -------------------------------------------------------------------------


def install_tree(wine, c):
    unix, _ = wine.tree("installed")
    fresh(unix)
    done = subprocess.run([wine.args.cmake, "--install", wine.args.build_dir, "--prefix", unix],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if not c.ok(done.returncode == 0, "cmake --install: " + done.stdout.decode()):
        return
    c.equal(sorted(os.listdir(os.path.join(unix, "BIN"))), sorted([LIBRARY, SERVICE, TOOL]),
            "BIN")
    # A whole install, as the package lays it out: the FUNCTION folder the load puts on PATH
    # is there, and empty.
    function = os.path.join(unix, "FUNCTION")
    c.ok(os.path.isdir(function) and os.listdir(function) == [], "FUNCTION: an empty folder")
    header = os.path.join(unix, "include", "qrninstall.h")
    source = os.path.join(os.path.dirname(__file__), "..", "..", "..", "include", "qrninstall.h")
    c.ok(os.path.isfile(header) and open(header, "rb").read() == open(source, "rb").read(),
         "include/qrninstall.h is the exported header")
    libs = os.listdir(os.path.join(unix, "lib")) if os.path.isdir(os.path.join(unix, "lib")) else []
    c.ok(any("QRNINSTALL_ZUDUVED364" in name and name.endswith(".a") for name in libs),
         "lib/ holds the import library, has %r" % libs)


def text_report(wine, c):
    unix, root = sample_tree(wine, "text")
    rc, out, err = wine.run(tool_in(root), ["--env"])
    if not c.equal(rc, 0, "exit code (stderr %r)" % err):
        return
    found = sections(out)
    _, level = section(found, "Level")
    values = level_of(level)
    c.equal(values.get("level text"), LEVEL["levelText"], "level text")
    c.equal(values.get("level code"), LEVEL["levelCode"], "level code")
    c.equal(values.get("build identifier"), LEVEL["buildId"], "build identifier")
    c.equal(values.get("IP text"), LEVEL["ipText"], "IP text")
    c.equal(values.get("build date"), LEVEL["buildDate"], "build date")
    c.equal(values.get("number"), "4", "number")

    _, path_before = section(found, "PATH before")
    _, path_after = section(found, "PATH after")
    before = [e for e, _ in entries_of(path_before)]
    after = entries_of(path_after)
    c.equal(after, [(root + "\\BIN", True), (root + "\\FUNCTION", True)] +
            [(e, False) for e in before], "PATH after the load")
    c.ok(len(before) > 0, "Wine's PATH is listed before the load")

    _, cp_before = section(found, "CLASSPATH before")
    _, cp_after = section(found, "CLASSPATH after")
    c.equal(cp_before, ["    (not set)"], "CLASSPATH before the load")
    c.equal(entries_of(cp_after), [(e, True) for e in class_path_list(root)],
            "CLASSPATH after the load")


def json_report(wine, c):
    unix, root = sample_tree(wine, "json")
    rc, out, err = wine.run(tool_in(root), ["--json", "--env", "--trace", "--raw"])
    if not c.equal(rc, 0, "exit code (stderr %r)" % err):
        return
    doc = load_json(c, out, "--json")
    if doc is None:
        return
    library = root + "\\BIN\\" + LIBRARY
    c.equal(doc["version"], project_version(wine.args.build_dir), "version: the project's")
    c.equal((doc["mode"], doc["exitCode"], doc["error"], doc["counts"]), ("report", 0, None, None),
            "a report that ran, without findings")
    c.equal(doc["library"], {"path": library, "root": root, "loaded": True, "marker": True,
                             "markerValue": 0}, "the library, its root and its marker")
    for key, value in LEVEL.items():
        c.equal(doc["level"][key], value, "level " + key)
    c.equal(bytes.fromhex(doc["level"]["raw"]), LEVEL_RECORD, "the record's 152 bytes")

    path = doc["environment"]["PATH"]
    c.equal(path["after"], root + "\\BIN;" + root + "\\FUNCTION;" + path["before"], "PATH text")
    c.equal(path["added"], [root + "\\BIN", root + "\\FUNCTION"], "PATH added")
    cp = doc["environment"]["CLASSPATH"]
    c.equal(cp["before"], None, "CLASSPATH before (not set)")
    c.equal(cp["after"], ";".join(class_path_list(root)) + ";", "CLASSPATH text")
    c.equal(cp["added"], class_path_list(root), "CLASSPATH added")

    trace = doc["trace"]
    c.equal(trace["available"], True, "trace available with the stand-in")
    records = trace["records"]
    c.equal(trace_summary(records), [
        "DllMain entry", "DllMain point 60", "DllMain point 80", "DllMain exit 1",
        "sqloAddThisToPATH entry", "sqloGetClassPathEntries entry",
        "sqloGetClassPathEntries exit 0", "sqloAddThisToPATH point 120",
        "sqloAddThisToPATH exit 1"], "the records of the load")
    if len(records) == 9:
        c.equal(records[1]["data"][0].get("text"), library, "point 60: the module path")
        c.equal(records[1]["data"][0]["size"], 261, "point 60: the whole buffer")
        c.equal(records[2]["data"][0].get("text"), root, "point 80: the install root")
        c.equal(records[7]["data"][0].get("value"), 203, "point 120: CLASSPATH not set")
        c.equal(records[6]["exitText"], "0x00000000 RC_OK", "a result code by its name")
        c.equal(len({r["threadId"] for r in records}), 1, "one thread does the load")

    # A relative --dll is taken from the current folder, not from qrninfo's own.
    other_unix, other = sample_tree(wine, "json-other", archives=[])
    rc, out, err = wine.run(tool_in(root), ["--json", "--env", "--dll", "BIN\\" + LIBRARY],
                            cwd=other_unix)
    doc = load_json(c, out, "relative --dll") if c.equal(rc, 0, "relative --dll: %r" % err) else None
    if doc is not None:
        c.equal(doc["library"]["path"], other + "\\BIN\\" + LIBRARY, "relative --dll path")
        c.equal(doc["environment"]["PATH"]["added"], [other + "\\BIN", other + "\\FUNCTION"],
                "the library of the current folder did the load")


def json_matches_text(wine, c):
    """The JSON document and the text report tell the same facts."""
    unix, root = sample_tree(wine, "same")
    options = ["--env", "--trace", "--raw"]
    rc_text, text, _ = wine.run(tool_in(root), options)
    rc_json, out, _ = wine.run(tool_in(root), options + ["--json"])
    c.equal((rc_text, rc_json), (0, 0), "exit codes")
    doc = load_json(c, out, "--json")
    if doc is None:
        return
    found = sections(text)
    _, level = section(found, "Level")
    values = level_of(level)
    for label, key in [("level text", "levelText"), ("level code", "levelCode"),
                       ("build identifier", "buildId"), ("IP text", "ipText"),
                       ("build date", "buildDate")]:
        c.equal(values.get(label), doc["level"][key], label)
    c.equal(values.get("number"), str(doc["level"]["number"]), "number")
    c.equal(hex_dump_bytes(level), bytes.fromhex(doc["level"]["raw"]), "hex dump")
    for name in ("PATH", "CLASSPATH"):
        _, lines = section(found, name + " after")
        c.equal(entries_of(lines),
                [(e["entry"], e["added"]) for e in doc["environment"][name]["afterEntries"]],
                name + " entries")
    _, trace_lines = section(found, "Trace of the load")
    c.equal(len(trace_lines), len(doc["trace"]["records"]), "trace records")
    for line, record in zip(trace_lines, doc["trace"]["records"]):
        c.ok(line.startswith("  %s %s" % (record["routine"], record["kind"])),
             "trace line %r for %r" % (line, record))
        for datum in record.get("data", []):
            if "text" in datum:
                c.ok('"%s"' % datum["text"] in line, "text %r in %r" % (datum["text"], line))
        if record["kind"] == "exit":
            c.ok(line.endswith(record["exitText"]), "exit value in %r" % line)


def json_escapes(wine, c):
    unix, root = sample_tree(wine, "escapes")
    # Quotes, backslashes, a tab, a control character and a letter outside ASCII.
    old = 'C:\\q"uote.jar;tab\there;\x01;caf\u00e9.jar'
    rc, out, err = wine.run(tool_in(root), ["--json", "--env"], classpath=old)
    if not c.equal(rc, 0, "exit code (stderr %r)" % err):
        return
    doc = load_json(c, out, "--json")
    if doc is None:
        return
    cp = doc["environment"]["CLASSPATH"]
    c.equal(cp["before"], old, "CLASSPATH before, read back exactly")
    c.equal(cp["after"], ";".join(class_path_list(root)) + ";" + old, "CLASSPATH after")
    c.equal(cp["beforeEntries"], old.split(";"), "the old entries")


def json_schema(wine, c):
    """Every mode writes one document that keeps the schema, all with the same head; and the
    schema is no formality: it refuses documents that depart from it in one respect each."""
    unix, root = sample_tree(wine, "schema")
    shutil.rmtree(os.path.join(unix, "java"))  # a finding that --check always makes
    alone_unix, alone = wine.tree("schema-alone")  # qrninfo without the library: exit 2
    fresh(alone_unix)
    os.makedirs(os.path.join(alone_unix, "BIN"))
    shutil.copy(os.path.join(wine.tree("installed")[0], "BIN", TOOL),
                os.path.join(alone_unix, "BIN"))
    library = root + "\\BIN\\" + LIBRARY
    runs = [  # what, qrninfo, arguments, exit codes, mode
        ("report", tool_in(root), ["--json"], (0,), "report"),
        ("report, every part", tool_in(root), ["--env", "--trace", "--raw", "--copies", "--json"],
         (0,), "report"),
        ("--copies", tool_in(root), ["--copies", "--json"], (0,), "report"),
        ("--check", tool_in(root), ["--check", "--json"], (0, 3), "check"),
        ("--check --dll", tool_in(alone), ["--check", "--dll", library, "--json"], (0, 3), "check"),
        ("--version", tool_in(root), ["--version", "--json"], (0,), "version"),
        ("--version --dll", tool_in(root), ["--json", "--version", "--dll", library], (0,),
         "version"),
        ("a wrong command line", tool_in(root), ["--json", "--bogus"], (1,), None),
        ("no library", tool_in(alone), ["--json", "--env"], (2,), "report"),
        ("no library, --check", tool_in(alone), ["--check", "--json"], (2,), "check"),
    ]
    heads = set()
    docs = {}
    for what, exe, args, codes, mode in runs:
        rc, out, err = wine.run(exe, args)
        doc = load_json(c, out, what)
        if doc is None:
            continue
        c.ok(rc in codes and doc["exitCode"] == rc,
             "%s: exit code %r, the document's %r (%r)" % (what, rc, doc["exitCode"], err))
        c.equal(doc["mode"], mode, what + ": mode")
        heads.add(json.dumps({k: doc[k] for k in ("schemaVersion", "tool", "version", "build")},
                             sort_keys=True))
        docs[what] = doc
    c.equal(len(heads), 1, "every mode: the same schemaVersion, tool, version and build")
    if "--check" in docs:
        c.ok(any(f["code"] == "JAVA_ARCHIVES_MISSING" for f in docs["--check"]["findings"]),
             "--check: the finding the tree was made for")

    def finding(d):
        return d["findings"][0]

    departures = [  # the document, what departs, the change
        ("report", "no schemaVersion", lambda d: d.pop("schemaVersion")),
        ("report", "another schemaVersion", lambda d: d.update(schemaVersion=3)),
        ("report", "a member the schema does not list", lambda d: d.update(extra=1)),
        ("report", "findings in a report", lambda d: d.update(findings=[])),
        ("report", "the search outside BIN in a report", lambda d: d.update(outsideSearch=[])),
        ("report", "counts in a report", lambda d: d.update(counts={"warning": 0, "note": 0})),
        ("report", "an error at exit code 0", lambda d: d.update(
            error={"kind": "library", "message": "x"})),
        ("report", "no level", lambda d: d.pop("level")),
        ("report", "a level field missing", lambda d: d["level"].pop("buildId")),
        ("report, every part", "a trace record of no known kind",
         lambda d: d["trace"]["records"][0].update(kind="other")),
        ("report, every part", "an entry of PATH that is not text",
         lambda d: d["environment"]["PATH"]["added"].append(7)),
        ("--copies", "a registered copy with its name only",
         lambda d: d["copies"]["registered"].append({"name": "x"})),
        ("--check", "no counts", lambda d: d.update(counts=None)),
        ("--check", "no findings", lambda d: d.pop("findings")),
        ("--check", "a severity of no known kind", lambda d: finding(d).update(severity="error")),
        ("--check", "a finding's field the schema does not list",
         lambda d: finding(d).update(folder="C:\\x")),
        ("--check", "a problem over two lines", lambda d: finding(d).update(problem="a\nb")),
        ("--check", "an entry without its variable", lambda d: d["findings"].append(
            {"code": "X", "severity": "note", "problem": "p", "subject": "s", "fix": "f",
             "entry": 1})),
        ("--check", "entry 0", lambda d: finding(d).update(entry=0)),
        ("--version", "a marker of a library not loaded",
         lambda d: d["library"].update(marker=True)),
        ("--version", "no build commit", lambda d: d["build"].pop("commit")),
        ("a wrong command line", "no error", lambda d: d.update(error=None)),
        ("a wrong command line", "a library", lambda d: d.update(
            library=docs["report"]["library"])),
        ("no library", "the error without its message", lambda d: d["error"].pop("message")),
        ("no library", "the report's level after all", lambda d: d.update(
            level=docs["report"]["level"])),
    ]
    for name, what, change in departures:
        if name not in docs:
            continue
        changed = copy.deepcopy(docs[name])
        change(changed)
        c.ok(schema_errors(changed), "the schema refuses %s: %s" % (name, what))


def classpath_already(wine, c):
    """CLASSPATH that already begins with the list stays as it is; PATH still changes."""
    unix, root = sample_tree(wine, "already")
    old = ";".join(class_path_list(root)) + ";C:\\other\\x.jar"
    rc, out, err = wine.run(tool_in(root), ["--json", "--env"], classpath=old)
    doc = load_json(c, out, "--json") if c.equal(rc, 0, "exit code (stderr %r)" % err) else None
    if doc is not None:
        cp = doc["environment"]["CLASSPATH"]
        c.equal((cp["before"], cp["after"], cp["added"]), (old, old, []), "CLASSPATH unchanged")
        c.equal(doc["environment"]["PATH"]["added"], [root + "\\BIN", root + "\\FUNCTION"],
                "PATH added")
    rc, out, _ = wine.run(tool_in(root), ["--env"], classpath=old)
    title, lines = section(sections(out), "CLASSPATH after")
    c.ok(title is not None and "unchanged" in title, "the text says unchanged: %r" % title)
    c.equal([added for _, added in entries_of(lines)], [False] * 6, "no entry marked added")


def no_trace_exports(wine, c):
    """With a product trace library the report goes on without the trace."""
    unix, root = sample_tree(wine, "product-oss")
    shutil.copyfile(wine.args.product_oss, os.path.join(unix, "BIN", SERVICE))
    rc, out, err = wine.run(tool_in(root), ["--trace"])
    c.equal(rc, 0, "exit code (stderr %r)" % err)
    c.ok("tracing is not available" in out, "the report says so:\n" + out)
    c.equal(level_of(section(sections(out), "Level")[1]).get("level text"), LEVEL["levelText"],
            "the level is still shown")
    rc, out, err = wine.run(tool_in(root), ["--trace", "--json", "--env"])
    doc = load_json(c, out, "--json") if c.equal(rc, 0, "exit code (stderr %r)" % err) else None
    if doc is not None:
        c.equal(doc["trace"]["available"], False, "trace.available")
        c.ok(root + "\\BIN\\" + SERVICE in doc["trace"]["reason"], "the reason names the library")
        c.equal(doc["environment"]["PATH"]["added"], [root + "\\BIN", root + "\\FUNCTION"],
                "the load still happened")


def no_library(wine, c):
    """A library that cannot be found or loaded: one line naming the path, exit code 2."""
    unix, root = wine.tree("missing")
    fresh(unix)
    installed = os.path.join(wine.tree("installed")[0], "BIN")
    os.makedirs(os.path.join(unix, "alone", "BIN"))
    shutil.copy(os.path.join(installed, TOOL), os.path.join(unix, "alone", "BIN"))
    os.makedirs(os.path.join(unix, "no-service", "BIN"))
    for name in (TOOL, LIBRARY):
        shutil.copy(os.path.join(installed, name), os.path.join(unix, "no-service", "BIN"))
    os.makedirs(os.path.join(unix, "not-a-dll"))
    with open(os.path.join(unix, "not-a-dll", LIBRARY), "w") as f:
        f.write("not a module\n")

    tool = root + "\\alone\\BIN\\" + TOOL
    cases = [
        ("beside qrninfo", tool, [], root + "\\alone\\BIN\\" + LIBRARY),
        ("beside qrninfo, traced", tool, ["--trace", "--env"], root + "\\alone\\BIN\\" + LIBRARY),
        ("--dll to a missing folder", tool, ["--dll", root + "\\nowhere\\" + LIBRARY],
         root + "\\nowhere\\" + LIBRARY),
        ("--dll to a file that is no module", tool, ["--json", "--dll", root + "\\not-a-dll\\" +
                                                     LIBRARY], root + "\\not-a-dll\\" + LIBRARY),
        ("its trace library missing", root + "\\no-service\\BIN\\" + TOOL, [],
         root + "\\no-service\\BIN\\" + LIBRARY),
        ("--dll to a module without the level export", tool,
         ["--dll", wine.tree("installed")[1] + "\\BIN\\" + SERVICE],
         wine.tree("installed")[1] + "\\BIN\\" + SERVICE),
    ]
    for what, exe, args, path in cases:
        rc, out, err = wine.run(exe, [a for a in args if a != "--json"])
        c.equal(rc, 2, what + ": exit code")
        c.equal(out, "", what + ": nothing on stdout")
        lines = err.strip("\n").split("\n")
        c.equal(len(lines), 1, what + ": one line, got %r" % err)
        # The path, then the system's own words for the error.
        match = re.search(re.escape(path) + r": (.*[A-Za-z].*) \(error (\d+)\)", lines[0])
        c.ok(match is not None, what + ": path and system error text in %r" % lines[0])
        # The system's text for error 193 holds an insert for the file.
        c.ok("%1" not in lines[0], what + ": no insert left unfilled in %r" % lines[0])
        # With --json the same on stderr, and on stdout a document that says it.
        for mode, extra in (("report", []), ("check", ["--check"])):
            kept = [a for a in args if a != "--json" and (not extra or a not in ("--trace", "--env"))]
            rc, out, err_json = wine.run(exe, kept + extra + ["--json"])
            wanted = what + " --json" + (" --check" if extra else "")
            c.equal((rc, err_json), (2, err), wanted + ": exit code and stderr")
            doc = load_json(c, out, wanted)
            if doc is None or match is None:
                continue
            c.equal((doc["mode"], doc["exitCode"], doc["library"]["path"]), (mode, 2, path),
                    wanted + ": mode, exit code, library")
            loaded = what.endswith("without the level export")
            c.equal(doc["library"]["loaded"], loaded, wanted + ": loaded")
            c.equal(doc["error"], {"kind": "library", "message": first_line_message(err),
                                   "errorCode": int(match.group(2))}, wanted + ": the error")
    _, _, err = wine.run(root + "\\no-service\\BIN\\" + TOOL, [])
    c.ok(root + "\\no-service\\BIN\\" + SERVICE in err, "the missing trace library is named")

    # --dll naming a folder: the message says so, and names the library in it.
    folder = wine.tree("installed")[1] + "\\BIN"
    rc, out, err = wine.run(tool, ["--dll", folder])
    c.equal((rc, out), (2, ""), "--dll to a folder: exit code and stdout")
    c.equal(err, "qrninfo: cannot load %s: it is a folder, not a library file; the library in "
            "it is %s\n" % (folder, folder + "\\" + LIBRARY), "--dll to a folder: the message")
    rc, out, err_json = wine.run(tool, ["--dll", folder, "--json"])
    doc = load_json(c, out, "--dll to a folder --json")
    c.equal((rc, err_json), (2, err), "--dll to a folder --json: exit code and stderr")
    if doc is not None:
        c.equal(doc["error"], {"kind": "library", "message": first_line_message(err)},
                "--dll to a folder --json: the error, no system error code behind it")


def bad_options(wine, c):
    unix, root = sample_tree(wine, "options")
    cases = [["--bogus"], ["--dll"], ["--dll", "--json"], ["stray"], ["--dll="], ["--JSON"],
             ["--dll", root + "\\BIN\\" + LIBRARY, "--dll", root + "\\BIN\\" + LIBRARY],
             ["--env", "--help", "--nope"], ["--check", "--env"], ["--check", "--trace"],
             ["--json", "--bogus"], ["--check", "--copies", "--json"], ["--version", "--json", "x"]]
    for args in cases:
        rc, out, err = wine.run(tool_in(root), args)
        c.equal(rc, 1, "%r: exit code" % args)
        c.ok("usage: qrninfo" in err, "%r: usage on stderr, got %r" % (args, err))
        if "--json" not in args:
            c.equal(out, "", "%r: nothing on stdout" % args)
            continue
        # With --json, stdout holds a document that says why (--dll --json among them: a
        # path forgotten, --json still asked for).
        doc = load_json(c, out, repr(args))
        if doc is not None:
            c.equal((doc["mode"], doc["exitCode"], doc["library"]), (None, 1, None),
                    "%r: no mode, exit code 1, no library" % args)
            c.equal(doc["error"], {"kind": "usage", "message": first_line_message(err)},
                    "%r: the error, as stderr says it" % args)


def help_version(wine, c):
    unix, root = sample_tree(wine, "help")
    info = build_info(wine)
    rc, out, _ = wine.run(tool_in(root), ["--version"])
    c.equal(rc, 0, "--version: exit code")
    # The project's version, wherever it was last bumped (the level text keeps its own).
    c.equal(info["version"], project_version(wine.args.build_dir), "BUILD-INFO.txt: the version")
    epoch = int(info["SOURCE_DATE_EPOCH"])
    time = datetime.datetime.fromtimestamp(epoch, datetime.timezone.utc)
    time = time.strftime("%Y-%m-%dT%H:%M:%SZ")
    # The version alone on the first line, as before; then what BUILD-INFO.txt says.
    c.equal(out.split("\n"), [
        info["version"], "commit " + info["commit"], "SOURCE_DATE_EPOCH %d (%s)" % (epoch, time),
        "C compiler " + info["C compiler"], "C++ compiler " + info["C++ compiler"],
        "linker " + info["linker"], "resource compiler " + info["resource compiler"], ""],
            "--version: the version, then the build as BUILD-INFO.txt has it")
    c.ok(re.match(r"^[0-9a-f]{40}$", info["commit"]), "BUILD-INFO.txt names the commit")
    rc, out, _ = wine.run(tool_in(root), ["--version", "--json"])
    c.equal(rc, 0, "--version --json: exit code")
    doc = load_json(c, out, "--version --json")
    if doc is not None:
        c.equal((doc["tool"], doc["version"], doc["mode"], doc["exitCode"], doc["error"]),
                ("qrninfo", info["version"], "version", 0, None), "--version --json")
        c.equal(doc["build"], {
            "commit": info["commit"], "sourceDateEpoch": epoch, "time": time,
            "cCompiler": info["C compiler"], "cxxCompiler": info["C++ compiler"],
            "linker": info["linker"], "resourceCompiler": info["resource compiler"]},
                "--version --json: the build, as BUILD-INFO.txt has it")
        # Nothing is loaded: the library that would be, and the root its path gives.
        c.equal(doc["library"], {"path": root + "\\BIN\\" + LIBRARY, "root": root,
                                 "loaded": False, "marker": None, "markerValue": None},
                "--version --json: the library")
    for args in (["--help"], ["--help", "--version", "--json"]):
        rc, out, _ = wine.run(tool_in(root), args)
        c.equal(rc, 0, "%r: exit code" % args)
        for code in [setup[2] for setup in check_setups(wine)]:
            c.ok(re.search(r"^  " + code + r" ", out, re.M) is not None,
                 "%r: the finding %s explained" % (args, code))
        for option in ("--dll", "--raw", "--env", "--trace", "--copies", "--check", "--json",
                       "--help", "--version"):
            c.ok(re.search(r"^\s+" + option + r"\b", out, re.M) is not None,
                 "%r: %s explained" % (args, option))


def option_combinations(wine, c):
    """Every combination of the report's options works and shows what it asks for."""
    unix, root = sample_tree(wine, "combinations")
    flags = ["--raw", "--env", "--trace", "--json"]
    for chosen in itertools.product([False, True], repeat=len(flags)):
        args = [flag for flag, on in zip(flags, chosen) if on]
        raw, env, trace, as_json = chosen
        if env:
            args = ["--dll", root + "\\BIN\\" + LIBRARY] + args
        rc, out, err = wine.run(tool_in(root), args)
        if not c.equal(rc, 0, "%r: exit code (stderr %r)" % (args, err)):
            continue
        if as_json:
            doc = load_json(c, out, repr(args))
            if doc is None:
                continue
            c.equal(doc["level"]["levelText"], LEVEL["levelText"], "%r: level" % args)
            c.equal(("raw" in doc["level"], "environment" in doc, "trace" in doc),
                    (raw, env, trace), "%r: parts" % args)
        else:
            found = sections(out)
            c.equal(level_of(section(found, "Level")[1]).get("level text"), LEVEL["levelText"],
                    "%r: level" % args)
            c.equal(("record (152 bytes)" in out, section(found, "PATH before")[0] is not None,
                     section(found, "Trace")[0] is not None), (raw, env, trace),
                    "%r: parts" % args)


COPIES_KEY = "HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"


def copies(wine, c):
    """--copies: every registered copy, which ones hold the root, and the lookup's copy."""
    unix, root = sample_tree(wine, "copies")
    registered = {
        "QRNTEST_INFO_OUTER": "C:\\qrn-tests",        # holds the root from above
        "QRNTEST_INFO_TREE": root + "\\",             # the tree itself, as an installer writes it
        "QRNTEST_INFO_PREFIX": root + "x",             # a longer name, not a parent folder
        "QRNTEST_INFO_ZNOVALUE": None,                 # a sub-key without its path value
    }
    try:
        for name, path in registered.items():
            value = [] if path is None else ["/v", "QRN Path Name", "/d", path]
            rc, _, err = wine.run("reg", ["add", COPIES_KEY + "\\" + name] + value + ["/f"])
            c.equal(rc, 0, "reg add %s: %s" % (name, err))
        rc, out, err = wine.run(tool_in(root), ["--copies", "--json"])
        doc = load_json(c, out, "--copies --json") if c.equal(rc, 0, "exit code %r" % err) else None
        if doc is None:
            return
        info = doc["copies"]
        c.equal((info["keyState"], info["installRoot"]), ("read", root), "key and install root")
        ours = {r["name"]: r for r in info["registered"] if r["name"] in registered}
        c.equal(sorted(ours), sorted(registered), "every registered copy is listed")
        expected = {  # path exists, holds the root
            "QRNTEST_INFO_OUTER": (True, True),
            "QRNTEST_INFO_TREE": (True, True),
            "QRNTEST_INFO_PREFIX": (False, False),
            "QRNTEST_INFO_ZNOVALUE": (False, False),
        }
        for name, facts in expected.items():
            entry = ours.get(name, {})
            c.equal((entry.get("pathExists"), entry.get("holdsRoot")), facts, name)
            c.equal(entry.get("path"), registered[name], name + ": path as registered")
        c.ok(ours.get("QRNTEST_INFO_ZNOVALUE", {}).get("error") is not None,
             "the missing value is explained")
        holding = [r["name"] for r in info["registered"] if r["holdsRoot"]]
        c.equal(info["holding"], holding, "holding lists the copies that hold the root")
        c.ok(info["summary"].startswith("%d registered copies hold" % len(holding)),
             "the summary says that several hold the root: %r" % info["summary"])
        # The lookup takes the first holder the registry lists, unless a copy it cannot read
        # is listed before that one.
        names = [r["name"] for r in info["registered"]]
        first_holder = holding[0] if holding else None
        blocked = any(r["error"] is not None for r in info["registered"][:names.index(first_holder)])
        marked = [r["name"] for r in info["registered"] if r["foundByLookup"]]
        if blocked:
            c.equal((info["lookup"]["copy"], marked), (None, []), "the lookup stops early")
        else:
            c.equal((info["lookup"]["copy"], marked), (first_holder, [first_holder]),
                    "the lookup's copy, marked")

        rc, out, err = wine.run(tool_in(root), ["--copies"])
        _, lines = section(sections(out), "Installed copies")
        c.equal(rc, 0, "text exit code %r" % err)
        c.equal([line[4:] for line in lines if line.startswith("  * ")], marked,
                "the text marks the lookup's copy with *")
        c.ok("  " + info["summary"] in lines, "the text says how many hold the root")
    finally:
        for name in registered:
            wine.run("reg", ["delete", COPIES_KEY + "\\" + name, "/f"])


def hidden_characters(wine, c):
    """Copy names, registered paths and PATH entries that hold characters a terminal obeys
    (ESC, C1's CSI and NEL) or that turn or hide text (bidi controls, zero-width ones): the
    text report shows each escaped and holds none of them; JSON keeps them as they are."""
    unix, root = sample_tree(wine, "hidden")
    # Names in the ANSI code page (1252 holds ESC, DEL, U+0081, U+009D, the soft hyphen),
    # whose keys the lookup opens, and one outside it, whose path no 8-bit read reaches.
    registered = {  # name: path
        "QRNTEST_HIDDEN_\x1b[2J\x9d\xad": root,
        "QRNTEST_HIDDEN_\x81\x7f": "C:\\qrn-tests\\\u2066x\u2069\x85y\x9b2J\u202etxt.exe",
        "QRNTEST_HIDDEN_RLO\u202etxt.exe": "C:\\a\x1b[2J\u200f\u061c\ufeff",
    }
    read = list(registered)[:2]
    entries = ["C:\\p\u202e\\exe.txt", "C:\\q\x9b\x85\u200b"]

    def no_hidden(what, out):
        found = sorted({"U+%04X" % ord(ch) for ch in out if hidden(ch) and ch != "\n"})
        c.equal(found, [], "%s: the text holds no hidden character" % what)

    try:
        for name, path in registered.items():
            rc, _, err = wine.run("reg", ["add", COPIES_KEY + "\\" + name, "/v", "QRN Path Name",
                                          "/d", path, "/f"])
            c.equal(rc, 0, "reg add %r: %s" % (name, err))
        rc, out, err = wine.run(tool_in(root), ["--copies", "--json"])
        doc = load_json(c, out, "--copies --json") if c.equal(rc, 0, "exit code %r" % err) else None
        if doc is not None:
            ours = {r["name"]: r["path"] for r in doc["copies"]["registered"]
                    if r["name"] in registered}
            c.equal(sorted(ours), sorted(registered), "JSON: the names exactly as registered")
            c.equal({name: ours.get(name) for name in read},
                    {name: registered[name] for name in read},
                    "JSON: the paths exactly as registered")
        rc, out, err = wine.run(tool_in(root), ["--copies"])
        c.equal(rc, 0, "--copies: exit code %r" % err)
        no_hidden("--copies", out)
        for name in registered:
            for text in [name] + ([registered[name]] if name in read else []):
                c.ok(visible(text) in out, "--copies shows %r as %r:\n%s" % (text, visible(text),
                                                                             out))

        winepath = ";".join(entries)
        rc, out, err = wine.run(tool_in(root), ["--env", "--json"], winepath=winepath)
        doc = load_json(c, out, "--env --json") if c.equal(rc, 0, "exit code %r" % err) else None
        if doc is not None:
            c.equal(doc["environment"]["PATH"]["beforeEntries"][:2], entries,
                    "JSON: the PATH entries exactly")
        rc, out, err = wine.run(tool_in(root), ["--env"], winepath=winepath)
        no_hidden("--env", out)
        _, lines = section(sections(out), "PATH before")
        c.equal([entry for entry, _ in entries_of(lines)][:2], [visible(e) for e in entries],
                "--env: the PATH entries escaped:\n" + out)

        # The first entry twice: a repeat, which the findings name.
        rc, out, err = wine.run(tool_in(root), ["--check", "--all"],
                                winepath=winepath + ";" + entries[0])
        c.ok(rc in (0, 3), "--check --all: exit code %d (%r)" % (rc, err))
        no_hidden("--check --all", out)
        c.ok(visible(entries[0]) + ": entries 1 and 3 of PATH" in out,
             "--check names the repeated entry escaped:\n" + out)
    finally:
        for name in registered:
            wine.run("reg", ["delete", COPIES_KEY + "\\" + name, "/f"])


def copies_double_byte(wine, c):
    """--copies under code page 932, for a library in a folder 表, whose second byte there is
    the backslash byte (95 5C): its root is its folder's parent, cut at real separators."""
    unix, root = wine.tree("dbcs")
    fresh(unix)
    done = subprocess.run([wine.args.cmake, "--install", wine.args.build_dir, "--prefix", unix],
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if not c.ok(done.returncode == 0, "cmake --install: " + done.stdout.decode()):
        return
    shutil.copytree(os.path.join(unix, "BIN"), os.path.join(unix, "\u8868"))
    library = root + "\\\u8868\\" + LIBRARY
    name = "QRNTEST_INFO_DBCS"
    try:
        c.equal(reg(wine, ["add", COPIES_KEY + "\\" + name, "/v", "QRN Path Name", "/d", root,
                           "/f"]), 0, "reg add " + name)
        rc, out, err = wine.run(tool_in(root), ["--dll", library, "--copies", "--json"])
        doc = load_json(c, out, "--copies --json") if c.equal(rc, 0, "exit code %r" % err) else None
        if doc is None:
            return
        info = doc["copies"]
        # Readable only where the code page has the character: this is code page 932.
        c.equal((info["rootReadable"], info["installRoot"]), (True, root), "the install root")
        ours = [r for r in info["registered"] if r["name"] == name]
        c.equal([r["holdsRoot"] for r in ours], [True], "the copy holds the root")
        c.equal(info["lookup"]["copy"], name, "the lookup's copy")
    finally:
        reg(wine, ["delete", COPIES_KEY + "\\" + name, "/f"])


def reg(wine, args):
    """The exit code of Wine's reg, whose words come in the console's code page, unread."""
    return subprocess.run([wine.args.wine_run, "reg"] + args, env=wine.environment(),
                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode


# Entries that the ANSI code page (1252 here) cannot carry, or carries only by a "best fit"
# that names another folder: Cyrillic, CJK, a full-width backslash, a Latin letter with macron.
WIDE_ENTRIES = ["C:\\\u041f\u0440\u043e\u0433\u0440\u0430\u043c\u043c\u044b\\bin",
                "C:\\\u4e2d\u6587\\bin", "C:\\a\uff3cb", "C:\\\u0100y"]
WIDE_CLASSPATH = ";".join(entry + "\\x.jar" for entry in WIDE_ENTRIES)


def wide_text(wine, c):
    """The environment is read through the wide calls and shown in UTF-8, text and JSON alike."""
    unix, root = sample_tree(wine, "wide")
    winepath = ";".join(WIDE_ENTRIES)
    rc, out, err = wine.run(tool_in(root), ["--json", "--env"], classpath=WIDE_CLASSPATH,
                            winepath=winepath)
    doc = load_json(c, out, "--json") if c.equal(rc, 0, "--json: exit code (%r)" % err) else None
    if doc is None:
        return
    env = doc["environment"]
    c.equal(env["PATH"]["beforeEntries"][:len(WIDE_ENTRIES)], WIDE_ENTRIES, "JSON: PATH before")
    c.equal(env["CLASSPATH"]["before"], WIDE_CLASSPATH, "JSON: CLASSPATH before")
    # The load keeps every old entry whole, and the report shows it so.
    path = env["PATH"]
    c.equal((path["added"], path["removed"]), ([root + "\\BIN", root + "\\FUNCTION"], []),
            "JSON: PATH, only the additions changed")
    c.equal(path["after"], root + "\\BIN;" + root + "\\FUNCTION;" + path["before"],
            "JSON: PATH after")
    cp = env["CLASSPATH"]
    c.equal((cp["added"], cp["removed"]), (class_path_list(root), []),
            "JSON: CLASSPATH, only the list added")
    c.equal(cp["after"], ";".join(class_path_list(root)) + ";" + WIDE_CLASSPATH,
            "JSON: CLASSPATH after")
    rc, out, err = wine.run(tool_in(root), ["--env"], classpath=WIDE_CLASSPATH, winepath=winepath)
    if not c.equal(rc, 0, "text: exit code (%r)" % err):
        return
    found = sections(out)
    for name in ("PATH", "CLASSPATH"):
        _, lines = section(found, name + " before")
        c.equal([entry for entry, _ in entries_of(lines)], env[name]["beforeEntries"],
                "text: %s before" % name)
        # However the load treated an entry, the text shows what the JSON shows.
        _, lines = section(found, name + " after")
        marks = marks_of(lines)
        c.equal([e for mark, e in marks if mark == "+"], env[name]["added"], name + " added")
        c.equal([e for mark, e in marks if mark == "-"], env[name]["removed"], name + " removed")
        c.equal(";".join(e for mark, e in marks if mark != "-"), env[name]["after"].rstrip(";"),
                name + " after")


def console(wine, c):
    """In a console every character shows, whatever the console's code page."""
    unix, root = sample_tree(wine, "console")
    rc, shown = wine.run_in_console(tool_in(root), ["--env"], classpath=WIDE_CLASSPATH)
    c.equal(rc, 0, "exit code")
    _, lines = section(sections(shown), "CLASSPATH before")
    c.equal([entry for entry, _ in entries_of(lines)], WIDE_CLASSPATH.split(";"),
            "CLASSPATH before, as the console shows it:\n" + shown)


def outside_code_page(wine, c):
    """From a tree whose folder the ANSI code page cannot show, qrninfo finds and loads the
    library by its wide path."""
    unix, root = sample_tree(wine, "\u041f\u0440\u0438\u0432\u0435\u0442")
    library = root + "\\BIN\\" + LIBRARY
    rc, out, err = wine.run(tool_in(root), ["--json", "--env", "--trace"])
    doc = load_json(c, out, "--json") if c.equal(rc, 0, "exit code (%r)" % err) else None
    if doc is not None:
        c.equal(doc["library"]["path"], library, "JSON: library path")
        c.equal(doc["level"]["levelText"], LEVEL["levelText"], "the library answered")
        # The library cannot read its own path in the code page: a failed read, nothing added.
        records = doc["trace"]["records"]
        c.equal(trace_summary(records), ["DllMain entry", "DllMain point 50", "DllMain exit 0",
                                         "sqloAddThisToPATH entry", "sqloAddThisToPATH exit 1"],
                "the records of the load")
        failed = [r for r in records if r.get("point") == 50]
        if c.equal(len(failed), 1, "one failed read"):
            c.equal(failed[0]["data"][0].get("value"), 1113, "point 50: ERROR_NO_UNICODE_TRANSLATION")
            c.ok(failed[0].get("errorText"), "point 50 in the system's words: %r" % failed[0])
        for name in ("PATH", "CLASSPATH"):
            change = doc["environment"][name]
            c.equal((change["after"], change["added"], change["removed"]),
                    (change["before"], [], []), name + " unchanged")
    rc, out, err = wine.run(tool_in(root), ["--trace"])
    c.equal(rc, 0, "text: exit code (%r)" % err)
    c.ok(out.startswith("Library           %s\n" % library), "text: library path in\n" + out)
    c.ok(re.search(r"^  DllMain point 50: 0x00000459 \(1113\) - \S", out, re.M),
         "text: the failed read and why:\n" + out)


def lost_entries(wine, c):
    """A load that loses an entry shows it marked -, in text and in JSON."""
    unix, root = sample_tree(wine, "lost")
    os.makedirs(os.path.join(unix, "lossy"))
    shutil.copyfile(wine.args.lossy_library, os.path.join(unix, "lossy", LIBRARY))
    classpath = "C:\\first.jar;C:\\second.jar"
    args = ["--env", "--dll", root + "\\lossy\\" + LIBRARY]
    rc, out, err = wine.run(tool_in(root), args + ["--json"], classpath=classpath)
    doc = load_json(c, out, "--json") if c.equal(rc, 0, "exit code (%r)" % err) else None
    if doc is None:
        return
    path = doc["environment"]["PATH"]
    old_path = path["beforeEntries"]
    c.equal((path["added"], path["removed"]), ([], old_path[1:2]), "PATH: one entry lost")
    cp = doc["environment"]["CLASSPATH"]
    c.equal((cp["added"], cp["removed"]), (["C:\\changed.jar"], ["C:\\first.jar"]),
            "CLASSPATH: one entry changed")
    c.equal([e["entry"] for e in cp["afterEntries"]], ["C:\\changed.jar", "C:\\second.jar"],
            "CLASSPATH after: removed entries are no entries of it")

    rc, out, err = wine.run(tool_in(root), args, classpath=classpath)
    found = sections(out)
    title, lines = section(found, "PATH after")
    c.equal(title, "PATH after the load (- removed by the load)", "PATH: the title")
    c.equal(marks_of(lines), [(" ", old_path[0]), ("-", old_path[1])] +
            [(" ", e) for e in old_path[2:]], "PATH: the lost entry where it stood")
    title, lines = section(found, "CLASSPATH after")
    c.equal(title, "CLASSPATH after the load (+ added, - removed by the load)", "CLASSPATH: title")
    c.equal(marks_of(lines), [("-", "C:\\first.jar"), ("+", "C:\\changed.jar"),
                              (" ", "C:\\second.jar")], "CLASSPATH: the changed entry")


def unpaired_surrogates(wine, c):
    """Texts that differ only in an unpaired surrogate differ in every part of the report, and
    such a surrogate shows as \uD800: in the text as those six characters, in JSON as the
    escape that reads back as the code unit itself."""
    unix, root = sample_tree(wine, "surrogates")
    os.makedirs(os.path.join(unix, "lossy"))
    shutil.copyfile(wine.args.lossy_library, os.path.join(unix, "lossy", LIBRARY))

    def run(variables, args):
        # The launcher reads \uXXXX in a value as that code unit.
        return wine.run(wine.args.run_with_env, variables + ["--", tool_in(root)] + args)

    # Two entries that differ in their surrogate, then the first again in another case.
    classpath = "CLASSPATH=C:\\a\\uD800.jar;C:\\a\\uDC00.jar;c:\\A\\uD800.jar"
    entries = ["C:\\a\ud800.jar", "C:\\a\udc00.jar", "c:\\A\ud800.jar"]
    rc, out, err = run([classpath], ["--env", "--json"])
    doc = load_json(c, out, "--json") if c.equal(rc, 0, "--json: exit code (%r)" % err) else None
    if doc is not None:
        cp = doc["environment"]["CLASSPATH"]
        c.equal(cp["beforeEntries"], entries, "JSON: the entries, each surrogate as it was")
        c.equal((cp["added"], cp["removed"]), (class_path_list(root), []),
                "JSON: the load only added its list")
    rc, out, err = run([classpath], ["--env"])
    c.equal(rc, 0, "text: exit code (%r)" % err)
    title, lines = section(sections(out), "CLASSPATH before")
    c.equal([entry for entry, _ in entries_of(lines)],
            ["C:\\a\\uD800.jar", "C:\\a\\uDC00.jar", "c:\\A\\uD800.jar"],
            "text: an unpaired surrogate as \\uD800:\n" + out)

    rc, out, err = run([classpath], ["--check", "--json"])
    repeats = [f["subject"] for f in findings_of(c, "--check", rc, out, err)
               if f["code"] == "REPEATED_ENTRY"]
    # Counted in CLASSPATH as it stood before the load, as the person set it.
    c.equal(repeats, ["c:\\A\ud800.jar: entries 1 and 3 of CLASSPATH before the load, in "
                      "neither stored CLASSPATH"],
            "--check: only the entry that stands twice is a repeat")

    # A load that changes nothing but a surrogate has changed the value.
    library = root + "\\lossy\\" + LIBRARY
    variables = ["CLASSPATH=C:\\x\\uD800.jar", "QRNTEST_LOSS=surrogate"]
    rc, out, err = run(variables, ["--env", "--json", "--dll", library])
    doc = load_json(c, out, "lossy --json") if c.equal(rc, 0, "lossy: exit code (%r)" % err) else None
    if doc is not None:
        cp = doc["environment"]["CLASSPATH"]
        c.equal((cp["before"], cp["after"]), ("C:\\x\ud800.jar", "C:\\x\ud801.jar"),
                "lossy: the values before and after")
        c.equal((cp["removed"], cp["added"]), (["C:\\x\ud800.jar"], ["C:\\x\ud801.jar"]),
                "lossy: the changed entry is removed and added")
    rc, out, err = run(variables, ["--env", "--dll", library])
    title, lines = section(sections(out), "CLASSPATH after")
    c.equal(title, "CLASSPATH after the load (+ added, - removed by the load)",
            "lossy: the text does not call it unchanged")
    c.equal(marks_of(lines), [("-", "C:\\x\\uD800.jar"), ("+", "C:\\x\\uD801.jar")],
            "lossy: the text shows the change")


def dll_verbatim_path(wine, c):
    """--dll \\?\PATH is taken as it stands: the folder "dot." is not the folder "dot", whose
    library a path made full by the system would load in its place."""
    unix, root = sample_tree(wine, "dot.")
    other_unix, other = sample_tree(wine, "dot")
    shutil.copyfile(wine.args.lossy_library, os.path.join(other_unix, "BIN", LIBRARY))
    library = "\\\\?\\" + root + "\\BIN\\" + LIBRARY
    rc, out, err = wine.run(tool_in(other), ["--json", "--dll", library])
    doc = load_json(c, out, "--json") if c.equal(rc, 0, "exit code (%r)" % err) else None
    if doc is not None:
        c.equal(doc["library"]["path"], library, "the library's path, as given")
        c.equal(doc["level"]["levelText"], LEVEL["levelText"], "the library of dot. answered")
    # --dll=PATH, as --help writes it, is the same option.
    for args in (["--dll", library], ["--dll=" + library]):
        rc, out, err = wine.run(tool_in(other), args)
        c.ok(out.startswith("Library           %s\n" % library),
             "%r: text: the path as given:\n%s%s" % (args[0], out, err))


def dll_search(wine, c):
    """qrninfo loads nothing from where it stands by accident: a library or a trace library in
    the current folder or on PATH never takes the place of one missing beside it."""
    unix, root = wine.tree("search")
    fresh(unix)
    installed = os.path.join(wine.tree("installed")[0], "BIN")
    for folder, names in (("alone", [TOOL]), ("no-service", [TOOL, LIBRARY]),
                          ("planted", [LIBRARY, SERVICE]), ("current", [LIBRARY, SERVICE])):
        os.makedirs(os.path.join(unix, folder, "BIN"))
        for name in names:
            shutil.copy(os.path.join(installed, name), os.path.join(unix, folder, "BIN"))
    alone = root + "\\alone\\BIN\\"
    no_service = root + "\\no-service\\BIN\\"
    # --check still reports what it can, with the finding that names the missing file.
    cases = [
        ("no library beside qrninfo", alone, [], "cannot load " + alone + LIBRARY + ": ", None),
        ("no library beside qrninfo, --check", alone, ["--check"],
         "cannot load " + alone + LIBRARY + ": ", "warning LIBRARY_NOT_LOADABLE\n"),
        ("no trace library beside the library", no_service, [],
         "; " + no_service + SERVICE + " is missing", None),
        ("no trace library beside the library, --check", no_service, ["--check", "--json"],
         "; " + no_service + SERVICE + " is missing", "TRACE_LIBRARY_NOT_LOADABLE"),
        ("no trace library beside the library, --trace", no_service, ["--trace", "--env"],
         "; " + no_service + SERVICE + " is missing", None),
    ]
    for what, folder, args, said, finding in cases:
        # A whole set of DLLs in the current folder, and another on PATH.
        rc, out, err = wine.run(folder + TOOL, args, cwd=os.path.join(unix, "current", "BIN"),
                                winepath=root + "\\planted\\BIN")
        c.equal(rc, 2, what + ": exit code (stderr %r)" % err)
        if "--json" in args:
            # The JSON document says what stderr says, and holds the findings made all the same.
            doc = load_json(c, out, what)
            c.equal(doc and doc["error"], {"kind": "library", "errorCode": 126,
                                           "message": first_line_message(err)},
                    what + ": the error on stdout (stderr %r)" % err)
            codes = [f["code"] for f in (doc or {}).get("findings", [])]
            c.ok(finding in codes, what + ": %s in the findings %r" % (finding, codes))
        elif finding is None:
            c.equal(out, "", what + ": nothing on stdout")
        else:
            c.ok(finding in out, what + ": %r in the findings:\n%s" % (finding, out))
        c.ok(said in err and "(error 126)" in err, what + ": %r in %r" % (said, err))


def unwritable_output(wine, c):
    """Output that cannot be written: exit code 4 and one line on stderr, whatever was asked."""
    unix, root = sample_tree(wine, "unwritable")
    for args in (["--env", "--trace"], ["--json", "--env"], ["--help"], ["--version"]):
        for sink in ("/dev/full", "a closed pipe"):
            if sink == "/dev/full":
                out = open("/dev/full", "wb")
                fd = out.fileno()
            else:
                read_end, fd = os.pipe()
                os.close(read_end)
            try:
                rc, _, err = wine.run(tool_in(root), args, stdout=fd)
            finally:
                out.close() if sink == "/dev/full" else os.close(fd)
            what = "%r into %s" % (args, sink)
            c.equal(rc, 4, what + ": exit code")
            c.ok(re.match(r"^qrninfo: cannot write the report: \S.* \(error \d+\)\n$", err),
                 what + ": the reason on stderr, got %r" % err)


# --- qrninfo --check ---------------------------------------------------------------------

# The texts every finding has; the structured fields beside them are set where they apply.
CHECK_KEYS = {"code", "severity", "problem", "subject", "fix"}
# What is said of every finding beside its facts: its family, and its details for --verbose.
TEXT_KEYS = CHECK_KEYS | {"family", "details"}
COPIES_KEY_FULL = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"


# The structured fields of a finding whose value its texts always show.
NAMED_FIELDS = ("path", "copy", "key", "command", "correctedValue", "checkedCopy")


def hidden(ch):
    """A character that the text report escapes: a control (C0, DEL, C1) or a format
    character (Unicode's Cf: bidi controls, zero-width ones, the soft hyphen)."""
    return unicodedata.category(ch) in ("Cc", "Cf")


def visible(text):
    """A text as the text report and a finding's texts show it: controls as \\xHH, format
    characters as \\uHHHH or \\UHHHHHHHH."""
    def escaped(ch):
        code = ord(ch)
        if not hidden(ch):
            return ch
        return "\\x%02X" % code if code < 0xA0 else "\\u%04X" % code if code < 0x10000 \
            else "\\U%08X" % code
    return "".join(escaped(ch) for ch in text)


def doc_of(out):
    return json.loads(out)

# Wine keeps no file ACLs: it reports every folder as owned by the Wine user, a plain user's
# SID, with a DACL that gives that user full control, which --check rightly reports as
# SEARCH_PATH_WRITABLE, one finding that says both.
WINE_USER_SID = "S-1-5-21-0-0-0-1000"
WINE_USER_OWNS = "; it owns the folder too, and an owner may change its permissions"
# How every fix that is an icacls or mkdir command says where to type it: in its details,
# and once below the findings in the text.
AS_ADMINISTRATOR = ("type the command in a command prompt (cmd.exe) run as administrator, not in "
                    "PowerShell, where && and (OI)(CI) do not work as typed")


def wine_user_grant(finding):
    """A SEARCH_PATH_WRITABLE finding on the Wine user's rights alone."""
    return (finding["code"] == "SEARCH_PATH_WRITABLE" and bool(finding.get("grants")) and
            all(g["sid"] == WINE_USER_SID for g in finding["grants"]))


class CheckSetUp:
    """A clean, registered install tree, which each set-up then changes in one respect; what
    it registers goes again when the set-up is done."""

    def __init__(self, wine, c, name):
        self.wine, self.c = wine, c
        self.unix, self.root = sample_tree(wine, "check-" + name)
        self.registered = []
        self.classpath = None
        self.winepath = None
        self.dll = None

    def register(self, name, path):
        """A copy's sub-key; path None leaves out its "QRN Path Name"."""
        value = [] if path is None else ["/v", "QRN Path Name", "/d", path]
        rc, out, err = self.wine.run("reg", ["add", COPIES_KEY + "\\" + name] + value + ["/f"])
        self.c.equal(rc, 0, "reg add %s: stdout %r, stderr %r" % (name, out, err))
        self.registered.append(name)

    def remove(self, relative):
        target = os.path.join(self.unix, *relative.split("\\"))
        shutil.rmtree(target) if os.path.isdir(target) else os.remove(target)

    def run(self, extra=()):
        args = ["--check"] + list(extra) + (["--dll", self.dll] if self.dll else [])
        return self.wine.run(tool_in(self.root), args, classpath=self.classpath,
                             winepath=self.winepath)

    def done(self):
        for name in self.registered:
            self.wine.run("reg", ["delete", COPIES_KEY + "\\" + name, "/f"])
        self.registered = []


def findings_of(c, what, rc, out, err):
    """The findings of a --check --json run, checked for form (the schema: the texts on one
    line each, the structured fields' types) and counted."""
    doc = load_json(c, out, what) if c.ok(rc in (0, 3), "%s: exit code %r (%r)" % (what, rc, err)) else None
    if not c.ok(isinstance(doc, dict) and isinstance(doc.get("findings"), list),
                "%s: a document with findings" % what):
        return []
    found = doc["findings"]
    for finding in found:
        c.ok(CHECK_KEYS <= set(finding), what + ": the texts of a finding %r" % finding)
        # A fact held apart is one the texts name: a script and a person read the same.
        texts = " ".join([finding.get(key, "") for key in ("problem", "subject", "fix")] +
                         finding.get("details", []))
        for key in NAMED_FIELDS:
            if key in finding:
                c.ok(visible(finding[key]) in texts,
                     "%s: %s's %s %r is named in its texts: %r" % (
                         what, finding["code"], key, finding[key], texts))
    warnings = [f for f in found if f["severity"] == "warning"]
    c.equal(doc["counts"], {"warning": len(warnings), "note": len(found) - len(warnings)},
            what + ": the counts")
    c.equal((rc, doc["exitCode"]), (3, 3) if warnings else (0, 0),
            what + ": exit code 3 exactly when there is a warning")
    return found


def make_several(s):
    """Several at once: not registered, no java folder, no FUNCTION folder, a repeated entry."""
    s.remove("java")
    s.remove("FUNCTION")
    s.classpath = "C:\\lib\\x.jar;c:\\LIB\\X.jar"


def check_setups(wine):
    other_unix, other = wine.tree("check-other-copy")

    def long_path(length):
        """Distinct entries of folders that do not exist, length characters in all."""
        entries = ["C:\\nowhere\\%04d\\" % i + "x" * 80 for i in range(length // 95 + 1)]
        return ";".join(entries)[:length]

    def prefix_as_text(s):
        s.winepath = s.root + "1\\BIN"

    def other_copy_first(s):
        # This copy's DLLs stand in app, outside its BIN (qrninfo loads a library only with
        # its trace library beside it), so a search of PATH passes BIN and finds another's.
        os.makedirs(os.path.join(s.unix, "app"))
        for name in (LIBRARY, SERVICE):
            shutil.move(os.path.join(s.unix, "BIN", name), os.path.join(s.unix, "app", name))
        s.dll = s.root + "\\app\\" + LIBRARY
        fresh(other_unix)
        os.makedirs(os.path.join(other_unix, "BIN"))
        for name in (LIBRARY, SERVICE):
            shutil.copy(os.path.join(wine.tree("installed")[0], "BIN", name),
                        os.path.join(other_unix, "BIN"))
        s.winepath = other + "\\BIN"

    # Wine puts its own PATH of about 100 characters behind WINEPATH.
    def path_near_limit(s):
        # With this copy's two folders, fewer than 600 characters remain of 32,766, but one
        # more copy's two entries fit.
        s.winepath = long_path(32100)

    def path_little_room(s):
        # With this copy's two folders, too few remain for one more copy's two.
        s.winepath = long_path(32520)

    def path_no_room(s):
        # This copy's two folders would take PATH past 32,766: the load adds nothing.
        s.winepath = long_path(32600)

    def no_java(s):
        s.remove("java")

    def semicolon(s):
        unsafe = CheckSetUp(wine, s.c, "semi;colon")
        s.unix, s.root = unsafe.unix, unsafe.root
        s.register("QRNCHECK_SEMICOLON", s.root)

    def outside_code_page(s):
        unsafe = CheckSetUp(wine, s.c, "\u041f\u0440\u0438\u0432\u0435\u0442")
        s.unix, s.root = unsafe.unix, unsafe.root
        s.register("QRNCHECK_CYRILLIC", s.root)

    def not_registered(s):
        s.done()

    def registered_twice(s):
        s.register("QRNCHECK_TWICE", s.root + "\\")

    def unreadable_first(s):
        # Listed before the tree's own registration, which the set-up names QRNCHECK_TREE.
        s.register("QRNCHECK_BROKEN", None)

    def path_empty(s):
        # An empty value: the finding's JSON has no path (the schema wants one of 1 or more).
        s.register("QRNCHECK_EMPTY", "")

    def path_missing(s):
        s.register("QRNCHECK_GONE", "C:\\qrn-tests\\qrninfo-check-gone")

    def function_missing(s):
        s.remove("FUNCTION")

    def writable_by_everyone(s):
        # Wine's DACL of a folder that every Unix user may write grants Everyone the same.
        os.chmod(os.path.join(s.unix, "BIN"), 0o777)

    def everyone_named(s, found):
        bin = s.root + "\\BIN"
        mine = [f for f in found if f["code"] == "SEARCH_PATH_WRITABLE" and not wine_user_grant(f)]
        command = "icacls \"%s\" /grant:r *S-1-1-0:(OI)(CI)RX" % bin
        s.c.equal([(f["subject"], f["fix"], f.get("command"), f.get("path")) for f in mine],
                  [("PATH entry " + bin, "Take the grant away: " + command, command, bin)],
                  "writable-by-everyone: the folder and the fix")
        s.c.equal([[(g["path"], g["sid"], g["rights"], g["owner"]) for g in f["grants"]]
                   for f in mine], [[(bin, "S-1-1-0", ["add file", "add subfolder", "delete",
                                                       "delete files in it"], False)]], "writable-by-everyone: who, held apart")
        s.c.ok(all("PATH entry %s: Everyone (S-1-1-0) may add file, add subfolder, delete, delete "
                   "files in it" % bin in f["details"] and AS_ADMINISTRATOR in f["details"] for f in mine),
               "writable-by-everyone: the details name who and where to type it: %r" % mine)

    def java_writable(s):
        os.chmod(os.path.join(s.unix, "java"), 0o777)

    def java_named(s, found):
        mine = [f for f in found if f["code"] == "SEARCH_PATH_WRITABLE" and not wine_user_grant(f)]
        s.c.equal([(f["subject"], f.get("command"), [g["path"] for g in f["grants"]])
                   for f in mine], [(
            "folder of the CLASSPATH entry %s\\java\\qrnjcc.jar" % s.root,
            'icacls "%s\\java" /grant:r *S-1-1-0:(OI)(CI)RX' % s.root, [s.root + "\\java"])],
            "java-writable: the folder of the archive and the command")

    def root_writable(s):
        os.chmod(s.unix, 0o777)

    def root_named(s, found):
        """The root's fix is the package's ACL for the whole root, with the Wine user's and
        Everyone's own entries taken away there and below (/T): one finding for the root and
        the folders below it that the Wine user may write in too."""
        mine = [f for f in found if f["code"] == "SEARCH_PATH_WRITABLE" and not wine_user_grant(f)]
        command = ('icacls "{0}" /setowner *S-1-5-32-544 /T && icacls "{0}" /inheritance:r '
                   '/grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F '
                   '*S-1-5-32-545:(OI)(CI)RX && icacls "{0}" /remove:g *{1} *S-1-1-0 /T').format(
                       s.root, WINE_USER_SID)
        s.c.equal([(f["subject"], f.get("command"), f.get("variable"), f.get("path"))
                   for f in mine], [(
            "%s and its BIN, FUNCTION, java, tools" % s.root, command, None, s.root)],
            "root-writable: the root and the folders below it, and the command")
        s.c.equal([sorted((g["path"][len(s.root):], g["sid"]) for g in f["grants"])
                   for f in mine], [sorted(
            [("", WINE_USER_SID), ("", "S-1-1-0")] +
            [("\\" + folder, WINE_USER_SID) for folder in ("BIN", "FUNCTION", "java", "tools")])],
            "root-writable: every folder and principal it covers, held apart")
        s.c.ok(all(f["fix"] == "Protect the install root as the package does: " + command and
                   f["problem"].startswith("VM\\root and Everyone may write in the copy's "
                                           "install root and 4 folders below it")
                   for f in mine), "root-writable: the fix says so: %r" % mine)

    def repeated(s):
        s.classpath = "C:\\lib\\x.jar;c:\\LIB\\X.jar"

    def follow_mkdir(s, found):
        """The missing folder is named once, by FUNCTION_MISSING: its fix is mkdir, for cmd.exe
        run as administrator, after the root's protection that SEARCH_PATH_WRITABLE gives (the
        root is the Wine user's). Typed as given, from a batch file, it makes the finding go."""
        function = s.root + "\\FUNCTION"
        mine = [f for f in found if f["code"] == "FUNCTION_MISSING"]
        command = mine[0].get("command") if mine else None
        if not s.c.ok(command == 'mkdir "%s"' % function and
                      mine[0]["fix"] == "Create the folder: " + command and
                      AS_ADMINISTRATOR in mine[0]["details"] and
                      any("protect it first" in d for d in mine[0]["details"]),
                      "function-missing: the fix is mkdir as administrator, the root first: %r"
                      % mine):
            return
        s.c.equal([g["path"] for f in found if f["code"] == "SEARCH_PATH_WRITABLE"
                   for g in f.get("grants", []) if g["path"] == function], [],
                  "function-missing: SEARCH_PATH_WRITABLE leaves the missing folder to it")
        unix, win = s.wine.tree("check-fix.bat")
        with open(unix, "w", newline="\r\n") as f:
            f.write("@echo off\n" + command + "\n")
        rc, out, err = s.wine.run("cmd", ["/c", win])
        s.c.equal(rc, 0, "function-missing: the fix ran: %s%s" % (out, err))
        rc, out, err = s.run(["--json"])
        s.c.equal([f["code"] for f in findings_of(s.c, "function-missing, fixed", rc, out, err)
                   if f["code"] == "FUNCTION_MISSING"], [], "function-missing: the fix cures it")

    def function_file(s):
        s.remove("FUNCTION")
        with open(os.path.join(s.unix, "FUNCTION"), "w") as f:
            f.write("not a folder\n")

    def follow_function_file(s, found):
        """FUNCTION is a file: said so, and the command moves it aside, kept, before the
        mkdir, which would fail on it."""
        mine = [f for f in found if f["code"] == "FUNCTION_MISSING"]
        s.c.ok(mine and "FUNCTION is a file, not a folder" in mine[0]["problem"] and
               "no such folder" not in mine[0]["problem"],
               "function-file: the problem says it is a file: %r" % mine)
        command = mine[0].get("command", "") if mine else ""
        s.c.ok(command.endswith('ren "%s\\FUNCTION" FUNCTION.old && mkdir "%s\\FUNCTION"' % (
            s.root, s.root)), "function-file: the file aside, then mkdir: %r" % command)
        unix, win = s.wine.tree("check-fix.bat")
        with open(unix, "w", newline="\r\n") as f:
            f.write("@echo off\n" + command + "\n")
        rc, out, err = s.wine.run("cmd", ["/c", win])
        s.c.equal(rc, 0, "function-file: the fix ran: %s%s" % (out, err))
        rc, out, err = s.run(["--json"])
        after = findings_of(s.c, "function-file, fixed", rc, out, err)
        s.c.equal([f["code"] for f in after if f["code"] == "FUNCTION_MISSING" or
                   (f["severity"] == "warning" and not wine_user_grant(f))], [],
                  "function-file: the fix cures it, and no other warning comes")
        s.c.ok(os.path.isdir(os.path.join(s.unix, "FUNCTION")) and
               os.path.isfile(os.path.join(s.unix, "FUNCTION.old")),
               "function-file: the folder is there, the file kept beside it")

    def registration_by_real_name(s, found):
        """A registered folder that the code page cannot name still exists, and --copies
        shows its real name."""
        c = s.c
        c.equal([f["code"] for f in found if f["code"] == "REGISTERED_PATH_MISSING"], [],
                "outside-code-page: the registered folder is not called missing")
        rc, out, err = s.wine.run(tool_in(s.root), ["--copies", "--json"])
        doc = load_json(c, out, "--copies") if c.equal(rc, 0, "--copies: %r" % err) else None
        mine = [r for r in doc["copies"]["registered"] if r["name"] == "QRNCHECK_CYRILLIC"] \
            if doc else []
        c.equal([(r["path"], r["pathExists"], r["holdsRoot"]) for r in mine], [(s.root, True, False)],
                "--copies: the registered path by its real name, holding no root")
        if doc:
            info = doc["copies"]
            c.equal((info["rootReadable"], info["installRoot"], info["lookup"]["copy"]),
                    (False, "", None), "--copies: the library has no root, as at its load")

    # (set-up, its finding, the severity[, a further check of the findings]). Each must show
    # that finding and no other warning.
    return [
        ("prefix-as-text", prefix_as_text, "ROOT_PREFIX_AS_TEXT", "warning"),
        ("other-copy-first", other_copy_first, "OTHER_COPY_FIRST", "warning"),
        ("path-near-limit", path_near_limit, "PATH_AT_LIMIT", "note"),
        ("path-little-room", path_little_room, "PATH_AT_LIMIT", "warning"),
        ("path-no-room", path_no_room, "PATH_AT_LIMIT", "warning"),
        ("no-java", no_java, "JAVA_ARCHIVES_MISSING", "note"),
        ("semicolon", semicolon, "ROOT_UNSAFE_IN_LIST", "warning"),
        ("outside-code-page", outside_code_page, "MODULE_PATH_UNREADABLE", "warning",
         registration_by_real_name),
        ("not-registered", not_registered, "ROOT_NOT_REGISTERED", "warning"),
        ("registered-twice", registered_twice, "ROOT_IN_SEVERAL_COPIES", "warning"),
        ("unreadable-first", unreadable_first, "LOOKUP_STOPS_EARLY", "warning"),
        ("path-missing", path_missing, "REGISTERED_PATH_MISSING", "note"),
        ("path-empty", path_empty, "REGISTERED_PATH_MISSING", "note"),
        # A warning: the root is the Wine user's, who may create the folder.
        ("function-missing", function_missing, "FUNCTION_MISSING", "warning", follow_mkdir),
        ("function-file", function_file, "FUNCTION_MISSING", "warning", follow_function_file),
        ("writable-by-everyone", writable_by_everyone, "SEARCH_PATH_WRITABLE", "warning",
         everyone_named),
        ("java-writable", java_writable, "SEARCH_PATH_WRITABLE", "warning", java_named),
        ("root-writable", root_writable, "SEARCH_PATH_WRITABLE", "warning", root_named),
        ("repeated", repeated, "REPEATED_ENTRY", "note"),
    ]


def check_findings(wine, c):
    """One set-up per finding: it shows that finding, and no other warning."""
    for name, change, code, severity, *further in check_setups(wine):
        s = CheckSetUp(wine, c, name)
        try:
            s.register("QRNCHECK_TREE", s.root)
            change(s)
            rc, out, err = s.run(["--json"])
            found = findings_of(c, name, rc, out, err)
            mine = [f for f in found if f["code"] == code]
            c.ok(len(mine) >= 1 and all(f["severity"] == severity for f in mine),
                 "%s: shows %s as a %s, got %r" % (name, code, severity, found))
            others = [f["code"] for f in found if f["severity"] == "warning" and f["code"] != code
                      and not wine_user_grant(f)]
            c.equal(others, [], name + ": no other warning")
            for check in further:
                check(s, found)
        finally:
            s.done()


def check_clean(wine, c):
    """A clean install tree, registered: no warning but the Wine user's own grant on each
    folder that the load put on PATH, in text and JSON."""
    s = CheckSetUp(wine, c, "clean")
    try:
        s.register("QRNCHECK_TREE", s.root)
        rc, out, err = s.run(["--json"])
        found = findings_of(c, "clean", rc, out, err)
        c.equal([f["code"] for f in found if not wine_user_grant(f)], [], "no other finding")
        # One cause, one finding: the Wine user may write in the root and in every folder
        # below it that the load searches, and the root's protection cures them all.
        folders = [s.root] + ["%s\\%s" % (s.root, folder)
                              for folder in ("BIN", "FUNCTION", "java", "tools")]
        c.equal([[(g["path"], g["variable"] if "variable" in g else None, g["sid"], g["owner"],
                   g["missing"], g["examined"]) for g in f["grants"]] for f in found],
                [[(folders[0], None, WINE_USER_SID, True, False, folders[0])] +
                 [(folder, variable, WINE_USER_SID, True, False, folder)
                  for folder, variable in zip(folders[1:], ["PATH", "PATH", "CLASSPATH",
                                                             "CLASSPATH"])]],
                "the Wine user's grant, one finding for the root and the folders below it: "
                "PATH's, and those of CLASSPATH's archives (CLASSPATH's bin is BIN, and "
                "java\\common.jar's folder is java)")
        c.equal([f["subject"] for f in found], ["%s and its BIN, FUNCTION, java, tools" % s.root],
                "where: the root and its folders")
        # Wine reports each folder as the Wine user's own: the details say both, folder by folder.
        c.equal([sum(d.endswith(WINE_USER_OWNS) for d in f["details"]) for f in found], [5],
                "each folder names the Wine user as the owner too: %r" % found)
        command = ('icacls "{0}" /setowner *S-1-5-32-544 /T && icacls "{0}" /inheritance:r '
                   '/grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F '
                   '*S-1-5-32-545:(OI)(CI)RX && icacls "{0}" /remove:g *{1} /T').format(
                       s.root, WINE_USER_SID)
        c.equal([(f.get("command"), f["fix"]) for f in found], [(
            command, "Protect the install root as the package does: " + command)],
            "the root's fix, with /T: one command for them all")
        # Followed as printed, from a batch file: cmd runs it through, but Wine's icacls
        # changes nothing (Wine keeps no ACLs), so the finding stays.
        unix, win = s.wine.tree("check-owner-fix.bat")
        with open(unix, "w", newline="\r\n") as f:
            f.write("@echo off\n" + command + "\n")
        rc, out, err = s.wine.run("cmd", ["/c", win])
        c.equal(rc, 0, "the root's fix ran: %s%s" % (out, err))
        rc, out, err = s.run(["--json"])
        c.equal([f.get("command") for f in findings_of(c, "clean, the root's fix run", rc, out, err)],
                [command], "Wine's icacls leaves the folders as they were")
        rc, out, err = s.run()
        c.equal(rc, 3, "text: exit code (%r)" % err)
        c.ok("Findings: 1 warning, 0 notes" in out, "text: says so\n" + out)
    finally:
        s.done()


def check_json(wine, c):
    """A set-up with several findings: the JSON document's findings, parsed, and the text
    tell the same."""
    s = CheckSetUp(wine, c, "several")
    try:
        make_several(s)
        # One copy registered, elsewhere: the count takes the singular.
        elsewhere_unix, elsewhere = wine.tree("check-elsewhere")
        fresh(elsewhere_unix)
        os.makedirs(elsewhere_unix)
        s.register("QRNCHECK_ELSEWHERE", elsewhere)
        rc, out, err = s.run(["--json"])
        found = findings_of(c, "several", rc, out, err)
        _, listed, _ = wine.run(tool_in(s.root), ["--copies", "--json"])
        registered = len(doc_of(listed)["copies"]["registered"])
        c.equal(registered, 1, "only the set-up's copy is registered")
        c.equal([("1 copy registered" in f["subject"]) for f in found
                 if f["code"] == "ROOT_NOT_REGISTERED"], [True], "one copy: the singular")
        c.equal(rc, 3, "exit code 3: there is a warning")
        # FUNCTION is a warning: the root is the Wine user's, who may create the folder. The
        # Wine user's rights are one finding, for the root and the folders below it.
        c.equal(sorted((f["code"], f["severity"]) for f in found), sorted([
            ("ROOT_NOT_REGISTERED", "warning"), ("JAVA_ARCHIVES_MISSING", "note"),
            ("FUNCTION_MISSING", "warning"), ("REPEATED_ENTRY", "note"),
            ("SEARCH_PATH_WRITABLE", "warning")]),
            "the findings")
        c.equal([[g["path"] for g in f["grants"]] for f in found if wine_user_grant(f)],
                [[s.root, s.root + "\\BIN", s.root + "\\tools"]],
                "the root, BIN and tools: the missing FUNCTION is FUNCTION_MISSING's")
        by_code = {f["code"]: f for f in found}
        protect_root = ('icacls "{0}" /setowner *S-1-5-32-544 /T && icacls "{0}" /inheritance:r '
                        '/grant:r *S-1-5-18:(OI)(CI)F *S-1-5-32-544:(OI)(CI)F '
                        '*S-1-5-32-545:(OI)(CI)RX && icacls "{0}" /remove:g *{1} /T').format(
                            s.root, WINE_USER_SID)
        make_function = 'mkdir "%s\\FUNCTION"' % s.root
        c.ok(s.root + "\\java" in by_code.get("JAVA_ARCHIVES_MISSING", {}).get("subject", ""),
             "the java finding names the folder")
        c.ok("c:\\LIB\\X.jar" in by_code.get("REPEATED_ENTRY", {}).get("subject", ""),
             "the repeated entry is named")
        # The same facts apart, beside the texts: positions as they stood before the load.
        facts = {code: {k: v for k, v in f.items() if k not in TEXT_KEYS and k != "grants"}
                 for code, f in by_code.items()}
        c.equal(facts, {
            # Registered under the folder's own name, which no copy has.
            "ROOT_NOT_REGISTERED": {"path": s.root, "key": COPIES_KEY_FULL, "command": (
                'reg add "%s\\qrninfo-check-several" /v "QRN Path Name" /t REG_SZ /d "%s" '
                '/reg:64 /f' % (COPIES_KEY, s.root))},
            "JAVA_ARCHIVES_MISSING": {"path": s.root + "\\java", "variable": "CLASSPATH",
                                      "store": "load"},
            "FUNCTION_MISSING": {"path": s.root + "\\FUNCTION", "variable": "PATH",
                                 "store": "load", "command": make_function},
            "REPEATED_ENTRY": {"path": "c:\\LIB\\X.jar", "variable": "CLASSPATH", "entry": 2,
                               "earlierEntry": 1, "store": "process"},
            # The root's: it holds folders of both variables.
            "SEARCH_PATH_WRITABLE": {"path": s.root, "command": protect_root},
        }, "the structured fields")
        c.equal({code: f["family"] for code, f in by_code.items()}, {
            "ROOT_NOT_REGISTERED": "registrations", "JAVA_ARCHIVES_MISSING": "classPath",
            "FUNCTION_MISSING": "searchPath", "REPEATED_ENTRY": "classPath",
            "SEARCH_PATH_WRITABLE": "searchPath"}, "each finding's family")
        c.equal((doc_of(out)["library"]["path"], doc_of(out)["library"]["root"]),
                (s.root + "\\BIN\\" + LIBRARY, s.root), "the library and its root")
        rc_text, text, _ = s.run()
        c.equal(rc_text, rc, "text: the same exit code")
        blocks = re.findall(r"^(warning|note) (\S+)\n  (.*)\n  where  (.*)\n  fix    (.*)$", text,
                            re.M)
        c.equal([dict(zip(["severity", "code", "problem", "subject", "fix"], b)) for b in blocks],
                [{k: f[k] for k in CHECK_KEYS} for f in found],
                "the text's findings are the JSON's:\n" + text)
        c.ok("Findings: 3 warnings, 2 notes" in text, "the text counts them:\n" + text)
        # A line per family, before the findings, with its verdict.
        c.equal(re.findall(r"^  (Library set-up|Search path|Registrations|Class path) +(.*)$",
                           text, re.M), [
            ("Library set-up", "ok"),
            ("Search path", "2 warnings: SEARCH_PATH_WRITABLE, FUNCTION_MISSING"),
            ("Registrations", "1 warning: ROOT_NOT_REGISTERED"),
            ("Class path", "2 notes: JAVA_ARCHIVES_MISSING, REPEATED_ENTRY")],
            "the summary:\n" + text)
        c.ok(text.index("  Class path ") < text.index("\nwarning "), "the summary comes first")
        # What the short form leaves out, --verbose shows: every detail, under its finding.
        c.equal(text.count("\n  also   "), 0, "no details without --verbose")
        rc_verbose, verbose, _ = s.run(["--verbose"])
        c.equal(rc_verbose, rc, "--verbose: the same exit code")
        blocks = re.findall(r"^(warning|note) (\S+)\n  .*\n  where  .*\n  fix    .*\n"
                            r"((?:  also   .*\n)*)", verbose, re.M)
        c.equal([(code, [line[len("  also   "):] for line in also.splitlines()])
                 for _, code, also in blocks],
                [(f["code"], [visible(d) for d in f.get("details", [])]) for f in found],
                "--verbose: each finding's details, as the JSON has them:\n" + verbose)
        c.ok("More: --verbose, qrninfo --explain CODE." in text and "--verbose" not in
             verbose.split("\n\n")[-1], "the text says that --verbose adds more, until it is given")
    finally:
        s.done()


# --- qrninfo --check against the stored Path ------------------------------------------------

ENV_KEYS = {"machine": "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
            "user": "HKCU\\Environment"}


class StoredEnvironment:
    """The machine's and the user's stored PATH and CLASSPATH, as the System Properties dialog
    would leave them; what a set-up changes is put back by restore()."""

    def __init__(self, wine, c):
        self.wine, self.c = wine, c
        self.saved = {(store, name): self.query(store, name)
                      for store in ENV_KEYS for name in ("PATH", "CLASSPATH")}

    def query(self, store, name):
        """(type, value as stored) or None."""
        rc, out, _ = self.wine.run("reg", ["query", ENV_KEYS[store], "/v", name])
        match = re.search(r"^\s+%s\s+(REG_\w+)\s+(.*)$" % name, out, re.M | re.I) if rc == 0 else None
        return (match.group(1), match.group(2)) if match else None

    def set(self, store, name, entries, kind="REG_EXPAND_SZ"):
        # reg runs without a shell: %SystemRoot% reaches the registry as it is written.
        rc, out, err = self.wine.run("reg", ["add", ENV_KEYS[store], "/v", name, "/t", kind,
                                             "/d", ";".join(entries), "/f"])
        self.c.equal(rc, 0, "reg add %s %s %r: %r %r" % (store, name, entries, out, err))

    def entries(self, store, name):
        value = self.query(store, name)
        return value[1].split(";") if value and value[1] else []

    def restore(self):
        for (store, name), value in self.saved.items():
            if value is None:
                self.wine.run("reg", ["delete", ENV_KEYS[store], "/v", name, "/f"])
            else:
                self.set(store, name, value[1].split(";"), value[0])


def same_path(a, b):
    return a.lower() == b.lower()


def moved_in_front(entries, mover, target):
    """The entries with mover taken from its place and put right in front of target."""
    rest = [e for e in entries if not same_path(e, mover)]
    at = [i for i, e in enumerate(rest) if same_path(e, target)][0]
    return rest[:at] + [mover] + rest[at:]


class StoredPathSetUp:
    """This copy's tree, registered, in the prefix of its own; a stale copy's tree beside it;
    a program in a folder outside every BIN. Each set-up changes the stored values and files."""

    def __init__(self, wine, c):
        self.wine, self.c = wine, c
        self.unix, self.root = sample_tree(wine, "stored-this")
        os.makedirs(os.path.join(self.unix, "FUNCTION"), exist_ok=True)
        self.stale_unix, self.stale = sample_tree(wine, "stored-stale")
        self.bin = self.root + "\\BIN"
        self.stale_bin = self.stale + "\\BIN"
        self.outside_unix, self.outside = wine.tree("stored-outside")
        fresh(self.outside_unix)
        os.makedirs(self.outside_unix)
        shutil.copy(wine.args.outside_program, os.path.join(self.outside_unix, "probe.exe"))
        self.stored = StoredEnvironment(wine, c)
        self.base = self.stored.entries("machine", "PATH")
        rc, _, err = wine.run("reg", ["add", COPIES_KEY + "\\QRNSTORED_THIS", "/v",
                                      "QRN Path Name", "/d", self.root, "/f"])
        c.equal(rc, 0, "reg add QRNSTORED_THIS: " + err)
        self.winepath = None
        self.classpath = None
        self.registered = []  # copies a set-up registers besides this one

    def register(self, name, root):
        rc, _, err = self.wine.run("reg", ["add", COPIES_KEY + "\\" + name, "/v",
                                           "QRN Path Name", "/d", root, "/f"])
        self.c.equal(rc, 0, "reg add %s: %s" % (name, err))
        self.registered.append(name)

    def unregister(self):
        for name in self.registered:
            self.wine.run("reg", ["delete", COPIES_KEY + "\\" + name, "/f"])
        self.registered = []

    def check(self):
        rc, out, err = self.wine.run(tool_in(self.root), ["--check", "--json"],
                                     classpath=self.classpath, winepath=self.winepath)
        found = findings_of(self.c, "stored-path", rc, out, err)
        self.outside_search = json.loads(out).get("outsideSearch") if found is not None else None
        return found

    def probe(self):
        """The two DLLs the program outside BIN loads, or its error line."""
        rc, out, err = self.wine.run(self.outside + "\\probe.exe", [], cwd=self.outside_unix,
                                     classpath=self.classpath, winepath=self.winepath)
        return out.strip().split("\n")

    def loads_this_copy(self, what):
        self.c.equal([line.lower() for line in self.probe()],
                     [(self.bin + "\\" + name).lower() for name in (LIBRARY, SERVICE)],
                     what + ": the program outside BIN loads this copy's DLLs")

    def done(self):
        self.stored.restore()
        self.wine.run("reg", ["delete", COPIES_KEY + "\\QRNSTORED_THIS", "/f"])


def stored_path_setups(s):
    """(name, set-up, [(code, severity, texts its subject or fix holds[, its JSON fields])],
    codes it must not give,
    what the program outside BIN loads before the fix or None, follow(finding) or None)."""
    stored, n = s.stored, len(s.base)
    machine_place = "(entry %d of the machine's Path)"
    half_unix, half = s.wine.tree("stored-half")
    system32 = os.path.join(s.wine.drive_c, "windows", "system32")
    tools_unix, tools = s.wine.tree("stored-tools")

    def follow_move(finding):
        match = re.search(r"(?:^|, )[Mm]ove (.+?) \(its entry (\d+)\) in front of (.+?) \(entry "
                          r"(\d+)\) in the machine's Path(?:;|$)", finding["fix"])
        # Where to edit it, among the details.
        s.c.ok(any(d.startswith("edit the machine's Path in System Properties") and "setx" in d
                   for d in finding.get("details", [])),
               "the details say where to edit the Path: %r" % finding)
        if not s.c.ok(match, "the fix says what to move: %r" % finding["fix"]):
            return
        entries = stored.entries("machine", "PATH")
        mover, target = match.group(1), match.group(3)
        s.c.ok(same_path(entries[int(match.group(2)) - 1], mover) and
               same_path(entries[int(match.group(4)) - 1], target),
               "the fix's entry numbers are those of the stored Path: %r" % finding["fix"])
        stored.set("machine", "PATH", moved_in_front(entries, mover, target))

    def stale_first():
        stored.set("machine", "PATH", s.base + [s.stale_bin, s.bin])

    def registered_first():
        s.register("QRNSTORED_STALE", s.stale)
        stored.set("machine", "PATH", s.base + [s.stale_bin, s.bin])

    def installer_appended():
        stored.set("machine", "PATH", s.base + [s.bin])

    def repeat_in_user():
        fresh(tools_unix)
        os.makedirs(tools_unix)
        stored.set("machine", "PATH", s.base + [tools, s.bin])
        stored.set("user", "PATH", [tools])

    def follow_user_repeat(finding):
        match = re.match(r"Take (.+?) off the user's Path at its entry (\d+)$", finding["fix"])
        s.c.ok(any(d.startswith("edit the user's Path in System Properties")
                   for d in finding.get("details", [])),
               "the details say where to edit the Path: %r" % finding)
        if s.c.ok(match, "the fix says what to take off: %r" % finding["fix"]):
            entries = stored.entries("user", "PATH")
            index = int(match.group(2)) - 1
            s.c.ok(same_path(entries[index], match.group(1)), "the fix's entry number")
            stored.set("user", "PATH", entries[:index] + entries[index + 1:])

    def started_in_front():
        stored.set("machine", "PATH", s.base + [s.bin])
        s.winepath = s.bin

    def system_folder_twice():
        stored.set("machine", "PATH", s.base + ["C:\\windows\\system32", s.bin])

    def in_system_folder():
        stored.set("machine", "PATH", s.base + [s.bin])
        for name in (LIBRARY, SERVICE):
            shutil.copy(os.path.join(s.stale_unix, "BIN", name), system32)

    def follow_system_folder(finding):
        match = re.search(r"move it out of (.+?); programs", finding["fix"])
        if s.c.ok(match and same_path(match.group(1), "C:\\windows\\system32"),
                  "the fix names the folder: %r" % finding["fix"]):
            name = finding["subject"].split(";")[0].split("\\")[-1]
            moved = os.path.join(s.stale_unix, "moved")
            os.makedirs(moved, exist_ok=True)
            shutil.move(os.path.join(system32, name), os.path.join(moved, name))

    def mixed():
        fresh(half_unix)
        os.makedirs(os.path.join(half_unix, "BIN"))
        shutil.copy(os.path.join(s.stale_unix, "BIN", SERVICE), os.path.join(half_unix, "BIN"))
        stored.set("machine", "PATH", s.base + [half + "\\BIN", s.bin])

    stray_unix, stray = s.wine.tree("stored-stray")

    def stray_library():
        # The library alone in a folder that is no copy's BIN, ahead of this copy's BIN.
        fresh(stray_unix)
        os.makedirs(os.path.join(stray_unix, "tools"))
        shutil.copy(os.path.join(s.stale_unix, "BIN", LIBRARY), os.path.join(stray_unix, "tools"))
        stored.set("machine", "PATH", s.base + [stray + "\\tools", s.bin])

    def follow_stray(finding):
        # Both findings give the same move; it is made once.
        if finding["code"] == "MIXED_COPIES":
            follow_move(finding)

    def prefix_as_text():
        stored.set("machine", "PATH", [s.root + "1\\BIN"] + s.base[1:] + [s.bin])

    def follow_prefix(finding):
        match = re.match(r"Put another folder in front of (.+?) in the machine's Path "
                         r"\((%SystemRoot%\\system32) will do\)", finding["fix"])
        if s.c.ok(match, "the fix says what to put in front: %r" % finding["fix"]):
            stored.set("machine", "PATH", [match.group(2)] + stored.entries("machine", "PATH"))

    missing = ["C:\\nowhere\\%02d\\" % i + "m" * 60 for i in range(9)]
    # Missing for this account only, maybe: never named as ones to take off. (Wine cuts a
    # stored Path of over about 1,000 characters when it starts a program: all stay short.)
    elsewhere = ["%QRNTEST_NOT_SET%\\bin", "\\\\qrnnoserver\\share\\bin"]

    def path_at_limit():
        stored.set("machine", "PATH", s.base + elsewhere + missing + [s.bin])
        rc, out, _ = s.wine.run(tool_in(s.root), ["--env", "--json"])
        length = len(json.loads(out)["environment"]["PATH"]["before"])
        # Real folders in front, so that only the stored entries name missing ones: PATH
        # then holds 32,730 characters, and this copy's two entries would take it past the
        # limit; without the missing ones, over 600 characters are left.
        room = 32730 - length - 1
        long_unix, long_root = s.wine.tree("stored-long")
        fresh(long_unix)
        entries = []
        while room - len(";".join(entries)) > 200:
            entries.append("%s\\%04d%s" % (long_root, len(entries), "l" * 80))
        last = "%s\\%04d" % (long_root, len(entries))
        entries.append(last + "l" * (room - len(";".join(entries)) - 1 - len(last)))
        for entry in entries:
            os.makedirs(os.path.join(long_unix, entry.split("\\")[-1]))
        s.winepath = ";".join(entries)
        s.c.equal(len(s.winepath), room, "path-at-limit: the folders in front")

    def follow_limit(finding):
        for index, entry in enumerate(missing[:3]):
            place = machine_place % (n + 1 + len(elsewhere) + index)
            s.c.ok("%s %s" % (entry, place) in finding["fix"],
                   "the fix names %s as a candidate: %r" % (entry, finding["fix"]))
        s.c.ok("and 6 more" in finding["fix"], "the fix counts the rest: %r" % finding["fix"])
        for entry in elsewhere:
            s.c.ok(entry not in finding["fix"],
                   "the fix leaves %s alone: %r" % (entry, finding["fix"]))
        s.c.ok("other accounts, services or logons may use them" in finding["fix"],
               "the fix says why those are left alone: %r" % finding["fix"])
        stored.set("machine", "PATH", [e for e in stored.entries("machine", "PATH")
                                       if e not in missing])

    def classpath_other_copy():
        # Registered: the finding names the copy.
        s.register("QRNSTORED_STALE", s.stale)
        stored.set("machine", "PATH", s.base + [s.bin])
        stored.set("machine", "CLASSPATH", [s.stale + "\\java\\qrnjcc.jar",
                                            s.root + "\\java\\qrnjcc.jar"], "REG_SZ")

    def follow_classpath(finding):
        match = re.search(r"[Ii]n the machine's CLASSPATH, put (.+?) in "
                         r"front of (.+?) \(taking them off where they stand later\)",
                         finding["fix"])
        s.c.ok(any(d.startswith("edit the machine's CLASSPATH in System Properties")
                   for d in finding.get("details", [])),
               "the details say where to edit CLASSPATH: %r" % finding)
        if s.c.ok(match, "the fix says what to put in front: %r" % finding["fix"]):
            ours = match.group(1).split(";")
            rest = [e for e in stored.entries("machine", "CLASSPATH")
                    if not any(same_path(e, o) for o in ours)]
            stored.set("machine", "CLASSPATH", ours + rest, "REG_SZ")

    def classpath_at_limit():
        stored.set("machine", "PATH", s.base + [s.bin])
        kept = s.root + "\\java\\qrnjcc.jar"
        list_length = len(";".join(class_path_list(s.root)) + ";")
        entries = [kept]
        while len(";".join(entries)) < 32766 - list_length + 40:
            entries.append("C:\\gone\\%04d\\" % len(entries) + "g" * 80 + ".jar")
        s.classpath = ";".join(entries)

    def follow_classpath_limit(finding):
        s.c.ok("C:\\gone\\0001\\" in finding["fix"] and
               "(entry 2 of CLASSPATH before the load, in neither stored CLASSPATH)" in
               finding["fix"], "the fix names the missing archives first: %r" % finding["fix"])
        # The value is this program's own: whatever started it sets it without them.
        s.classpath = s.classpath.split(";")[0]

    system_first = "%SystemRoot%\\system32"

    def installer_prepended():
        # An installer that put this copy's BIN first in the machine's Path.
        stored.set("machine", "PATH", [s.bin] + s.base)

    def ending_backslash():
        stored.set("machine", "PATH", [s.bin + "\\"] + s.base)

    def follow_system_first(finding):
        match = re.match(r"Put (%SystemRoot%\\system32) in front of (.+?) in the machine's Path, "
                         r"in System Properties", finding["fix"])
        if s.c.ok(match, "the fix says what to put first: %r" % finding["fix"]):
            stored.set("machine", "PATH", [match.group(1)] + stored.entries("machine", "PATH"))

    def launcher_first():
        # A launcher's set PATH=<root>\BIN;%PATH%.
        s.winepath = s.bin

    def follow_launcher(finding):
        match = re.search(r"let that put (%SystemRoot%\\system32) in front of (.+?); ",
                          finding["fix"])
        if s.c.ok(match and same_path(match.group(2), s.bin),
                  "the fix says what the launcher puts first: %r" % finding["fix"]):
            s.winepath = "C:\\windows\\system32;" + s.winepath

    def other_bin_first():
        # The other copy's BIN is entry 1: this one moved in front of it would be first.
        stored.set("machine", "PATH", [s.stale_bin] + s.base + [s.bin])

    def follow_move_first(finding):
        match = re.search(r"[Mm]ove (.+?) \(its entry (\d+)\) in front of (.+?) \(entry 1\) in "
                          r"the machine's Path, with (%SystemRoot%\\system32) in front of it ",
                          finding["fix"])
        if not s.c.ok(match, "the fix keeps a folder that is no copy's first: %r" % finding["fix"]):
            return
        entries = moved_in_front(stored.entries("machine", "PATH"), match.group(1), match.group(3))
        stored.set("machine", "PATH", [match.group(4)] + entries)

    def variable_entry():
        # The other copy's BIN stored as %QRNTEST_OLD%\BIN, as the Path editor shows it.
        stored.set("machine", "QRNTEST_OLD", [s.stale], "REG_SZ")
        stored.set("machine", "PATH", s.base + ["%QRNTEST_OLD%\\BIN", s.bin])
        s.undo.append(lambda: s.wine.run("reg", ["delete", ENV_KEYS["machine"], "/v",
                                                 "QRNTEST_OLD", "/f"]))

    def follow_variable(finding):
        match = re.search(r"[Mm]ove (.+?) \(its entry (\d+)\) in front of (%QRNTEST_OLD%\\BIN) "
                          r"\((.+?), entry (\d+)\) in the machine's Path(?:;|$)",
                          finding["fix"])
        s.c.ok(any(d.startswith("edit the machine's Path in System Properties")
                   for d in finding.get("details", [])),
               "the details say where to edit the Path: %r" % finding)
        if s.c.ok(match and same_path(match.group(4), s.stale_bin),
                  "the fix names the entry as stored, then what it names: %r" % finding["fix"]):
            stored.set("machine", "PATH", moved_in_front(stored.entries("machine", "PATH"),
                                                         match.group(1), match.group(3)))

    def classpath_wildcard():
        # Java expands the other copy's java\* to its archives.
        s.register("QRNSTORED_STALE", s.stale)
        stored.set("machine", "PATH", s.base + [s.bin])
        stored.set("machine", "CLASSPATH", [s.stale + "\\java\\*"], "REG_SZ")

    stale_library = s.stale_bin + "\\" + LIBRARY
    # What a program outside BIN meets, as the JSON lists it.
    s.expected_search = {
        "stale-first": [{"name": name, "path": folder + "\\" + name, "systemFolder": False,
                         "entry": entry, "store": "machine"}
                        for folder, entry in ((s.stale_bin, n + 1), (s.bin, n + 2))
                        for name in (LIBRARY, SERVICE)],
        "system-folder": [{"name": name, "path": "C:\\windows\\system32\\" + name,
                           "systemFolder": True} for name in (LIBRARY, SERVICE)] +
                         [{"name": name, "path": s.bin + "\\" + name, "systemFolder": False,
                           "entry": n + 1, "store": "machine"} for name in (LIBRARY, SERVICE)],
    }
    return [
        ("stale-first", stale_first,
         [("OTHER_COPY_FIRST", "warning",
           [stale_library + " " + machine_place % (n + 1), "an unregistered copy at " + s.stale,
            s.bin + " " + machine_place % (n + 2)],
           {"variable": "PATH", "store": "machine", "entry": n + 1, "earlierEntry": None,
            "path": stale_library, "copy": None})],
         ["REPEATED_ENTRY"], stale_library, follow_move),
        # A copy in use: the fix leaves the choice of which one comes first to the person.
        ("registered-first", registered_first,
         [("OTHER_COPY_FIRST", "warning",
           ["the copy QRNSTORED_STALE at " + s.stale,
            "if they are to use QRNSTORED_STALE, leave PATH as it is; if they are to use this "
            "copy, move " + s.bin], {"copy": "QRNSTORED_STALE"})],
         [], stale_library, follow_move),
        ("installer-appended", installer_appended, [],
         ["REPEATED_ENTRY", "OTHER_COPY_FIRST"], s.bin + "\\" + LIBRARY, None),
        ("repeat-in-user", repeat_in_user,
         [("REPEATED_ENTRY", "note",
           [tools + ": entry %d of the machine's Path and entry 1 of the user's Path" % (n + 1)],
           {"store": "user", "entry": 1, "earlierEntry": None})],
         [], None, follow_user_repeat),
        # PATH begins with this copy's BIN: the load adds nothing, and FUNCTION is on no PATH.
        ("started-in-front", started_in_front,
         [("REPEATED_ENTRY", "note",
           [s.bin + ": entry 1 of PATH before the load, in neither stored Path and entry %d of "
            "the machine's Path" % (n + 1), "Leave entry %d of the machine's Path as it is" %
            (n + 1)]),
          ("LOAD_ADDED_NOTHING", "warning", ["missing: %s\\FUNCTION from PATH" % s.root])],
         ["OTHER_COPY_FIRST"], None, None),
        ("installer-prepended", installer_prepended,
         [("LOAD_ADDED_NOTHING", "warning",
           [s.bin + " (entry 1 of the machine's Path)", "missing: %s\\FUNCTION from PATH" % s.root,
            "Put %s in front of %s in the machine's Path" % (system_first, s.bin)],
           {"variable": "PATH", "store": "machine", "entry": 1})],
         ["ROOT_PREFIX_AS_TEXT", "OTHER_COPY_FIRST"], s.bin + "\\" + LIBRARY, follow_system_first),
        # BIN\ is BIN: not "another folder".
        ("ending-backslash", ending_backslash,
         [("LOAD_ADDED_NOTHING", "warning", [s.bin + "\\ (entry 1 of the machine's Path)"])],
         ["ROOT_PREFIX_AS_TEXT", "OTHER_COPY_FIRST"], s.bin + "\\" + LIBRARY, follow_system_first),
        ("launcher-first", launcher_first,
         [("LOAD_ADDED_NOTHING", "warning",
           [s.bin + " (entry 1 of PATH before the load, in neither stored Path)"])],
         ["ROOT_PREFIX_AS_TEXT"], s.bin + "\\" + LIBRARY, follow_launcher),
        # Followed, the move would make PATH begin with this copy's root: a folder that is no
        # copy's goes first.
        ("other-bin-first", other_bin_first,
         [("OTHER_COPY_FIRST", "warning", [stale_library + " " + machine_place % 1])],
         ["ROOT_PREFIX_AS_TEXT"], stale_library, follow_move_first),
        ("variable-entry", variable_entry,
         [("OTHER_COPY_FIRST", "warning",
           ["%s (entry %d of the machine's Path, which the editor shows as %%QRNTEST_OLD%%\\BIN)"
            % (stale_library, n + 1)])],
         [], stale_library, follow_variable),
        ("classpath-wildcard", classpath_wildcard,
         [("CLASSPATH_OTHER_COPY", "warning",
           [s.stale + "\\java\\* (entry 1 of the machine's CLASSPATH), of the copy "
            "QRNSTORED_STALE at " + s.stale],
           {"copy": "QRNSTORED_STALE", "variable": "CLASSPATH", "store": "machine", "entry": 1})],
         [], None, follow_classpath),
        ("system-folder-twice", system_folder_twice,
         [("REPEATED_ENTRY", "note",
           ["C:\\windows\\system32: entries 1 and %d of the machine's Path" % (n + 1),
            "Leave it: a system folder"])],
         [], None, None),
        ("system-folder", in_system_folder,
         [("SYSTEM_FOLDER_COPY", "warning", ["C:\\windows\\system32\\" + LIBRARY]),
          ("SYSTEM_FOLDER_COPY", "warning", ["C:\\windows\\system32\\" + SERVICE])],
         ["OTHER_COPY_FIRST", "MIXED_COPIES"], "C:\\windows\\system32\\" + LIBRARY,
         follow_system_folder),
        ("mixed", mixed,
         [("MIXED_COPIES", "warning", [half + "\\BIN\\" + SERVICE + " " + machine_place % (n + 1)])],
         ["OTHER_COPY_FIRST"], s.bin + "\\" + LIBRARY, follow_move),
        ("stray-library", stray_library,
         [("MIXED_COPIES", "warning",
           [stray + "\\tools is no copy's BIN", "ove " + s.bin + " (its entry %d) in front of "
            % (n + 2) + stray + "\\tools (entry %d)" % (n + 1)]),
          ("OTHER_COPY_FIRST", "warning", [stray + "\\tools\\" + LIBRARY])],
         [], stray + "\\tools\\" + LIBRARY, follow_stray),
        ("prefix-as-text", prefix_as_text,
         [("ROOT_PREFIX_AS_TEXT", "warning", [s.root + "1\\BIN (entry 1 of the machine's Path)"])],
         [], None, follow_prefix),
        ("path-at-limit", path_at_limit,
         [("PATH_AT_LIMIT", "warning", ["characters before the load", "characters remain"])],
         [], None, follow_limit),
        ("classpath-other-copy", classpath_other_copy,
         [("CLASSPATH_OTHER_COPY", "warning",
           [s.stale + "\\java\\qrnjcc.jar (entry 1 of the machine's CLASSPATH), of the copy "
            "QRNSTORED_STALE at " + s.stale,
            s.root + "\\java\\qrnjcc.jar (entry 2 of the machine's CLASSPATH)",
            "if they are to use QRNSTORED_STALE, leave CLASSPATH as it is; if they are to use "
            "this copy, in the machine's CLASSPATH"],
           {"copy": "QRNSTORED_STALE", "variable": "CLASSPATH", "store": "machine", "entry": 1})],
         ["REPEATED_ENTRY"], None, follow_classpath),
        ("classpath-at-limit", classpath_at_limit,
         [("CLASSPATH_AT_LIMIT", "warning", ["characters before the load", "remain of 32,766"])],
         [], None, follow_classpath_limit),
    ]


def check_stored_path(wine, c):
    """Set-ups of the stored Path and CLASSPATH, in a prefix of their own: each gives its
    findings and not others; where it gives a fix, the test follows it, and then the finding
    is gone and a program outside BIN loads this copy's library."""
    install_tree(wine, c)
    s = StoredPathSetUp(wine, c)
    try:
        for name, change, wanted, unwanted, loads_before, follow in stored_path_setups(s):
            s.winepath = s.classpath = None
            s.undo = []
            try:
                change()
                found = s.check()
                for code, severity, texts, *fields in wanted:
                    mine = [f for f in found if f["code"] == code and f["severity"] == severity
                            and all(t in f["subject"] + "\n" + f["fix"] for t in texts)
                            and all(f.get(k) == v for k, v in (fields or [{}])[0].items())]
                    c.ok(len(mine) == 1, "%s: %s (%s) with %r, got %r" % (name, code, severity,
                                                                         texts, found))
                codes = [w[0] for w in wanted]
                if name in s.expected_search:
                    c.equal([dict(hit, path=hit["path"].lower()) for hit in s.outside_search],
                            [dict(hit, path=hit["path"].lower())
                             for hit in s.expected_search[name]],
                            name + ": what a program outside BIN meets, in order")
                c.equal([f["code"] for f in found if f["code"] in unwanted], [],
                        name + ": findings it must not give")
                # The Wine user may write in every tree: that finding is every set-up's.
                c.equal([f["code"] for f in found if f["severity"] == "warning" and
                         f["code"] not in codes and not wine_user_grant(f)], [],
                        name + ": no other warning")
                if loads_before is not None:
                    c.equal(s.probe()[0].lower(), loads_before.lower(),
                            name + ": what the program outside BIN loads")
                if follow is not None:
                    for finding in [f for f in found if f["code"] in codes]:
                        follow(finding)
                    after = s.check()
                    c.equal([f["code"] for f in after if f["code"] in codes], [],
                            name + ": the fix followed, the finding is gone: %r" % after)
                    c.equal([f["code"] for f in after
                             if f["severity"] == "warning" and not wine_user_grant(f)], [],
                            name + ": the fix followed, no warning")
                s.loads_this_copy(name)
            finally:
                for leftover in (LIBRARY, SERVICE):
                    path = os.path.join(wine.drive_c, "windows", "system32", leftover)
                    if os.path.exists(path):
                        os.remove(path)
                s.stored.restore()
                s.unregister()
                for undo in s.undo:
                    undo()
    finally:
        s.done()


# --- qrninfo --explain ------------------------------------------------------------------

SOURCES = os.path.join(HERE, "..", "..", "..", "tools", "qrninfo")


def source_codes():
    """Every finding code the checks can give, read from their sources (tools/qrninfo/ and the
    folders in it): the code passed to addFinding."""
    codes = set()
    for folder, _, names in sorted(os.walk(SOURCES)):
        for name in sorted(names):
            if name.endswith(".cpp"):
                with open(os.path.join(folder, name), encoding="utf-8") as f:
                    codes.update(re.findall(r'addFinding\(\s*[^,()]+,\s*"([A-Z][A-Z0-9_]*)"',
                                            f.read()))
    return codes


def help_codes(out):
    """The codes --help lists, each at the start of its line, and those it calls retired."""
    listed = set(re.findall(r"^  ([A-Z][A-Z0-9_]+) ", out, re.M))
    retired = set(re.findall(r"^  \(([A-Z][A-Z0-9_]+) is retired", out, re.M))
    return listed, retired


def explain(wine, c):
    """Every code the checks give, and every code --help lists, has its text: the code and
    its family, then what it means, why it matters and the fix, in paragraphs that fit an
    80-column console. A code given in other letter case is the same code; an unknown code,
    a missing one, or one with other options is a wrong command line."""
    tool = tool_in(wine.tree("installed")[1])
    given = source_codes()
    c.ok(len(given) > 20 and "SEARCH_PATH_WRITABLE" in given, "the codes in the sources: %r" % given)
    rc, out, _ = wine.run(tool, ["--help"])
    listed, retired = help_codes(out)
    c.equal(sorted(given - listed), [], "--help lists every code the checks give")
    c.equal(sorted(retired), ["CLASSPATH_EMPTY_FIRST"], "--help names the retired code")
    families = {"the library's own set-up", "the search path (PATH)",
                "the registrations of the copies", "the class path (CLASSPATH)"}
    for code in sorted(given | listed | retired):
        rc, out, err = wine.run(tool, ["--explain", code])
        lines = out.replace("\r\n", "\n").split("\n")
        head = re.match(r"^([A-Z_]+)(, retired)? \((.*)\)$", lines[0]) if lines else None
        c.ok(rc == 0 and err == "" and head and head.group(1) == code and
             head.group(3) in families and (head.group(2) is not None) == (code in retired),
             "--explain %s: its code and family first (rc %r, %r): %r" % (code, rc, err, lines[:1]))
        paragraphs = [p for p in "\n".join(lines[1:]).split("\n\n") if p.strip()]
        c.ok(len(paragraphs) >= (1 if code in retired else 3),
             "--explain %s: what it means, why, the fix: %r" % (code, paragraphs))
        c.equal([l for l in lines if len(l) > 79], [], "--explain %s: lines within 79" % code)
        rc_lower, lower, _ = wine.run(tool, ["--explain=" + code.lower()])
        c.equal((rc_lower, lower), (0, out), "--explain=%s: the same text" % code.lower())
    for args, message in (
            (["--explain", "NO_SUCH_CODE"], "no finding code NO_SUCH_CODE"),
            (["--explain"], "--explain needs a finding code"),
            (["--explain", "--json"], "--explain needs a finding code"),
            (["--explain", "REPEATED_ENTRY", "--json"], "--explain goes alone"),
            (["--check", "--explain", "REPEATED_ENTRY"], "--explain goes alone"),
            (["--explain", "REPEATED_ENTRY", "--explain", "PATH_AT_LIMIT"],
             "--explain given more than once"),
            (["--verbose"], "--verbose goes with --check only")):
        rc, out, err = wine.run(tool, args)
        # With --json, a wrong command line is a document too.
        if "--json" in args and out:
            out = "" if load_json(c, out, repr(args))["error"]["kind"] == "usage" else out
        c.ok(rc == 1 and out == "" and err.startswith("qrninfo: " + message),
             "%r: a wrong command line (rc %r, stdout %r, stderr %r)" % (args, rc, out, err))


SCENARIOS = {
    "install-tree": install_tree,
    "text-report": text_report,
    "json-report": json_report,
    "json-matches-text": json_matches_text,
    "json-escapes": json_escapes,
    "json-schema": json_schema,
    "classpath-already": classpath_already,
    "no-trace-exports": no_trace_exports,
    "no-library": no_library,
    "bad-options": bad_options,
    "help-version": help_version,
    "option-combinations": option_combinations,
    "copies": copies,
    "copies-double-byte": copies_double_byte,
    "wide-text": wide_text,
    "console": console,
    "outside-code-page": outside_code_page,
    "lost-entries": lost_entries,
    "unpaired-surrogates": unpaired_surrogates,
    "dll-verbatim-path": dll_verbatim_path,
    "hidden-characters": hidden_characters,
    "dll-search": dll_search,
    "unwritable-output": unwritable_output,
    "check-findings": check_findings,
    "check-clean": check_clean,
    "check-json": check_json,
    "check-stored-path": check_stored_path,
    "explain": explain,
}


def main():
    args = arguments(["--cmake", "--build-dir", "--wine-run", "--product-oss", "--lossy-library",
                      "--run-with-env", "--outside-program", "--registry-churn"], SCENARIOS)
    checks = Checks()
    SCENARIOS[args.scenario](Wine(args), checks)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
