#!/usr/bin/env python3
"""qrninfo --check on the library's own set-up and the machine's registrations, under Wine.

A table of set-ups, each a registered install tree changed in one respect, with the findings
it must give and those it must not. Where a finding's fix is a command, the command is run as
typed (from a batch file, by the prefix's cmd) and the check run again: the finding is gone,
and a program outside the copy's BIN still loads its library, whose lookup finds the copy.
The install tree and the tools come from qrninfo_check.py, whose command line this takes.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
import qrninfo_check as q
from checks import Checks, arguments

TREE = "QRNCHECK_TREE"
VIEW32 = "HKLM\\SOFTWARE\\WOW6432Node\\VYN\\QRN\\INSTALLEDCOPIES"
USER = "HKCU\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"
PACKAGES = "HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\PACKAGES"


def short_form(wine, win):
    """The 8.3 form of a path on C:, one component at a time from dir /x."""
    parts = win[3:].split("\\")
    short = "C:"
    for i, part in enumerate(parts):
        parent = "C:\\" + "\\".join(parts[:i])
        _, out, _ = wine.run("cmd", ["/c", "dir", "/x", parent])
        found = part
        for line in out.split("\n"):
            match = re.search(r"<DIR>\s+(\S+)\s+" + re.escape(part) + r"\s*$", line)
            if match:
                found = match.group(1)
        short += "\\" + found
    return short


class SetUp(q.CheckSetUp):
    """A registered tree (TREE), with registrations of any kind, all removed when done."""

    def __init__(self, wine, c, name, register=True):
        super().__init__(wine, c, name)
        self.keys = []
        self.moved_back = None
        if register:
            self.register(TREE, self.root)

    def add(self, key, path, kind="REG_SZ", view="/reg:64"):
        value = [] if path is None else ["/v", "QRN Path Name", "/t", kind, "/d", path]
        rc, out, err = self.wine.run("reg", ["add", key] + value + [view, "/f"])
        # Wine's reg writes its errors to stdout.
        self.c.equal(rc, 0, "reg add %s: stdout %r, stderr %r" % (key, out, err))
        self.keys.append((key, view))

    def register(self, name, path, kind="REG_SZ"):
        self.add(q.COPIES_KEY + "\\" + name, path, kind)

    def done(self):
        super().done()
        # What a fix added is removed too.
        for key, view in self.keys + [(q.COPIES_KEY + "\\" + TREE, "/reg:64")]:
            self.wine.run("reg", ["delete", key, view, "/f"])
        self.keys = []


def import_reg(wine, c, lines):
    """Imports registry lines with regedit, from a UTF-16 file: it carries names that no
    command line can (an unpaired surrogate) and types that reg.exe does not write."""
    unix, win = wine.tree("check-import.reg")
    text = "Windows Registry Editor Version 5.00\r\n\r\n" + "\r\n".join(lines) + "\r\n"
    with open(unix, "wb") as f:
        f.write(b"\xff\xfe" + text.encode("utf-16-le", "surrogatepass"))
    rc, out, err = wine.run("regedit", ["/s", win])
    c.equal(rc, 0, "regedit /s: %s%s" % (out, err))


def reg_hex(data):
    return ",".join("%02x" % b for b in data)


NAME_128 = "QRNCHECK_" + "N" * 119
LONG = "C:\\qrn-tests\\" + "x" * 1100


def findings_in(c, out, what):
    """The findings of a --check --json document (checked against the schema), or None; the
    grants that Wine reports on every folder are set aside."""
    doc = q.load_json(c, out, what) if out else None
    if not isinstance(doc, dict) or doc.get("findings") is None:
        return None
    for finding in doc["findings"]:
        # A fact held apart is one the texts name.
        texts = " ".join([finding[key] for key in ("problem", "subject", "fix")] +
                         finding.get("details", []))
        for key in q.NAMED_FIELDS:
            if key in finding:
                c.ok(q.visible(finding[key]) in texts, "%s: %s's %s %r is in its texts %r" % (
                    what, finding["code"], key, finding[key], texts))
    return [f for f in doc["findings"] if not q.wine_user_grant(f)]


def exit_code_of(out):
    """The exit code that the document's findings call for, Wine's grants included: 3 with a
    warning, else 0."""
    doc = json.loads(out)
    return 3 if any(f["severity"] == "warning" for f in doc.get("findings") or []) else 0


def follow(s, finding):
    """Runs the command of a finding's fix as a person would type it, from a batch file: the
    JSON's command, which the fix's text must hold as it stands."""
    command = finding.get("command")
    if not s.c.ok(command is not None and command in finding["fix"],
                  "the fix %r holds the command %r" % (finding["fix"], command)):
        return False
    unix, win = s.wine.tree("check-fix.bat")
    with open(unix, "w", newline="\r\n") as f:
        f.write("@echo off\n" + command + "\n")
    rc, out, err = s.wine.run("cmd", ["/c", win])
    return s.c.equal(rc, 0, "the fix %r ran: %s%s" % (command, out, err))


def follow_branch(s, finding, pattern):
    """A fix that depends on what only the person knows gives no command: the test, which
    knows, types the branch that applies, as the fix's text words it."""
    s.c.ok("command" not in finding, "a fix with branches gives no command: %r" % finding)
    match = re.search(pattern, finding["fix"])
    if not s.c.ok(match, "the fix words the branch %r: %r" % (pattern, finding["fix"])):
        return False
    finding = dict(finding, command=match.group(1))
    return follow(s, finding)


def loads_from_outside(s, root, copy):
    """A program outside BIN, with the copy's BIN on PATH, loads the copy's library by name;
    and the library, loaded from outside BIN, finds the copy."""
    unix, win = s.wine.tree("check-outside")
    q.fresh(unix)
    os.makedirs(unix)
    shutil.copy(os.path.join(s.wine.tree("installed")[0], "BIN", q.TOOL), unix)
    shutil.copy(s.wine.args.outside_program, os.path.join(unix, "probe.exe"))
    rc, out, err = s.wine.run(win + "\\probe.exe", [], cwd=unix, winepath=root + "\\BIN")
    s.c.equal((rc, out.strip().split("\n")),
              (0, [root + "\\BIN\\" + q.LIBRARY, root + "\\BIN\\" + q.SERVICE]),
              "the program outside BIN loads this copy's DLLs (%r)" % err)
    rc, out, err = s.wine.run(win + "\\" + q.TOOL,
                              ["--copies", "--json", "--dll", root + "\\BIN\\" + q.LIBRARY])
    doc = q.load_json(s.c, out, "--copies from outside BIN") if s.c.equal(
        rc, 0, "the library loads from outside BIN: %r" % err) else None
    if doc is not None:
        s.c.equal(doc["copies"]["lookup"]["copy"], copy, "the lookup finds " + str(copy))


def rename_library(s):
    os.rename(os.path.join(s.unix, "BIN", q.LIBRARY),
              os.path.join(s.unix, "BIN", "QRNINSTALL_ZUDUVED364.old.dll"))


def empty_trace_library(s):
    open(os.path.join(s.unix, "BIN", q.SERVICE), "wb").close()


def patched(name, *changes):
    """A change that rewrites the copy's file `name` in BIN: each change (field, value) puts a
    little-endian value into the file's headers, at a field named as the loader reads it;
    ("size", n) cuts the file to n bytes."""
    fields = {  # offset from the PE signature, size
        "machine": (4, 2), "sections": (6, 2), "optional-size": (20, 2),
        "characteristics": (22, 2), "magic": (24, 2), "size-of-image": (24 + 56, 4),
    }

    def change(s):
        path = os.path.join(s.unix, "BIN", name)
        with open(path, "rb") as f:
            data = bytearray(f.read())
        pe = int.from_bytes(data[60:64], "little")
        for field, value in changes:
            if field == "size":
                del data[value:]
                continue
            at, size = fields[field]
            data[pe + at:pe + at + size] = value.to_bytes(size, "little")
        with open(path, "wb") as f:
            f.write(data)
    return change


def library_replaced(s):
    """Another program's DLL under the library's name: here the trace library's."""
    shutil.copyfile(os.path.join(s.unix, "BIN", q.SERVICE), os.path.join(s.unix, "BIN", q.LIBRARY))


def library_folder(s):
    os.remove(os.path.join(s.unix, "BIN", q.LIBRARY))
    os.makedirs(os.path.join(s.unix, "BIN", q.LIBRARY))


# The branch of a fix that removes a registration, as the fix words it.
REMOVE_BRANCH = r"is not installed, remove (?:its registration|the key): (reg delete \S+ /reg:64 /f)"


def setups(wine):
    """(name, set-up, must give {code: severity}, must not give, exit code, follow the fix of,
    the copy the lookup then finds, a further check)."""

    def quotes(s):
        s.done()
        s.register(TREE, '"%s"' % s.root)

    def slashes(s):
        s.done()
        s.register(TREE, s.root.replace("\\", "/"))

    def expand(s):
        s.done()
        s.register(TREE, "%SystemDrive%" + s.root[2:], "REG_EXPAND_SZ")

    def trailing_dot(s):
        s.done()
        s.register(TREE, s.root + ".")

    def short_twice(s):
        s.register(TREE + "_SHORT", short_form(wine, s.root))

    def moved(s):
        # As an installer writes it, with the trailing backslash; then the folder moved away.
        s.done()
        old_unix, old = wine.tree("check-moved-from")
        q.fresh(old_unix)
        os.makedirs(old_unix)
        s.moved_back = (old_unix, old + "\\" + os.path.basename(s.unix))
        s.register("QRNCHECK_MOVED", s.moved_back[1] + "\\")

    def moved_here(s):
        # Moved, and kept where it now lies: registered there, it is found again.
        s.done()
        old_unix, old = wine.tree("check-moved-from")
        q.fresh(old_unix)
        os.makedirs(old_unix)
        s.register("QRNCHECK_MOVED", old + "\\" + os.path.basename(s.unix) + "\\")

    def moved_packaged(s):
        # Installed by the package, which keeps its own record of the folder, then moved.
        moved_here(s)
        key = PACKAGES + "\\QRNCHECK_MOVED"
        rc, _, err = wine.run("reg", ["add", key, "/v", "InstallDir", "/d",
                                      wine.tree("check-moved-from")[1] + "\\" +
                                      os.path.basename(s.unix) + "\\", "/reg:64", "/f"])
        s.c.equal(rc, 0, "reg add %s: %s" % (key, err))
        s.keys.append((key, "/reg:64"))

    def record_follows(s, found):
        """The package's record names the folder too, so that a repair lays it out here."""
        for f in found:
            if f["code"] == "REGISTRATION_MOVED":
                s.c.ok(('reg add "%s\\QRNCHECK_MOVED" /v InstallDir /t REG_SZ /d "%s" /reg:64 /f'
                        % (PACKAGES.replace("HKEY_LOCAL_MACHINE", "HKLM"), s.root)) in
                       f.get("command", ""), "the record follows: %r" % f)

    def unregistered(s):
        s.done()
        s.keys.append((q.COPIES_KEY + "\\" + os.path.basename(s.unix), "/reg:64"))

    def copied(s):
        # A copy of a registered copy, whose folder has the copy's name: the copy gets a name
        # of its own, as the original keeps its registration.
        s.done()
        original = SetUp(wine, s.c, "reg-copied-original", register=False)
        name = os.path.basename(s.unix)
        s.register(name, original.root)
        s.keys.append((q.COPIES_KEY + "\\" + name + "_2", "/reg:64"))

    def named_own(s, found):
        for f in found:
            if f["code"] == "ROOT_NOT_REGISTERED":
                # Its reason, for --verbose and the JSON's details.
                s.c.ok(any("is another copy's: this one looks copied from it" in d
                           for d in f.get("details", [])),
                       "the copy is told apart from the original: %r" % f)

    def unregistered_behind_broken(s):
        # A key the lookup cannot read: a registration the fix adds may be listed after it.
        unregistered(s)
        s.register("QRNCHECK_BROKEN", None)

    def broken_first(s, found):
        for f in found:
            if f["code"] == "ROOT_NOT_REGISTERED":
                s.c.ok("command" not in f and
                       "but first mend the registration QRNCHECK_BROKEN" in f["fix"],
                       "the broken registration is mended first, and no command: %r" % f)

    def verbatim(s):
        s.done()
        s.register(TREE, "\\\\?\\" + s.root)

    def long_path(s):
        # The root takes 233 characters; with BIN and the library's name, 263.
        parts = ["qrninfo-check-long", "x" * 100, "y" * 100]
        s.unix = os.path.join(wine.drive_c, "qrn-tests", *parts)
        s.root = "C:\\qrn-tests\\" + "\\".join(parts)
        q.fresh(s.unix)
        shutil.copytree(wine.tree("installed")[0], s.unix)
        # The installed tree has FUNCTION, as the package lays it out; java is the sample's.
        os.makedirs(os.path.join(s.unix, "java"))
        s.done()
        s.register(TREE, s.root)

    def dot_root(s):
        # Loaded by its \\?\ path, a library whose root ends in a dot: every program reads
        # that root as the folder without the dot, and the library refuses it.
        _, dot = q.sample_tree(wine, "check-reg-dot.")
        s.dll = "\\\\?\\" + dot + "\\BIN\\" + q.LIBRARY

    def drive_root(s):
        unix = os.path.join(wine.drive_c, "BIN")
        q.fresh(unix)
        shutil.copytree(os.path.join(wine.tree("installed")[0], "BIN"), unix)
        s.drive_bin = unix
        s.tree_root, s.root = s.root, "C:"
        s.done()
        # Listed before the tree's registration, C:\ holds the tree's folder too.
        s.register("QRNCHECK_DRIVE", "C:\\")
        s.register(TREE, s.tree_root)

    def parent_folder(s):
        s.register("QRNCHECK_PARENT", "C:\\qrn-tests")

    def view32(s):
        s.done()
        s.add(VIEW32.replace("\\WOW6432Node", "") + "\\" + TREE, s.root, view="/reg:32")

    def per_user(s):
        s.done()
        s.add(USER + "\\" + TREE, s.root, view="/reg:64")

    def no_value_first(s):
        s.register("QRNCHECK_BROKEN", None)

    def no_value_from_earlier(s):
        # Run from a copy listed before the broken key: the copy after it is named all the same.
        s.done()
        other = SetUp(wine, s.c, "reg-after-broken", register=False)
        s.register("QRNCHECK_AAA", s.root)
        s.register("QRNCHECK_BROKEN", None)
        s.register("QRNCHECK_TREE_AFTER", other.root)

    def unanswered(s):
        # Copies on a share that does not answer and on a drive this session does not map (an
        # administrator's prompt often maps none): either may be there. Beside them, one that
        # is gone.
        s.register("QRNCHECK_SHARE", "\\\\qrn-server\\share\\qrn")
        s.register("QRNCHECK_UNMAPPED", "Q:\\qrn")
        s.register("QRNCHECK_GONE", "C:\\qrn-tests\\qrninfo-check-gone-beside")

    def only_gone_named(s, found):
        named = [f.get("key") for f in found if f["code"] == "REGISTERED_PATH_MISSING"]
        s.c.equal(named, [q.COPIES_KEY_FULL + "\\QRNCHECK_GONE"],
                  "unanswered: only the gone copy's registration is named missing")
        for f in found:
            for word in ("QRNCHECK_SHARE", "QRNCHECK_UNMAPPED"):
                s.c.ok(word not in (f.get("command") or ""),
                       "unanswered: no command names %s: %r" % (word, f.get("command")))

    def binary_value(s):
        # The lookup reads the bytes of any type as text: the root, in the ANSI code page.
        s.done()
        s.register(TREE, "".join("%02x" % b for b in s.root.encode("cp1252")) + "00",
                   "REG_BINARY")

    def dword_value(s):
        # C:\ in four bytes, listed before the tree's registration: it holds the tree.
        s.register("QRNCHECK_DWORD", "0x005c3a43", "REG_DWORD")

    def qword_value(s):
        unix = os.path.join(wine.drive_c, "qrnq")
        os.makedirs(unix, exist_ok=True)
        s.made_folder = unix
        key = q.COPIES_KEY_FULL + "\\QRNCHECK_QWORD"
        import_reg(wine, s.c, ["[%s]" % key, '"QRN Path Name"=hex(b):' + reg_hex(b"C:\\qrnq\0")])
        s.keys.append((q.COPIES_KEY + "\\QRNCHECK_QWORD", "/reg:64"))

    def long_value(view):
        def change(s):
            # Listed before the tree's registration, in the view given.
            if view == "64":
                s.register("QRNCHECK_LONG", LONG)
            elif view == "32":
                s.add(VIEW32.replace("\\WOW6432Node", "") + "\\QRNCHECK_LONG", LONG,
                      view="/reg:32")
            else:
                s.add(USER + "\\QRNCHECK_LONG", LONG)
        return change

    def odd_name(name):
        def change(s):
            key = q.COPIES_KEY_FULL + "\\" + name
            import_reg(wine, s.c, ["[%s]" % key, '"QRN Path Name"="C:\\\\qrn-tests"'])
            s.odd_key = key
        return change

    def odd_name_named(name, shown):
        def check(s, found):
            named = [f for f in found if f["code"] == "COPY_NAME_OUTSIDE_CODE_PAGE"]
            for f in named:
                s.c.equal(f.get("copy"), name, "the registration apart, as the registry holds it")
                s.c.ok(shown in f["problem"], "its characters named: %r" % f["problem"])
                s.c.ok("?" in f["subject"], "the name as the lookup reads it: %r" % f["subject"])
                s.c.ok("File not found" not in f["problem"] + f["subject"] and
                       "let every user read" not in f["fix"], "not the system's words: %r" % f)
                s.c.ok("Registry Editor" in f["fix"] and "command" not in f and
                       "reg " not in f["fix"], "no command for a name that cannot be typed: %r"
                       % f["fix"])
                s.c.ok(TREE in f.get("copies", []), "the copy after it: %r" % f.get("copies"))
            # Done as the fix says, in Registry Editor (here by an import): the lookup finds the
            # tree again.
            import_reg(wine, s.c, ["[-%s]" % s.odd_key])
            rc, out, err = run_from(s)
            after = findings_in(s.c, out, "renamed away") or []
            s.c.equal([f["code"] for f in after if f["code"] == "COPY_NAME_OUTSIDE_CODE_PAGE"], [],
                      "the key gone, its finding is gone")
            loads_from_outside(s, s.root, TREE)
        return check

    def long_name(s):
        # 128 characters, listed before the tree's own registration, which goes.
        s.done()
        s.register(NAME_128, s.root)
        s.keys.append((q.COPIES_KEY + "\\" + NAME_128[:127], "/reg:64"))

    def renamed_shorter(s, found):
        named = [f for f in found if f["code"] == "COPY_NAME_NO_PROFILES"]
        s.c.ok(named and named[0].get("copy") == NAME_128 and "Rename" in named[0]["fix"],
               "the copy and the rename: %r" % named)
        # Renamed as the fix says (reg.exe renames nothing: a copy, then the old key deleted).
        old, new = q.COPIES_KEY + "\\" + NAME_128, q.COPIES_KEY + "\\" + NAME_128[:127]
        for args in (["copy", old, new, "/s", "/f", "/reg:64"], ["delete", old, "/reg:64", "/f"]):
            rc, out, err = s.wine.run("reg", args)
            s.c.equal(rc, 0, "reg %s: %s%s" % (args[0], out, err))
        rc, out, err = run_from(s)
        after = findings_in(s.c, out, "renamed") or []
        s.c.equal([f["code"] for f in after if f["code"] == "COPY_NAME_NO_PROFILES"], [],
                  "renamed to 127 characters, no finding")
        loads_from_outside(s, s.root, NAME_128[:127])

    def value_shown(kind, value):
        def check(s, found):
            shown = [f for f in found if kind in f["subject"]]
            s.c.ok(shown and value in shown[0]["subject"],
                   "the value and its type in the subject: %r" % found)
            copies_lookup(s, value, kind.strip("()"))
        return check

    def copies_lookup(s, value, kind):
        rc, out, err = s.wine.run(q.tool_in(s.root), ["--copies", "--json"])
        doc = q.load_json(s.c, out, "--copies") if s.c.equal(rc, 0, "--copies (%r)" % err) else None
        if doc is not None:
            shown = [(r["path"], r.get("valueType")) for r in doc["copies"]["registered"]]
            s.c.ok((value, kind) in shown,
                   "--copies shows the value as the lookup reads it, and its type: %r" % shown)

    def stops_early_named(s, found):
        stop = [f for f in found if f["code"] == "LOOKUP_STOPS_EARLY"]
        for f in stop:
            s.c.ok('the value "QRN Path Name" is missing' in f["problem"], "the cause in words: %r"
                   % f["problem"])
            s.c.ok("File not found" not in f["problem"] + f["subject"], "not the system's words")
            s.c.ok("repair" not in f["fix"], "no repair with the installer: %r" % f["fix"])
            s.c.ok("QRNCHECK_BROKEN" in f["subject"], "the registration that stops it is named")
            s.c.equal((f.get("copy"), f.get("errorCode")), ("QRNCHECK_BROKEN", 2),
                      "the registration and the system's error apart")
            s.c.ok(f.get("copies") and f["copies"][-1].startswith("QRNCHECK_TREE"),
                   "the copies after it apart: %r" % f.get("copies"))

    def names(*copies):
        def check(s, found):
            subjects = " ".join(f["subject"] for f in found)
            for copy in copies:
                s.c.ok(copy in subjects, "%s named in %r" % (copy, subjects))
        return check

    def corrected_to_root(s, found):
        for f in found:
            if f["code"] == "REGISTRATION_MISSPELT":
                s.c.ok('/d "%s"' % s.root in f["fix"], "the corrected value %r" % f["fix"])
                s.c.equal((f.get("correctedValue"), f.get("key")),
                          (s.root, "HKEY_LOCAL_MACHINE\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\" +
                           f.get("copy", "")), "the corrected value and key apart")

    def says(code, *words):
        """The finding of `code` says each of the words (that the findings are there at all,
        with their counts, the table's loop checks)."""
        def check(s, found):
            texts = " ".join(f["problem"] for f in found if f["code"] == code)
            for word in words:
                s.c.ok(word in texts, "%s says %r: %r" % (code, word, texts))
            s.c.ok("32-bit build" not in texts, "no other machine called a 32-bit build")
        return check

    library = q.LIBRARY
    # What the loader refuses: never handed to it (Wine's loader hangs on the first three).
    refused = [
        ("library-optional-size-0", patched(library, ("optional-size", 0)),
         "optional header is given as 0 bytes"),
        ("library-truncated", patched(library, ("size", 1024)), "run past the end of the file"),
        ("library-sections-past-file", patched(library, ("sections", 0xFFFF)),
         "section table of 65535 sections runs past the end of the file"),
        ("library-size-of-image-0", patched(library, ("size-of-image", 0)), "SizeOfImage) is 0"),
        ("library-32-bit-magic", patched(library, ("magic", 0x10B)), "a 32-bit module's"),
        ("library-arm64", patched(library, ("machine", 0xAA64)),
         "another processor, ARM64; this library is for x64 (AMD64)"),
        ("library-arm64ec", patched(library, ("machine", 0xA641)), "another processor, ARM64EC"),
        ("library-x86", patched(library, ("machine", 0x014C)), "another processor, x86 (32-bit)"),
        ("library-a-program", patched(library, ("characteristics", 0x0022)), "a program"),
        ("library-a-folder", library_folder, "it is a folder, not a library file"),
        ("library-another-dll", library_replaced, "it exports no sqleGetLevelInfo"),
    ]

    W, N = "warning", "note"
    return [(name, change, {"LIBRARY_NOT_LOADABLE": W}, ["TRACE_LIBRARY_NOT_LOADABLE"], 2,
             None, None, says("LIBRARY_NOT_LOADABLE", words))
            for name, change, words in refused] + [
        ("trace-library-optional-size-0", patched(q.SERVICE, ("optional-size", 0)),
         {"TRACE_LIBRARY_NOT_LOADABLE": W}, ["LIBRARY_NOT_LOADABLE"], 2, None, None,
         says("TRACE_LIBRARY_NOT_LOADABLE", "optional header is given as 0 bytes")),
    ] + [
        ("unanswered", unanswered, {"REGISTERED_PATH_MISSING": N}, [], 0, None, None,
         only_gone_named),
        ("binary-value", binary_value, {},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING", "REGISTRATION_MISSPELT"], 0, None,
         None, lambda s, found: copies_lookup(s, s.root, "REG_BINARY")),
        ("dword-value", dword_value, {"REGISTRATION_HOLDS_OTHERS": W},
         ["REGISTERED_PATH_MISSING", "ROOT_NOT_REGISTERED"], 3,
         ("REGISTRATION_HOLDS_OTHERS", REMOVE_BRANCH), TREE, value_shown("(REG_DWORD)", "C:\\")),
        ("qword-value", qword_value, {}, ["REGISTERED_PATH_MISSING", "ROOT_NOT_REGISTERED"], 0,
         None, None, lambda s, found: copies_lookup(s, "C:\\qrnq", "REG_QWORD")),
        ("long-value", long_value("64"), {"LOOKUP_STOPS_EARLY": W}, ["ROOT_NOT_REGISTERED"], 3,
         ("LOOKUP_STOPS_EARLY", r"if it is not, remove the key: (reg delete \S+ /reg:64 /f)"),
         TREE, names("QRNCHECK_LONG")),
        ("long-value-32", long_value("32"), {}, ["ROOT_NOT_REGISTERED"], 0, None, None, None),
        ("long-value-user", long_value("user"), {}, ["ROOT_NOT_REGISTERED"], 0, None, None,
         None),
        ("name-lone-surrogate", odd_name("QRNCHECK_LONE\ud800"),
         {"COPY_NAME_OUTSIDE_CODE_PAGE": W}, ["LOOKUP_STOPS_EARLY", "ROOT_NOT_REGISTERED"], 3,
         None, None, odd_name_named("QRNCHECK_LONE\ud800", "U+D800")),
        ("name-override", odd_name("QRNCHECK_RLO\u202eexe.txt"),
         {"COPY_NAME_OUTSIDE_CODE_PAGE": W}, ["LOOKUP_STOPS_EARLY", "ROOT_NOT_REGISTERED"], 3,
         None, None, odd_name_named("QRNCHECK_RLO\u202eexe.txt", "U+202E")),
        ("name-128", long_name, {"COPY_NAME_NO_PROFILES": W},
         ["ROOT_NOT_REGISTERED", "LOOKUP_STOPS_EARLY"], 3, None, None, renamed_shorter),
        ("quotes", quotes, {"REGISTRATION_MISSPELT": W},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 3, "REGISTRATION_MISSPELT", TREE,
         corrected_to_root),
        ("slashes", slashes, {"REGISTRATION_MISSPELT": W},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 3, "REGISTRATION_MISSPELT", TREE,
         corrected_to_root),
        ("expand", expand, {"REGISTRATION_MISSPELT": W},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 3, "REGISTRATION_MISSPELT", TREE,
         corrected_to_root),
        ("trailing-dot", trailing_dot, {"REGISTRATION_MISSPELT": N},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 0, "REGISTRATION_MISSPELT", TREE,
         corrected_to_root),
        ("short-twice", short_twice,
         {"REGISTRATION_MISSPELT": N, "ROOT_IN_SEVERAL_COPIES": W},
         ["REGISTERED_PATH_MISSING", "REGISTRATION_HOLDS_OTHERS"], 3,
         "REGISTRATION_MISSPELT", TREE, corrected_to_root),
        ("moved", moved, {"REGISTRATION_MOVED": W},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 3, None, None,
         names("QRNCHECK_MOVED")),
        # Registered where it lies now, with the package's record where there is one: a
        # removal would leave the files and the package refuses a folder with a library.
        ("moved-here", moved_here, {"REGISTRATION_MOVED": W},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 3, "REGISTRATION_MOVED",
         "QRNCHECK_MOVED", None),
        ("moved-packaged", moved_packaged, {"REGISTRATION_MOVED": W},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 3, "REGISTRATION_MOVED",
         "QRNCHECK_MOVED", record_follows),
        ("unregistered", unregistered, {"ROOT_NOT_REGISTERED": W}, ["REGISTERED_PATH_MISSING"], 3,
         "ROOT_NOT_REGISTERED", "qrninfo-check-reg-unregistered", None),
        ("unregistered-behind-broken", unregistered_behind_broken, {"ROOT_NOT_REGISTERED": W},
         ["REGISTERED_PATH_MISSING"], 3, None, None, broken_first),
        ("copied", copied, {"ROOT_NOT_REGISTERED": W}, ["REGISTERED_PATH_MISSING"], 3,
         "ROOT_NOT_REGISTERED", "qrninfo-check-reg-copied_2", named_own),
        # \\?\ is a spelling of the folder that the lookup does not take off.
        ("verbatim", verbatim, {"REGISTRATION_MISSPELT": W},
         ["ROOT_NOT_REGISTERED", "REGISTERED_PATH_MISSING"], 3, "REGISTRATION_MISSPELT", TREE,
         corrected_to_root),
        ("long-path", long_path, {"MODULE_PATH_UNREADABLE": W},
         ["ROOT_NOT_REGISTERED", "ROOT_UNSAFE_IN_LIST"], 3, None, None, None),
        ("dot-root", dot_root, {"MODULE_PATH_UNREADABLE": W},
         ["ROOT_NOT_REGISTERED", "LIBRARY_NOT_LOADABLE"], 3, None, None,
         names("qrninfo-check-reg-dot.")),
        ("drive-root", drive_root, {"COPY_AT_DRIVE_ROOT": W, "REGISTRATION_HOLDS_OTHERS": W},
         ["ROOT_PREFIX_AS_TEXT", "ROOT_NOT_REGISTERED"], 3, None, None,
         lambda s, found: names("QRNCHECK_DRIVE", TREE)(s, [
             f for f in found if f["code"] == "REGISTRATION_HOLDS_OTHERS"])),
        # No copy is installed in C:\qrn-tests itself: the branch that removes the key.
        ("parent-folder", parent_folder, {"REGISTRATION_HOLDS_OTHERS": W},
         ["ROOT_IN_SEVERAL_COPIES", "ROOT_NOT_REGISTERED"], 3,
         ("REGISTRATION_HOLDS_OTHERS", REMOVE_BRANCH), TREE, names("QRNCHECK_PARENT", TREE)),
        ("renamed-library", rename_library, {"LIBRARY_NOT_LOADABLE": W},
         ["TRACE_LIBRARY_NOT_LOADABLE", "ROOT_NOT_REGISTERED"], 2, "LIBRARY_NOT_LOADABLE", TREE,
         names("QRNINSTALL_ZUDUVED364.old.dll")),
        ("empty-trace-library", empty_trace_library, {"TRACE_LIBRARY_NOT_LOADABLE": W},
         ["LIBRARY_NOT_LOADABLE", "ROOT_NOT_REGISTERED"], 2, None, None, None),
        ("view-32", view32, {"REGISTRATION_NOT_READ": W}, ["ROOT_NOT_REGISTERED"], 3,
         "REGISTRATION_NOT_READ", TREE, names("WOW6432Node")),
        ("per-user", per_user, {"REGISTRATION_NOT_READ": W}, ["ROOT_NOT_REGISTERED"], 3,
         "REGISTRATION_NOT_READ", TREE, names("HKEY_CURRENT_USER")),
        # QRNCHECK_BROKEN is no installed copy: the branch that removes its key.
        ("no-value-first", no_value_first, {"LOOKUP_STOPS_EARLY": W}, ["ROOT_NOT_REGISTERED"],
         3, ("LOOKUP_STOPS_EARLY", REMOVE_BRANCH), TREE, stops_early_named),
        ("no-value-from-earlier", no_value_from_earlier, {"LOOKUP_STOPS_EARLY": W},
         ["ROOT_NOT_REGISTERED"], 3, ("LOOKUP_STOPS_EARLY", REMOVE_BRANCH), "QRNCHECK_AAA",
         lambda s, found: (stops_early_named(s, found),
                           names("QRNCHECK_TREE_AFTER")(s, found))),
    ]


def run_from(s):
    if getattr(s, "drive_bin", None):
        return s.wine.run("C:\\BIN\\" + q.TOOL, ["--check", "--json"])
    return s.run(["--json"])


def check_registrations(wine, c):
    for name, change, must, must_not, rc_wanted, fix_of, copy, further in setups(wine):
        s = SetUp(wine, c, "reg-" + name)
        try:
            change(s)
            rc, out, err = run_from(s)
            found = findings_in(c, out, name)
            if not c.ok(isinstance(found, list), "%s: findings (rc %r, %r)" % (name, rc, err)):
                continue
            # Without a load, 2; otherwise 3 exactly where there is a warning (Wine reports its
            # user's grant on every folder, a warning of its own).
            c.equal(rc, 2 if rc_wanted == 2 else exit_code_of(out), name + ": exit code (%r)" % err)
            if rc_wanted != 2:
                c.equal(any(f["severity"] == "warning" for f in found), rc_wanted == 3,
                        name + ": a warning of its own")
            codes = {f["code"]: f["severity"] for f in found}
            for code, severity in must.items():
                c.equal(codes.get(code), severity, "%s: %s in %r" % (name, code, found))
            for code in must_not:
                c.ok(code not in codes, "%s: no %s in %r" % (name, code, found))
            if further:
                further(s, found)
            if rc_wanted == 2:
                c.ok(re.match(r"qrninfo: cannot (load|use) ", err), name + ": the reason on stderr")
            if fix_of:
                # A code, or (a code, the branch of its fix that applies here).
                code, branch = fix_of if isinstance(fix_of, tuple) else (fix_of, None)
                fixed = [f for f in found if f["code"] == code]
                if fixed and (follow_branch(s, fixed[0], branch) if branch else
                              follow(s, fixed[0])):
                    rc, out, err = run_from(s)
                    after = findings_in(c, out, name + " after the fix") or []
                    c.equal([f for f in after if f["code"] == code], [],
                            name + ": after the fix, no " + code)
                    # Nothing new: the warnings after the fix are among those before it.
                    c.equal([f["code"] for f in after if f["severity"] == "warning" and
                             f["code"] not in codes], [],
                            name + ": after the fix, no new warning")
                    c.ok(rc in (0, 3), name + ": loads after the fix (%r)" % err)
                    loads_from_outside(s, s.root, copy)
            if s.moved_back:
                # Moved back, the copy is as registered again.
                old_unix, old = s.moved_back
                os.rename(s.unix, os.path.join(old_unix, os.path.basename(s.unix)))
                rc, out, err = wine.run(old + "\\BIN\\" + q.TOOL, ["--check", "--json"])
                after = findings_in(c, out, name + " moved back") or []
                c.equal([f["code"] for f in after if f["severity"] == "warning"], [],
                        name + ": moved back, no warning")
                loads_from_outside(s, old, "QRNCHECK_MOVED")
        finally:
            s.done()
            if getattr(s, "made_folder", None):
                shutil.rmtree(s.made_folder, ignore_errors=True)
            if getattr(s, "odd_key", None):
                import_reg(wine, c, ["[-%s]" % s.odd_key])
            if getattr(s, "drive_bin", None):
                shutil.rmtree(s.drive_bin, ignore_errors=True)


def help_lists_codes(wine, c):
    """--help explains every code that the table above looks for."""
    rc, out, _ = wine.run(q.tool_in(wine.tree("installed")[1]), ["--help"])
    c.equal(rc, 0, "--help: exit code")
    codes = set()
    for setup in setups(wine):
        codes.update(setup[2])
        codes.update(setup[3])
    for code in sorted(codes):
        c.ok(re.search(r"^  " + code + r" ", out, re.M) is not None, "--help explains " + code)


def check_all(wine, c):
    """--all: three registered copies, one with a renamed library, checked from another."""
    s = SetUp(wine, c, "all-1")
    trees = [SetUp(wine, c, "all-%d" % n, register=False) for n in (2, 3)]
    try:
        s.register("QRNCHECK_ALL2", trees[0].root)
        s.register("QRNCHECK_ALL3", trees[1].root)
        rename_library(trees[1])
        rc, out, err = s.run(["--json"])
        alone = findings_in(c, out, "--check") or []
        c.equal([f["code"] for f in alone if f["severity"] == "warning"], [],
                "without --all: nothing on this copy (rc %r, %r)" % (rc, err))
        rc, out, err = s.run(["--all", "--json"])
        found = findings_in(c, out, "--check --all") or []
        c.equal(rc, exit_code_of(out), "--all: exit code (%r)" % err)
        broken = [f for f in found if f.get("copy") == "QRNCHECK_ALL3"]
        c.equal([f["code"] for f in broken], ["LIBRARY_NOT_LOADABLE"], "the broken copy's finding")
        # Which copy each was made on, apart for scripts: none on qrninfo's own copy.
        c.equal(sorted((f["code"], f.get("checkedCopy")) for f in found if "checkedCopy" in f),
                [("LIBRARY_NOT_LOADABLE", "QRNCHECK_ALL3")], "checkedCopy: the broken copy")
        c.equal([f for f in found if f.get("copy") not in (None, "QRNCHECK_ALL3")], [],
                "nothing on the sound copies")
        c.ok(broken and trees[1].root + "\\BIN" in broken[0]["problem"] + broken[0]["subject"],
             "the broken copy's folder is named: %r" % broken)
        rc, text, _ = s.run(["--all"])
        c.ok("\n  where  copy QRNCHECK_ALL3: " in text, "the text names the copy:\n" + text)
        if broken and follow(s, broken[0]):
            rc, out, err = s.run(["--all", "--json"])
            c.equal((rc, findings_in(c, out, "--all after the fix")), (exit_code_of(out), []),
                    "--all after the fix: nothing (%r)" % err)
            loads_from_outside(s, trees[1].root, "QRNCHECK_ALL3")
        rc, out, err = wine.run(q.tool_in(s.root), ["--all"])
        c.equal(rc, 1, "--all without --check is a wrong command line")
        help_lists_codes(wine, c)
        check_all_own_set_up(s, c)
    finally:
        s.done()


def check_all_own_set_up(s, c):
    """--all: another copy's own set-up as its load would meet it, a missing FUNCTION folder
    and no product archive in its java folder, each a finding on that copy; the fix followed."""
    bare = SetUp(s.wine, c, "all-4", register=False)
    bare.remove("FUNCTION")
    shutil.rmtree(os.path.join(bare.unix, "java"))
    os.makedirs(os.path.join(bare.unix, "java"))
    s.register("QRNCHECK_ALL4", bare.root)
    rc, out, err = s.run(["--json"])
    c.equal([f["code"] for f in findings_in(c, out, "--check") or []
             if f.get("copy") == "QRNCHECK_ALL4"], [], "without --all: nothing on the copy")
    rc, out, err = s.run(["--all", "--json"])
    found = findings_in(c, out, "--check --all, FUNCTION and archives missing") or []
    on = {f["code"]: f for f in found if f.get("checkedCopy") == "QRNCHECK_ALL4"}
    c.equal(sorted(on), ["FUNCTION_MISSING", "JAVA_ARCHIVES_MISSING"], "the copy's own set-up")
    function = on.get("FUNCTION_MISSING", {})
    c.equal(function.get("path"), bare.root + "\\FUNCTION", "the copy's own FUNCTION")
    c.ok(bare.root + "\\java" in on.get("JAVA_ARCHIVES_MISSING", {}).get("subject", ""),
         "the copy's own java folder: %r" % on.get("JAVA_ARCHIVES_MISSING"))
    if function and follow(s, function):
        rc, out, err = s.run(["--all", "--json"])
        after = findings_in(c, out, "--all after mkdir") or []
        c.equal([f["code"] for f in after if f.get("checkedCopy") == "QRNCHECK_ALL4"],
                ["JAVA_ARCHIVES_MISSING"], "FUNCTION made: only the archives' note is left")
        c.ok(os.path.isdir(os.path.join(bare.unix, "FUNCTION")), "the fix made the folder")


def folder_of_command(command):
    """The key's copy name and the folder of a reg add command, or None."""
    match = re.match(r'reg add "[^"]*\\([^"\\]+)" /v "QRN Path Name" /t \S+ /d "([^"]*)"',
                     command or "")
    return match.groups() if match else None


def check_churn(wine, c):
    """--check --all while another process adds and removes registrations: every run ends as
    --check ends, with a whole document, and no finding carries another copy's folder. The
    stable copies are listed after the changing ones, so that each registration added or
    removed moves them to another place in the listing."""
    s = SetUp(wine, c, "churn")
    unix, win = wine.tree("churn-copies")
    q.fresh(unix)
    stable = []
    try:
        for n in range(6):
            name = "QRNSTABLE_%02d" % n
            os.makedirs(os.path.join(unix, name, "BIN"))
            s.register(name, win + "\\" + name)
            stable.append(name)
        # Half of the changing registrations name folders that exist, without a library.
        for n in range(0, 16, 2):
            os.makedirs(os.path.join(unix, "QRNCHURN_%02d" % n, "BIN"))
        churn = subprocess.Popen([wine.args.wine_run, wine.args.registry_churn, "30", "QRNCHURN",
                                  win], env=wine.environment(), stdout=subprocess.PIPE,
                                 stderr=subprocess.PIPE)
        time.sleep(2)
        runs = 0
        started = time.time()
        while time.time() - started < 24 and churn.poll() is None:
            rc, out, err = s.run(["--all", "--json"])
            runs += 1
            what = "--check --all under churn, run %d" % runs
            if not c.ok(rc in (0, 3), "%s: exit code %r (%r)" % (what, rc, err)):
                continue
            found = findings_in(c, out, what)
            if not c.ok(isinstance(found, list), what + ": findings"):
                continue
            for f in found:
                # Each copy's findings name its own folder and nothing of another copy's.
                copy = f.get("checkedCopy") or f.get("copy")
                if copy is None or not copy.startswith(("QRNCHURN_", "QRNSTABLE_")):
                    continue
                folder = win + "\\" + copy
                if "path" in f:
                    c.ok(f["path"] == folder or f["path"].startswith(folder + "\\"),
                         "%s: %s of %s names its own folder: %r" % (what, f["code"], copy,
                                                                     f["path"]))
                pair = folder_of_command(f.get("command"))
                if pair is not None:
                    c.equal(pair, (copy, folder), what + ": the command's copy and its folder")
        out, err = churn.communicate(timeout=120)
        c.ok(runs >= 5, "--check --all ran %d times under churn" % runs)
        c.equal(churn.returncode, 0, "the churn ran (%r)" % err)
        c.ok(int(out.decode().strip() or 0) > 100,
             "registrations changed during the runs (%s rounds)" % out.decode().strip())
    finally:
        s.done()
        q.fresh(unix)


def check_all_refused(wine, c):
    """--all: registered copies whose library the loader refuses, each a finding on its copy."""
    s = SetUp(wine, c, "all-refused")
    broken = {
        "QRNCHECK_REFUSED_OPTIONAL": (patched(q.LIBRARY, ("optional-size", 0)),
                                      "optional header is given as 0 bytes"),
        "QRNCHECK_REFUSED_TRUNCATED": (patched(q.LIBRARY, ("size", 1024)),
                                       "run past the end of the file"),
        "QRNCHECK_REFUSED_SECTIONS": (patched(q.LIBRARY, ("sections", 0xFFFF)),
                                      "section table of 65535 sections"),
        "QRNCHECK_REFUSED_IMAGE": (patched(q.LIBRARY, ("size-of-image", 0)), "SizeOfImage"),
        "QRNCHECK_REFUSED_ARM64": (patched(q.LIBRARY, ("machine", 0xAA64)),
                                   "another processor, ARM64;"),
        "QRNCHECK_REFUSED_ARM64EC": (patched(q.LIBRARY, ("machine", 0xA641)),
                                     "another processor, ARM64EC;"),
        "QRNCHECK_REFUSED_FOLDER": (library_folder, "it is a folder"),
    }
    try:
        for n, (name, (change, _)) in enumerate(sorted(broken.items())):
            tree = SetUp(wine, c, "all-refused-%d" % n, register=False)
            change(tree)
            s.register(name, tree.root)
        rc, out, err = s.run(["--all", "--json"])
        found = findings_in(c, out, "--check --all") or []
        c.equal(rc, exit_code_of(out), "--all: exit code (%r)" % err)
        for name, (_, words) in sorted(broken.items()):
            on = [f for f in found if f.get("checkedCopy") == name]
            c.equal([f["code"] for f in on], ["LIBRARY_NOT_LOADABLE"], name + ": its finding")
            c.ok(on and words in on[0]["problem"], "%s: %r in %r" % (name, words, on))
    finally:
        s.done()


SCENARIOS = {"check-registrations": check_registrations, "check-all": check_all,
             "check-all-refused": check_all_refused, "check-churn": check_churn}


def main():
    args = arguments(["--cmake", "--build-dir", "--wine-run", "--product-oss", "--lossy-library",
                      "--run-with-env", "--outside-program", "--registry-churn"], SCENARIOS)
    checks = Checks()
    SCENARIOS[args.scenario](q.Wine(args), checks)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
