#!/usr/bin/env python3
"""Generated machines for qrninfo --check: every fix it prints, followed, cures what it names.

Machine k is made from its number alone (random.Random(k)), from a small grammar: copies
(registered, unregistered, moved, copied, stale, at a drive root, in a profile, under Program
Files, on drive M: that stands for the share \\\\qrnserver\\dist), their registrations
(spellings, views, value types, keys without a value, a mapped drive's copy by its share's
name or by its drive), the machine's and the user's stored Path and CLASSPATH (order,
spellings, %VAR%; dir\\* entries: another copy's java\\* or tools\\* ahead of this copy's
archives, a java folder without archives or none at all, this copy's own, spelt JAVA\\* or
java\\\\*), a launcher's PATH, where qrninfo runs from, and whether --check --all is followed
too. One batch file of reg, mkdir and copy lays the machine out from the install tree; a
failure leaves it behind, with a shell script that makes the prefix ready and runs it, so
that the machine can be rebuilt by hand.

On each machine: qrninfo --check --json; each fix that is a command is run from cmd as
printed, each stated edit of a registry value, a stored Path or CLASSPATH, the launcher or a
file is made; --check again, one fix at a time. On a machine drawn for it, the same again
from the machine as it was made, with --check --all --json. Properties:
  cures      the followed fix's finding is gone
  no-new     no warning appears that was not there before it
  loads      a program outside BIN then loads the copy the fix aimed at (its DLLs, or the
             library's lookup from the copy's folder finds the copy's registration)
  adds       the load still adds this copy's folders to PATH where it added them before
  gate       no command names what no fix may touch (a profile folder, a drive or X:
             without its backslash, the Windows and system folders, Program Files itself, a
             share's root, a folder that holds another live copy; a registration of a live
             copy deleted), no command is one branch of a fix, no fix puts a profile folder
             on the machine's Path or moves one forward there, and no registration of a
             copy's folder is refused for that copy itself
  finds      where CLASSPATH, as the machine was made, gives Java programs outside BIN
             another copy's archives before this copy's, --check names that entry in a
             CLASSPATH_OTHER_COPY, and gives none where this copy's or no copy's come first;
             --all names each other registered copy's FUNCTION that is no folder and java
             folder without archives, for that copy
  all        --all gives every finding that --check gives, alike (before and after the
             fixes), and does not check the copy it runs from again as another
  for-copy   a command of a finding --all made on another copy's folder names that copy's
             folder alone
Under Wine every folder is owned by its user, who may write there: SEARCH_PATH_WRITABLE for
that owner is set aside, and nothing else.

usage: check_trials.py --machines N --start S [--also K...] [--jobs J] [--keep DIR]
                       [--verbose]
                       --cmake ... --build-dir ... --wine-run ... --outside-program ...
       (the prefix: QRN_WINEPREFIX, or one per job made from --prefix-base)
"""
import argparse
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time
import traceback

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
import qrninfo_check as q

TRIALS = "C:\\qrn-trials"
AREA = TRIALS + "\\m"  # every machine's own folders, made again for each
INSTALLED = TRIALS + "\\installed"
OUTSIDE = TRIALS + "\\outside"  # a folder outside every copy's BIN
DRIVE_D = TRIALS + "\\drive-d"  # what D: stands for (dosdevices\d:)
# Drive M: stands for the share \\qrnserver\dist, whose folder is SHARED: Wine takes a drive
# for a mapped one where its link names dosdevices\unc\<server>\<share> and the drive's type
# is "network" (HKLM\Software\Wine\Drives), and WNetGetConnection then names the share.
MAPPED = "M:"
SHARE = "\\\\qrnserver\\dist"
SHARED = TRIALS + "\\share"
NO_ARCHIVES = AREA + "\\lib\\java"  # a java folder that holds no archive
NO_FOLDER = AREA + "\\gone\\java"
PROGRAM_FILES = "C:\\Program Files\\QRN trials"
TOOLS = "C:\\Tools"
COPIES = "SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"
ENVIRONMENT = {"machine": "HKLM\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment",
               "user": "HKCU\\Environment"}
BASE_PATH = ["%SystemRoot%\\system32", "%SystemRoot%", "%SystemRoot%\\system32\\wbem"]
SYSTEM32 = "C:\\windows\\system32"
VARIABLES = ["QRNT_V1", "QRNT_V2", "QRNT_V3", "QRNT_V4"]
NAMES = ["ALPHA", "BRAVO", "CORE", "DELTA", "EAST", "QA16", "QRN", "WEST", "ZULU"]
ARCHIVES = ["java\\qrnjcc.jar", "java\\common.jar", "tools\\qrnXTrigger.jar"]
LIBRARY, SERVICE, TOOL = q.LIBRARY, q.SERVICE, q.TOOL
KEY_PREFIX = {"hklm64": "HKLM\\" + COPIES, "hklm32": "HKLM\\" + COPIES, "hkcu": "HKCU\\" + COPIES}
FULL_KEY = "HKEY_LOCAL_MACHINE\\" + COPIES


def folded(path):
    """A path as Windows compares it: case aside, without the backslashes that may end it
    (C:\\ keeps its own)."""
    path = path.lower().replace("/", "\\")
    while len(path) > 3 and path.endswith("\\"):
        path = path[:-1]
    return path


def within(path, folder):
    """Whether path is folder or lies below it."""
    path, folder = folded(path), folded(folder)
    return path == folder or path.startswith(folder.rstrip("\\") + "\\")


def batch_text(text):
    """One argument in a batch file, as the programs' argument parser reads it back: in double
    quotes, a quote in it and the backslashes before a quote escaped, and % doubled for cmd."""
    out, backslashes = "", 0
    for ch in text.replace("%", "%%"):
        if ch == "\\":
            backslashes += 1
            continue
        out += "\\" * (2 * backslashes + 1 if ch == '"' else backslashes) + ch
        backslashes = 0
    return '"%s"' % (out + "\\" * (2 * backslashes))


# --- the grammar --------------------------------------------------------------------------


class Copy:
    def __init__(self, name, root, state):
        self.name, self.root, self.state = name, root, state
        self.java = "archives"      # archives, empty (the folder alone), none
        self.function = "folder"    # folder, missing, file
        self.library = "sound"      # sound, renamed
        self.registered_at = None   # where its registration says it is (moved: its old folder)
        self.mapped = False         # on drive M:, the share SHARE

    @property
    def live(self):
        return self.state != "stale"

    @property
    def bin(self):
        return self.root + "\\BIN"


class Registration:
    def __init__(self, name, view, value, kind, copy, spelling="exact"):
        self.name, self.view, self.value, self.kind, self.copy = name, view, value, kind, copy
        self.spelling = spelling

    def key(self):
        return KEY_PREFIX[self.view] + "\\" + self.name

    def describe(self):
        value = "no value" if self.value is None else "%s %s" % (self.kind, self.value)
        return "%s (%s): %s" % (self.key(), self.view, value)


class Machine:
    """One machine's set-up, made from its number alone."""

    def __init__(self, number, user):
        self.number, self.user = number, user
        self.profile = "C:\\users\\" + user
        r = random.Random(number)
        self.copies = []
        self.registrations = []
        self.variables = {}  # the machine's stored variables that Path entries use
        self.stored = {("machine", "PATH"): list(BASE_PATH), ("user", "PATH"): None,
                       ("machine", "CLASSPATH"): None, ("user", "CLASSPATH"): None}
        self.launcher = None  # entries a launcher puts in front of PATH for qrninfo
        self.run_from = None  # a copy, or a folder that qrninfo.exe is copied into alone
        self.system_dlls = None  # the copy whose DLLs stand in the system folder as well
        self.stray = None  # a folder that is no copy's BIN, holding a library, on the Path
        self.notes = []
        self.make(r)

    def place(self, r, name, used_drive):
        kinds = ["plain"] * 8 + ["spaced"] * 2 + ["program-files"] * 2 + ["profile"] * 2
        if not used_drive:
            kinds.append("drive-root")
        kind = r.choice(kinds)
        return kind, {"plain": AREA + "\\" + name,
                      "spaced": AREA + "\\with space\\" + name,
                      "program-files": PROGRAM_FILES + "\\" + name,
                      "profile": self.profile + "\\qrn-trials\\" + name,
                      "drive-root": "D:"}[kind]

    def make(self, r):
        names = r.sample(NAMES, r.randint(1, 4))
        used_drive = False
        for name in names:
            kind, root = self.place(r, name, used_drive)
            used_drive = used_drive or kind == "drive-root"
            state = r.choice(["registered"] * 11 + ["unregistered"] * 3 + ["moved"] * 2 +
                             ["copied"] * 2 + ["stale"] * 2)
            if state == "moved" and kind == "drive-root":
                state = "registered"
            copy = Copy(name, root, state)
            copy.java = r.choice(["archives"] * 6 + ["empty", "none"])
            copy.function = r.choice(["folder"] * 7 + ["missing", "missing", "file"])
            copy.library = r.choice(["sound"] * 9 + ["renamed"])
            if state == "moved":
                # Moved into another folder of the same name: its registration names the old.
                copy.registered_at = root
                copy.root = AREA + "\\moved\\" + name
            self.copies.append(copy)
            if state == "copied":
                # Copied from a registered copy, which stays where it is.
                copy.state = "unregistered"
                original = Copy(name + "_ORIGINAL", copy.root, "registered")
                copy.root = AREA + "\\copied\\" + name
                copy.name = name + "_COPY"
                self.copies.append(original)
        for copy in self.copies:
            if copy.state in ("registered", "moved", "stale"):
                self.register(r, copy)
        # Keys that hold no path: one left over, or a second key of a live copy.
        if r.random() < 0.15:
            live = [c for c in self.copies if c.live]
            self.registrations.append(Registration(
                r.choice(["AAA_LEFTOVER", "MMM_LEFTOVER", "QRN_OLD"]), "hklm64", None, None,
                r.choice(live + [None, None])))
        # A registration of a folder that holds others: their parent, or a drive root.
        if r.random() < 0.08:
            holder = r.choice([AREA, AREA + "\\", "D:\\"])
            self.registrations.append(Registration("AAA_PARENT", "hklm64", holder, "REG_SZ",
                                                   None))
        # The same folder twice.
        if r.random() < 0.05 and self.registrations:
            twin = r.choice([g for g in self.registrations if g.copy is not None] or [None])
            if twin is not None:
                self.registrations.append(Registration(twin.name + "_TWIN", "hklm64",
                                                       twin.copy.root, "REG_SZ", twin.copy,
                                                       "twin"))
        r.shuffle(self.registrations)
        self.make_environment(r)
        live = [c for c in self.copies if c.live]
        if not live:
            live = [self.copies[0]]
            self.copies[0].state = "unregistered"
        runnable = [c for c in live if c.library == "sound"] or live
        self.run_from = r.choice(runnable * 12 + [TOOLS, self.profile + "\\Desktop"])
        if r.random() < 0.05:
            self.system_dlls = (r.choice(live), r.choice([True, False]))
        # Draws added to the grammar come last, so that what each number made before stays as
        # it was: the fixed cases in the tests are machines by their numbers.
        for g in self.registrations:
            if g.kind == "REG_SZ" and g.value is not None and r.random() < 0.04:
                g.kind = "REG_MULTI_SZ"
        # An installer's trailing backslash on top of another spelling.
        for g in self.registrations:
            if g.spelling in ("quotes", "slashes", "expand", "variable", "short", "verbatim",
                              "case") and r.random() < 0.3:
                sep = "/" if g.spelling == "slashes" else "\\"
                g.value = g.value[:-1] + sep + '"' if g.value.endswith('"') else g.value + sep
                g.spelling += "+backslash"
        # Later still: a copy on a mapped drive, dir\* entries that must be judged, and
        # whether --check --all is followed as well.
        if r.random() < 0.07:
            self.add_mapped_copy(r)
        if r.random() < 0.15:
            self.make_class_path(r)
        self.every_copy = r.random() < 0.25

    def add_mapped_copy(self, r):
        """A copy on drive M:, which stands for the share, registered by the share's name (the
        lookup compares text, and finds no copy for programs started from M:) or by its drive."""
        taken = {c.name.split("_")[0] for c in self.copies}
        name = r.choice([n for n in NAMES if n not in taken])
        copy = Copy(name, MAPPED + "\\" + name, "registered")
        copy.mapped = True
        copy.java = r.choice(["archives"] * 3 + ["none"])
        copy.function = r.choice(["folder"] * 3 + ["missing"])
        self.copies.append(copy)
        share = r.random() < 0.7
        value = (SHARE if share else MAPPED) + "\\" + name
        spelling = "share" if share else "exact"
        if r.random() < 0.2:
            value += "\\"
            spelling += "+backslash"
        self.registrations.append(Registration(name, "hklm64", value, "REG_SZ", copy, spelling))
        if r.random() < 0.5:
            self.stored[("machine", "PATH")].append(copy.bin)
        if r.random() < 0.7:
            self.run_from = copy

    def make_class_path(self, r):
        """A stored CLASSPATH of dir\\* entries, which Java expands to the folder's .jar
        archives: another copy's java\\* or tools\\* ahead of this copy's archives, one
        naming a java folder without archives or no folder at all, this copy's own; spelt
        JAVA\\*, in lower case, java\\\\* as well; a java folder without * (classes, not
        archives) and an archive named alone among them."""
        this = self.run_from if isinstance(self.run_from, Copy) else \
            r.choice([c for c in self.copies if c.live])
        others = [c for c in self.copies if c is not this]
        entries = []
        for i in range(r.randint(1, 3)):
            kind = r.choice(["other", "other", "no-archives", "no-folder", "own"] if i == 0 else
                            ["other", "own", "own", "own-archive", "no-archives", "classes"])
            if kind == "other" and not others:
                kind = "own"
            if kind == "own-archive":
                entries.append(this.root + "\\" + r.choice(ARCHIVES))
                continue
            if kind == "classes":
                entries.append(r.choice(self.copies).root + "\\java")
                continue
            folder = {"no-archives": NO_ARCHIVES, "no-folder": NO_FOLDER}.get(kind)
            if folder is None:
                owner = r.choice(others) if kind == "other" else this
                folder = owner.root + "\\" + r.choice(["java", "java", "tools"])
            how = r.choice(["exact"] * 4 + ["upper", "lower", "double"])
            if how == "upper":
                parent, last = folder.rsplit("\\", 1)
                folder = parent + "\\" + last.upper()
            elif how == "lower":
                folder = folder.lower()
            entries.append(folder + ("\\\\*" if how == "double" else "\\*"))
        self.stored[(r.choice(["machine", "machine", "user"]), "CLASSPATH")] = entries

    def register(self, r, copy):
        folder = copy.registered_at or copy.root
        view = r.choice(["hklm64"] * 16 + ["hklm32", "hklm32", "hkcu", "hkcu"])
        spelling = r.choice(["exact"] * 10 + ["backslash"] * 3 + ["quotes", "slashes", "expand",
                            "variable", "short", "dot", "verbatim", "case"])
        kind = "REG_SZ"
        value = folder
        if folder == "D:":
            value = "D:\\"
            spelling = "exact" if spelling in ("dot", "short") else spelling
        if spelling == "backslash":
            value = folder.rstrip("\\") + "\\"
        elif spelling == "quotes":
            value = '"%s"' % folder
        elif spelling == "slashes":
            value = value.replace("\\", "/")
        elif spelling in ("expand", "variable") and folder.startswith("C:"):
            value = "%SystemDrive%" + folder[2:]
            kind = "REG_EXPAND_SZ" if spelling == "expand" else "REG_SZ"
        elif spelling == "short":
            value = "short:" + folder  # the batch file asks cmd for the 8.3 form
        elif spelling == "dot":
            value = folder + "."
        elif spelling == "verbatim":
            value = "\\\\?\\" + value
        elif spelling == "case":
            value = value.upper() if r.random() < 0.5 else value.lower()
        if spelling == "exact" and r.random() < 0.1:
            kind = "REG_EXPAND_SZ"
        self.registrations.append(Registration(copy.name, view, value, kind, copy, spelling))

    def entry(self, r, folder):
        """How a stored Path names a folder: as it is, with a trailing backslash, in another
        case, or through a variable of the machine's."""
        how = r.choice(["exact"] * 6 + ["backslash", "case", "variable"])
        if how == "backslash":
            return folder.rstrip("\\") + "\\"
        if how == "case":
            return folder.lower()
        if how == "variable" and folder.count("\\") >= 2:
            parent, last = folder.rsplit("\\", 1)
            for name, value in self.variables.items():
                if value == parent:
                    return "%" + name + "%\\" + last
            if len(self.variables) < len(VARIABLES):
                name = VARIABLES[len(self.variables)]
                self.variables[name] = parent
                return "%" + name + "%\\" + last
        return folder

    def make_environment(self, r):
        bins = [c.bin for c in self.copies if c.state != "stale" or r.random() < 0.5]
        if r.random() < 0.05:
            self.stray = AREA + "\\tools"
            bins.append(self.stray)
        machine = [b for b in bins if r.random() < 0.6]
        r.shuffle(machine)
        path = list(BASE_PATH)
        for folder in machine:
            at = len(path) if r.random() < 0.9 else r.randint(0, len(path))
            path.insert(at, self.entry(r, folder))
        self.stored[("machine", "PATH")] = path
        user = [b for b in bins if r.random() < 0.25]
        if user or r.random() < 0.1:
            r.shuffle(user)
            self.stored[("user", "PATH")] = [self.entry(r, b) for b in user] or [
                self.profile + "\\bin"]
        for store in ("machine", "user"):
            if r.random() < 0.2:
                archives = []
                for copy in r.sample(self.copies, min(len(self.copies), r.randint(1, 2))):
                    if r.random() < 0.3:
                        archives.append(copy.root + "\\java\\*")
                    else:
                        archives.append(copy.root + "\\" + r.choice(ARCHIVES[:2]))
                self.stored[(store, "CLASSPATH")] = archives
        if r.random() < 0.2:
            first = r.choice([c for c in self.copies if c.live] or self.copies)
            self.launcher = [r.choice([first.bin, first.bin + "\\", first.root + "1\\BIN"])]


# --- the machine laid out -------------------------------------------------------------------


REG = "%SystemRoot%\\system32\\reg.exe"


def layout_script(m):
    """The batch file that makes machine m from the install tree: the previous machine's
    folders, keys and stored values go first. reg is named in full: the stored Path that
    finds it is among what the batch file puts back."""
    lines = ["@echo off",
             "rem Machine %d of qrninfo's check trials, from the install tree in %s" % (
                 m.number, INSTALLED)]
    lines += ["rem " + line for line in describe(m)]
    lines.append("rem What a machine before it left behind.")
    for folder in (AREA, DRIVE_D, SHARED, PROGRAM_FILES, m.profile + "\\qrn-trials", TOOLS):
        lines.append("if exist %s rmdir /s /q %s" % (batch_text(folder), batch_text(folder)))
    lines.append("mkdir %s" % batch_text(DRIVE_D))
    lines.append("mkdir %s" % batch_text(SHARED))
    lines.append("mkdir %s" % batch_text(AREA))
    for name in (TOOL, LIBRARY, SERVICE):
        lines.append("if exist %s del /q %s" % ((batch_text(m.profile + "\\Desktop\\" + name),) * 2))
    for name in (LIBRARY, SERVICE):
        lines.append("if exist %s del /q %s" % ((batch_text(SYSTEM32 + "\\" + name),) * 2))
    for view, flag in (("hklm64", "/reg:64"), ("hklm32", "/reg:32"), ("hkcu", "/reg:64")):
        lines.append("%s delete %s %s /f >nul 2>&1" % (REG, batch_text(KEY_PREFIX[view]), flag))
    for store, key in ENVIRONMENT.items():
        for name in ["PATH", "CLASSPATH"] + (VARIABLES if store == "machine" else []):
            lines.append("%s delete %s /v %s /f >nul 2>&1" % (REG, batch_text(key), name))
    lines.append("rem The copies.")
    for copy in m.copies:
        if not copy.live:
            continue
        lines.append("mkdir %s" % batch_text(copy.bin))
        lines.append("copy /y %s %s >nul" % (batch_text(INSTALLED + "\\BIN\\*.dll"),
                                             batch_text(copy.bin)))
        lines.append("copy /y %s %s >nul" % (batch_text(INSTALLED + "\\BIN\\" + TOOL),
                                             batch_text(copy.bin)))
        if copy.library == "renamed":
            lines.append("ren %s QRNINSTALL_ZUDUVED364.old.dll" % batch_text(
                copy.bin + "\\" + LIBRARY))
        if copy.java != "none":
            lines.append("mkdir %s" % batch_text(copy.root + "\\java"))
        if copy.java == "archives":
            lines.append("mkdir %s" % batch_text(copy.root + "\\tools"))
            for archive in ARCHIVES:
                lines.append("type nul > %s" % batch_text(copy.root + "\\" + archive))
        if copy.function == "folder":
            lines.append("mkdir %s" % batch_text(copy.root + "\\FUNCTION"))
        elif copy.function == "file":
            lines.append("type nul > %s" % batch_text(copy.root + "\\FUNCTION"))
        if copy.state == "moved":
            # The folder it was moved out of: its parent stays.
            lines.append("mkdir %s" % batch_text(copy.registered_at.rsplit("\\", 1)[0]))
    named = [folded(e) for (_, name), entries in m.stored.items() if name == "CLASSPATH"
             for e in entries or []]
    if any(within(e, NO_ARCHIVES) for e in named):
        lines.append("mkdir %s" % batch_text(NO_ARCHIVES))
    if m.stray:
        lines.append("mkdir %s" % batch_text(m.stray))
        lines.append("copy /y %s %s >nul" % (batch_text(INSTALLED + "\\BIN\\" + LIBRARY),
                                             batch_text(m.stray)))
    if m.system_dlls:
        copy, both = m.system_dlls
        for name in (LIBRARY, SERVICE) if both else (LIBRARY,):
            lines.append("copy /y %s %s >nul" % (batch_text(INSTALLED + "\\BIN\\" + name),
                                                 batch_text(SYSTEM32)))
    if not isinstance(m.run_from, Copy):
        lines.append("if not exist %s mkdir %s" % ((batch_text(m.run_from),) * 2))
        lines.append("copy /y %s %s >nul" % (batch_text(INSTALLED + "\\BIN\\" + TOOL),
                                             batch_text(m.run_from)))
    lines.append("rem The registrations, in the order the registry lists them.")
    for g in sorted(m.registrations, key=lambda g: (g.view, g.name.upper())):
        flag = "/reg:32" if g.view == "hklm32" else "/reg:64"
        if g.value is None:
            lines.append("%s add %s %s /f >nul" % (REG, batch_text(g.key()), flag))
            continue
        value = batch_text(g.value)
        if g.value.startswith("short:"):
            folder = g.value[len("short:"):]
            lines.append("for %%%%I in (%s) do set QRNT_SHORT=%%%%~sI" % batch_text(
                folder.rstrip("\\")))
            value = '"%QRNT_SHORT%' + ("\\\\" if folder.endswith("\\") else "") + '"'
        lines.append("%s add %s /v \"QRN Path Name\" /t %s /d %s %s /f >nul" % (
            REG, batch_text(g.key()), g.kind, value, flag))
    lines.append("rem The stored environment.")
    for name, value in sorted(m.variables.items()):
        lines.append("%s add %s /v %s /t REG_SZ /d %s /f >nul" % (
            REG, batch_text(ENVIRONMENT["machine"]), name, batch_text(value)))
    for (store, name), entries in sorted(m.stored.items()):
        if entries is None:
            continue
        kind = "REG_EXPAND_SZ" if any("%" in e for e in entries) else "REG_SZ"
        lines.append("%s add %s /v %s /t %s /d %s /f >nul" % (
            REG, batch_text(ENVIRONMENT[store]), name, kind, batch_text(";".join(entries))))
    if m.launcher is not None:
        lines.append("rem The launcher, which sets PATH for the program it starts.")
        lines += launcher_lines(m.launcher)
    return "\r\n".join(lines) + "\r\n"


def launcher_lines(entries):
    """The batch lines that write the launcher: %% in them is the launcher's own %."""
    launcher = batch_text(AREA + "\\launch.cmd")
    return ["echo @echo off> " + launcher,
            'echo set "PATH=' + ";".join(entries).replace("%", "%%") + ';%%PATH%%">> ' +
            launcher,
            "echo %%*>> " + launcher]


def describe(m):
    """The machine in words, for the log and the batch file's head."""
    lines = []
    for c in m.copies:
        lines.append("copy %s at %s: %s; java %s, FUNCTION %s, library %s%s" % (
            c.name, c.root, c.state, c.java, c.function, c.library,
            "; registered at " + c.registered_at if c.registered_at else ""))
    for g in m.registrations:
        lines.append("registration " + g.describe())
    for (store, name), entries in sorted(m.stored.items()):
        if entries is not None:
            lines.append("%s %s: %s" % (store, name, ";".join(entries)))
    for name, value in sorted(m.variables.items()):
        lines.append("machine variable %s=%s" % (name, value))
    if m.launcher:
        lines.append("launcher PATH in front: " + ";".join(m.launcher))
    if m.system_dlls:
        lines.append("system folder holds %s's %s" % (
            m.system_dlls[0].name, "DLLs" if m.system_dlls[1] else "library"))
    if m.stray:
        lines.append("a library alone in " + m.stray)
    where = m.run_from.bin if isinstance(m.run_from, Copy) else m.run_from
    lines.append("qrninfo runs from " + where)
    if any(c.mapped for c in m.copies):
        lines.append("drive %s stands for the share %s" % (MAPPED, SHARE))
    if m.every_copy:
        lines.append("--check --all followed as well")
    return lines


def wine_owner_only(finding):
    """SEARCH_PATH_WRITABLE for the Wine user alone, who owns every folder under Wine."""
    if finding["code"] != "SEARCH_PATH_WRITABLE":
        return False
    if finding.get("grants"):
        return all(g["sid"] == q.WINE_USER_SID for g in finding["grants"])
    return q.wine_user_grant(finding)


# --- one machine, followed ------------------------------------------------------------------


class Trial:
    """Lays out one machine, follows its fixes and checks the properties; failures() lists
    what went wrong, each with the machine's number."""

    def __init__(self, wine, m, log, every=False):
        self.wine, self.m, self.log = wine, m, log
        self.every = every  # --check --all, not --check
        self.problems = []
        self.followed = []  # (code, how)
        self.unfollowed = []  # codes whose fix is advice only
        self.launcher = list(m.launcher) if m.launcher else None

    def unix(self, win):
        if win.startswith("\\\\?\\"):
            win = win[4:]
        share = re.match(r"^\\\\([^\\]+)\\([^\\]+)(.*)$", win)
        if share:
            # Wine finds \\server\share in dosdevices\unc.
            base = os.path.join(self.wine.prefix, "dosdevices", "unc", share.group(1).lower(),
                                share.group(2).lower())
            return os.path.join(os.path.realpath(base),
                                *[p for p in share.group(3).split("\\") if p])
        if not re.match(r"^[A-Za-z]:(\\|$)", win):
            raise ValueError("no path on a drive: %r" % win)
        drive = os.path.join(self.wine.prefix, "dosdevices", win[0].lower() + ":")
        return os.path.join(os.path.realpath(drive), *[p for p in win[3:].split("\\") if p])

    def fail(self, prop, finding, text):
        where = ""
        if finding is not None:
            where = " [%s] fix: %s" % (finding["code"], finding["fix"])
        problem = "machine %d%s: %s: %s%s" % (self.m.number, " (--all)" if self.every else "",
                                             prop, text, where)
        # The gate is asked of every run's findings: a fix that stays is named once.
        if problem not in self.problems:
            self.problems.append(problem)

    def batch(self, text, name, repeatable=True):
        unix = self.unix(TRIALS + "\\" + name)
        with open(unix, "w", newline="") as f:
            f.write(text)
        rc, out, err = self.wine.run("cmd", ["/c", TRIALS + "\\" + name], repeatable=repeatable)
        if rc != 0 and "Can't recognize" in out + err:
            # Wine's cmd under load now and then finds no program where one is (reg.exe, in a
            # layout once in 500 machines): the program did not run, and the batch file runs
            # again (a layout clears the previous machine first), said so in the log.
            self.log("  Wine's cmd found no program of %s; running it again" % name)
            rc, out, err = self.wine.run("cmd", ["/c", TRIALS + "\\" + name],
                                         repeatable=repeatable)
        return rc, out, err

    def program(self):
        if isinstance(self.m.run_from, Copy):
            return self.m.run_from.bin + "\\" + TOOL
        return self.m.run_from + "\\" + TOOL

    def run(self, exe, args, cwd=None):
        """A program as the machine starts it: through the launcher where there is one."""
        if self.launcher is not None:
            rc, out, err = self.wine.run("cmd", ["/c", AREA + "\\launch.cmd", exe] + args, cwd=cwd)
            if rc != 0 and "Can't recognize" in out + err and os.path.isfile(self.unix(exe)):
                # Wine's cmd under load now and then finds no program where one is (once in
                # three runs of the tests at their parallelism): once more, said so in the log.
                self.log("  Wine's cmd found no %s; running it again" % exe)
                rc, out, err = self.wine.run("cmd", ["/c", AREA + "\\launch.cmd", exe] + args,
                                             cwd=cwd)
            return rc, out, err
        return self.wine.run(exe, args, cwd=cwd)

    def check(self, what, every=None):
        every = self.every if every is None else every
        rc, out, err = self.run(self.program(),
                                ["--check", "--json"] + (["--all"] if every else []))
        try:
            doc = json.loads(out)
        except ValueError:
            self.fail("runs", None, "%s: --check --json wrote no JSON (exit %r): %r %r" % (
                what, rc, out[:400], err[:400]))
            return None
        errors = q.schema_errors(doc)
        if errors:
            self.fail("runs", None, "%s: the document departs from the schema: %s" % (
                what, "; ".join(errors[:3])))
        if rc not in (0, 2, 3) or doc.get("exitCode") != rc:
            self.fail("runs", None, "%s: exit code %r, the document says %r: %r" % (
                what, rc, doc.get("exitCode"), err[:400]))
        findings = doc.get("findings") or []
        # The missing folders that only the Wine user may create, as it may everywhere: a
        # FUNCTION_MISSING that is a warning for that reason alone weighs as the note it is
        # on a machine where that user is no owner.
        owners = {folded(path) for f in findings if wine_owner_only(f)
                  for path in [f.get("path")] + [g["path"] for g in f.get("grants") or []]
                  if path}
        kept = []
        for f in findings:
            if wine_owner_only(f):
                continue
            where = re.search(r"others may create it in (.+)$", f["problem"])
            if f["code"] == "FUNCTION_MISSING" and f["severity"] == "warning" and (
                    folded(f.get("path", "")) in owners or where and folded(where.group(1)) in owners):
                f = dict(f, severity="note")
            kept.append(f)
        return kept

    def environment(self):
        """PATH as this copy's programs get it after the load, or None without a load."""
        rc, out, _ = self.run(self.program(), ["--env", "--json"])
        if rc != 0:
            return None
        try:
            return json.loads(out)["environment"]
        except (ValueError, KeyError):
            return None

    def probe(self, winepath=None):
        """The two DLLs a program outside BIN loads, lower case, or its error line."""
        exe = OUTSIDE + "\\probe.exe"
        cwd = self.unix(OUTSIDE)
        if winepath is not None:
            rc, out, err = self.wine.run(exe, [], cwd=cwd, winepath=winepath)
        else:
            rc, out, err = self.run(exe, [], cwd=cwd)
        return [line.lower() for line in out.strip().split("\n")]

    def lookup(self, root):
        """The copy the library's lookup finds from root's library, loaded from outside BIN."""
        rc, out, err = self.wine.run(OUTSIDE + "\\" + TOOL,
                                     ["--copies", "--json", "--dll", root + "\\BIN\\" + LIBRARY])
        try:
            return json.loads(out)["copies"]["lookup"].get("copy")
        except (ValueError, KeyError, TypeError, AttributeError):
            return "(no lookup: exit %r, %s)" % (rc, err.strip()[:200])

    # -- the gate, as this test reads it -----------------------------------------------

    def live_roots(self):
        roots = []
        for copy in self.m.copies:
            if os.path.isfile(self.unix(copy.bin + "\\" + LIBRARY) if copy.root != "D:" else
                              os.path.join(self.unix(DRIVE_D), "BIN", LIBRARY)):
                roots.append(copy.root)
        return roots

    def forbidden(self, target):
        """Why no fix may touch the folder target, or None."""
        t = folded(target)
        if re.match(r"^[a-z]:\\?$", t):
            return "a drive" + (" without its backslash" if not t.endswith("\\") else "")
        if re.match(r"^\\\\[^\\]+\\[^\\]+$", t):
            return "a share's root"
        if t in ("c:\\users", folded(self.m.profile), "c:\\users\\public"):
            return "a profile folder"
        if t in ("c:\\windows", "c:\\windows\\system32", "c:\\windows\\system",
                 "c:\\windows\\syswow64"):
            return "a Windows or system folder"
        if t in ("c:\\program files", "c:\\program files (x86)"):
            return "Program Files itself"
        for root in self.live_roots():
            if root == "D:":
                continue
            if within(root, t) and folded(root) != t:
                return "a folder that holds the live copy at " + root
        return None

    @staticmethod
    def registered_folder(g):
        """The folder a registration's value names, its spelling undone, or None."""
        if g.value is None:
            return None
        folder = g.value.strip('"').replace("/", "\\")
        if folder.startswith("short:"):
            folder = folder[len("short:"):]
        if folder.startswith("\\\\?\\"):
            folder = folder[4:]
        folder = folder.replace("%SystemDrive%", "C:").rstrip(". ")
        if not re.match(r"^[A-Za-z]:", folder) and not folder.startswith("\\\\"):
            return None
        return folder

    def holds_copy(self, g):
        """Whether the folder a registration names holds a live copy's library."""
        folder = self.registered_folder(g)
        return folder is not None and os.path.isfile(
            os.path.join(self.unix(folder.rstrip("\\") + "\\BIN"), LIBRARY))

    def read_now(self, g):
        """What the registry holds for a registration and what qrninfo --copies reads of it
        now: where a fix deletes a live copy's key, whether the value or its read was wrong."""
        flag = "/reg:32" if g.view == "hklm32" else "/reg:64"
        _, out, _ = self.wine.run(SYSTEM32 + "\\reg.exe", ["query", g.key(), "/v",
                                                            "QRN Path Name", flag])
        stored = re.search(r"QRN Path Name\s+REG_\w+\s+(.*)$", out, re.M)
        _, out, _ = self.run(self.program(), ["--copies", "--json"])
        try:
            rows = [r for r in json.loads(out)["copies"]["registered"] if r["name"] == g.name]
        except (ValueError, KeyError, TypeError):
            rows = []
        return "stored %r; --copies now reads %s" % (
            stored.group(1).strip() if stored else None,
            ", ".join("%s (exists: %s)" % (r["path"], r["pathExists"]) for r in rows) or "none")

    def registration_of(self, key, view32=False):
        """The registration that a key of a command names, in the view the command reads."""
        k = key.upper().replace("HKEY_LOCAL_MACHINE", "HKLM").replace("HKEY_CURRENT_USER", "HKCU")
        for g in self.m.registrations:
            view = "hklm32" if view32 and k.startswith("HKLM") else \
                "hkcu" if k.startswith("HKCU") else "hklm64"
            if g.key().upper() == k and g.view == view:
                return g
        return None

    def gate(self, findings):
        for f in findings:
            # A registration of a copy's folder is for that copy: its own copy is no other.
            own = re.search(r"register (.+?), which holds the copy at (.+?), as a copy's folder",
                            f.get("refused") or "")
            if own and folded(own.group(1)) == folded(own.group(2)):
                self.fail("gate", f, "the fix is refused for the copy it registers: %s"
                          % f["refused"])
            commands = []
            if f.get("command"):
                commands.append(f["command"])
                if f["command"] not in f["fix"]:
                    self.fail("gate", f, "the fix does not hold its command %r" % f["command"])
                # A command is the whole fix: never one branch of it.
                before = f["fix"][:f["fix"].find(f["command"])] if f["command"] in f["fix"] else ""
                clause = re.split(r"[;.] ", before)[-1]
                if re.search(r"\bif\b", clause, re.I) or re.search(r"\bif\b[^;]*;[^;]*$", before):
                    self.fail("gate", f, "the command %r is one branch of the fix" % f["command"])
            for command in commands:
                for part in command.split("&&"):
                    self.gate_command(f, part.strip())
                    if f.get("checkedCopy"):
                        self.for_its_copy(f, part.strip())
            # What the fix would put on the machine's Path.
            for match in re.finditer(r"(?:move|add|put) (.+?)(?: \(its entry \d+\))? in front "
                                     r"of .+? in the machine's Path", f["fix"]):
                folder = match.group(1)
                if within(folder, "C:\\users"):
                    self.fail("gate", f, "the fix puts the profile folder %s on the machine's "
                              "Path" % folder)

    def folders_of(self, name):
        """The folders a registration of that name gives its copy: as the value names it and
        where the copy is."""
        folders = []
        for g in self.m.registrations:
            if g.name.upper() == (name or "").upper():
                folders += [f for f in (self.registered_folder(g), g.copy and g.copy.root) if f]
        return folders

    def for_its_copy(self, f, part):
        """--all: a fix of a finding made on another copy's folder touches that copy alone."""
        words = re.findall(r'"[^"]*"|\S+', part)
        if not words or words[0].lower() == "reg":
            return
        targets = [w[1:-1] for w in words if w.startswith('"')] + \
            [w for w in words[1:] if re.match(r"^[A-Za-z]:", w)]
        if words[0].lower() == "ren":
            targets = targets[:1]
        folders = self.folders_of(f["checkedCopy"])
        for target in targets:
            if not any(within(target, folder) for folder in folders):
                self.fail("for-copy", f, "%r, a fix for copy %s, names %s, outside its folder %s"
                          % (part, f["checkedCopy"], target, " or ".join(folders) or "(none)"))

    def gate_command(self, f, part):
        words = re.findall(r'"[^"]*"|\S+', part)
        if not words:
            return
        verb = words[0].lower()
        quoted = [w[1:-1] for w in words if w.startswith('"')]
        bare = [w for w in words[1:] if re.match(r"^[A-Za-z]:", w)]
        if verb == "reg":
            key = quoted[0] if quoted else (words[2] if len(words) > 2 else "")
            if len(words) > 1 and words[1].lower() == "delete":
                g = self.registration_of(key, "/reg:32" in [w.lower() for w in words])
                # A key without a value may be a live copy's: its folder is not known.
                if g is not None and g.value is None:
                    self.fail("gate", f, "%r deletes a key without a value, which may be a live "
                              "copy's" % part)
                elif g is not None and self.holds_copy(g):
                    self.fail("gate", f, "%r deletes the registration of the live copy at %s "
                              "(%s)" % (part, g.copy.root, self.read_now(g)))
            targets = []
            if "/d" in [w.lower() for w in words]:
                value = words[[w.lower() for w in words].index("/d") + 1]
                targets.append(value.strip('"'))
        else:
            targets = quoted + bare
            if verb == "ren" and len(quoted) > 0:
                targets = quoted[:1]
        for target in targets:
            why = self.forbidden(target)
            if why:
                self.fail("gate", f, "%r names %s, %s" % (part, target, why))

    # -- following -----------------------------------------------------------------

    def stored_entries(self, store, variable):
        rc, out, _ = self.wine.run(SYSTEM32 + "\\reg.exe",
                                   ["query", ENVIRONMENT[store], "/v", variable])
        match = re.search(r"^\s+%s\s+(REG_\w+)\s+(.*)$" % variable, out, re.M | re.I)
        if rc != 0 or not match:
            return None, []
        return match.group(1), [e for e in match.group(2).split(";")]

    def set_stored(self, store, variable, entries, kind):
        # As the Path editor stores it: expandable where an entry holds a %VARIABLE%.
        if any("%" in e for e in entries):
            kind = "REG_EXPAND_SZ"
        rc, out, err = self.wine.run(SYSTEM32 + "\\reg.exe",
                                     ["add", ENVIRONMENT[store], "/v", variable, "/t",
                                      kind or "REG_SZ", "/d", ";".join(entries), "/f"])
        if rc != 0:
            self.fail("follows", None, "storing the %s's %s %r: %s%s" % (
                store, variable, entries, out, err))
        return rc == 0

    def expanded(self, entry):
        for name, value in self.m.variables.items():
            entry = re.sub("%" + name + "%", value.replace("\\", "\\\\"), entry, flags=re.I)
        return entry.replace("%SystemRoot%", "C:\\windows")

    def index_of(self, entries, folder):
        # A stored %VAR% entry is named as the Path editor shows it, then its expansion.
        shown = re.match(r"^(.*%[^%]+%.*?) \(([^()]*)\)$", folder)
        if shown:
            folder = shown.group(1)
        for i, e in enumerate(entries):
            if folded(self.expanded(e)) == folded(self.expanded(folder)) or \
                    folded(e) == folded(folder):
                return i
        return None

    def edit_of(self, f):
        """What following the finding's fix does, as (how, action) with action() -> bool, or
        None where the fix is advice that no test can follow."""
        fix = f["fix"]
        code = f["code"]
        if f.get("command"):
            return ("command " + f["command"], lambda: self.run_command(f, f["command"]))
        if code == "REGISTRATION_MISSPELT" and f.get("correctedValue") and f.get("key"):
            return ("correct the value", lambda: self.wine.run(
                "reg", ["add", f["key"], "/v", "QRN Path Name", "/t", "REG_SZ", "/d",
                        f["correctedValue"], "/reg:64", "/f"])[0] == 0)
        # Every account maps the drive here: the copy is registered by it.
        drive = re.search(r"[Ii]f every account that runs copy .+?'s programs maps [A-Z]: to "
                          r".+?, register the copy by that drive: (reg add .+? /f); if not", fix)
        if drive:
            return ("register by the drive: " + drive.group(1),
                    lambda: self.run_command(f, drive.group(1)))
        # A repair with the installer comes first: no test can make it.
        if fix.lower().startswith(("put this copy's own", "repair", "replace")):
            return None
        # Where the person chooses which copy comes first, this copy is chosen.
        choice = re.search(r"if they are to use this copy, (.*)$", fix)
        if choice:
            fix = choice.group(1)
        # Where the entry put in front would come first, a folder that is no copy's goes
        # in front of it: PATH that begins with a copy's root gets nothing from its load.
        first = ", with %SystemRoot%\\system32 in front of it" in fix
        # A stored entry with a %VARIABLE% is named as the editor shows it, then what it
        # names: "%V%\BIN (C:\x\BIN, entry 4)".
        move = re.search(r"(move|add) (.+?)(?: \((?:[^()]*, )?its entry (\d+)\))? in front of "
                         r"(.+?) \((?:[^()]*, )?entry (\d+)\) in the (machine|user)'s "
                         r"(Path|CLASSPATH)", fix)
        if move:
            return ("%s %s in front of %s in the %s's %s%s" % (
                move.group(1, 2, 4, 6, 7) + (", %SystemRoot%\\system32 first" if first else "",)),
                    lambda: self.move_stored(f, move) and (
                        not first or self.prepend_stored(move.group(6), "%SystemRoot%\\system32")))
        classpath = re.search(r"in the (machine|user)'s CLASSPATH, .*?put (.+?) in front of "
                              r"(.+?) \(taking them off", fix)
        if classpath:
            return ("put %s in front of %s in the %s's CLASSPATH" % classpath.group(2, 3, 1),
                    lambda: self.classpath_in_front(f, classpath))
        if re.search(r"let that put another folder in front of", fix):
            return ("the launcher puts C:\\windows\\system32 first",
                    lambda: self.launcher_in_front(f, SYSTEM32, self.launcher[0]))
        launcher = re.search(r"let that put (.+?) in front of (.+?)(?:, with %SystemRoot%|; |$)",
                             fix)
        if launcher and code != "CLASSPATH_OTHER_COPY":
            return ("the launcher puts %s in front of %s%s" % (
                launcher.group(1, 2) + (", C:\\windows\\system32 first" if first else "",)),
                    lambda: self.launcher_in_front(f, launcher.group(1), launcher.group(2)) and (
                        not first or self.launcher_in_front(f, SYSTEM32, launcher.group(1))))
        system_first = re.search(r"put %SystemRoot%\\system32 in front of (.+?) in the "
                                 r"(machine|user)'s Path", fix)
        if system_first:
            return ("put %SystemRoot%\\system32 in front in the " + system_first.group(2) +
                    "'s Path",
                    lambda: self.prepend_stored(system_first.group(2), "%SystemRoot%\\system32"))
        prefix = re.search(r"put another folder in front of (.+?) in the (machine|user)'s Path",
                           fix)
        if prefix:
            return ("put %SystemRoot%\\system32 in front in the " + prefix.group(2) + "'s Path",
                    lambda: self.prepend_stored(prefix.group(2), "%SystemRoot%\\system32"))
        take = re.match(r"take (.+?) off the (machine|user)'s (Path|CLASSPATH) at its "
                        r"entr(?:y|ies) (\d+(?:(?:, | and )\d+)*)", fix, re.I)
        if take:
            return ("take %s off the %s's %s" % take.group(1, 2, 3),
                    lambda: self.take_off(f, take))
        out_of = re.search(r"move it out of (.+?); programs", fix)
        if out_of and f.get("path"):
            return ("move %s out of %s" % (f["path"], out_of.group(1)),
                    lambda: self.move_file_out(f))
        back = re.match(r"move (.+?) back to (.+?); or", fix, re.I)
        if back:
            return ("move %s back to %s" % back.group(1, 2),
                    lambda: self.move_back(f, back.group(1), back.group(2)))
        return None

    def run_command(self, f, command):
        rc, out, err = self.batch("@echo off\r\n" + command + "\r\n", "fix.bat", repeatable=False)
        if q.loader_failed(rc, err):
            # Wine's own process failed as it ended: the command ran, its exit code is lost,
            # and the check after it tells whether it cured.
            self.log("  Wine's process failed as the command ended; its effect is judged")
            return True
        if rc != 0 and "Application could not be started" in out + err:
            # Wine under load now and then fails to start a program that it starts the next
            # time: once more, and said so in the log.
            self.log("  Wine could not start a program of the command; running it again")
            rc, out, err = self.batch("@echo off\r\n" + command + "\r\n", "fix.bat",
                                      repeatable=False)
        if rc != 0:
            self.fail("cures", f, "the command %r ended %r: %s%s" % (command, rc, out, err))
            return False
        return True

    def move_stored(self, f, match):
        verb, mover, at, target, entry, store, variable = match.groups()
        kind, entries = self.stored_entries(store, variable.upper())
        target_at = int(entry) - 1
        if target_at >= len(entries) or self.index_of([entries[target_at]], target) is None:
            self.fail("cures", f, "entry %s of the %s's %s is %r, not %s" % (
                entry, store, variable, entries[target_at] if target_at < len(entries) else None,
                target))
            return False
        if f.get("store") == store and f.get("variable", "").upper() == variable.upper() and \
                f.get("entry") not in (None, int(entry)) and f["code"] == "OTHER_COPY_FIRST":
            self.fail("cures", f, "the JSON's entry %r is not the fix's entry %s" % (
                f.get("entry"), entry))
        if verb == "move":
            now = self.index_of(entries, mover)
            if now is None or (at and now != int(at) - 1):
                self.fail("cures", f, "%s is not at entry %s of the %s's %s: %r" % (
                    mover, at, store, variable, entries))
                return False
            moved = entries[now]
            rest = entries[:now] + entries[now + 1:]
            target_at = self.index_of(rest, target)
            entries = rest[:target_at] + [moved] + rest[target_at:]
        else:
            entries = entries[:target_at] + [mover] + entries[target_at:]
        self.check_machine_path(f, store, self.stored_entries(store, variable.upper())[1],
                                entries)
        return self.set_stored(store, variable.upper(), entries, kind)

    def check_machine_path(self, f, store, before, entries):
        if store != "machine":
            return
        for e in entries:
            if self.index_of(before, e) is None and within(self.expanded(e), "C:\\users"):
                self.fail("gate", f, "following the fix puts the profile folder %s on the "
                          "machine's Path" % e)

    def classpath_in_front(self, f, match):
        store, ours, target = match.groups()
        kind, entries = self.stored_entries(store, "CLASSPATH")
        ours = ours.split(";")
        rest = [e for e in entries if self.index_of(ours, e) is None]
        at = self.index_of(rest, target)
        if at is None:
            self.fail("cures", f, "%s is not in the %s's CLASSPATH %r" % (target, store, entries))
            return False
        return self.set_stored(store, "CLASSPATH", rest[:at] + ours + rest[at:], kind)

    def launcher_in_front(self, f, ahead, behind):
        if self.launcher is None:
            self.fail("cures", f, "the fix asks whatever started qrninfo to change PATH, and "
                      "nothing but the stored Path did")
            return False
        at = self.index_of(self.launcher, behind)
        entries = list(self.launcher)
        if at is None:
            entries = [ahead] + entries
        else:
            entries.insert(at, ahead)
        self.launcher = entries
        rc, out, err = self.batch("@echo off\r\n" + "\r\n".join(launcher_lines(entries)) + "\r\n",
                                  "launcher.bat")
        return rc == 0

    def prepend_stored(self, store, entry):
        kind, entries = self.stored_entries(store, "PATH")
        return self.set_stored(store, "PATH", [entry] + entries, "REG_EXPAND_SZ")

    def take_off(self, f, match):
        entry, store, variable, at = match.groups()
        # "%V%\BIN (C:\x\BIN)": the entry as stored, then what it names.
        if "%" in entry:
            entry = re.sub(r" \([^()]*\)$", "", entry)
        kind, entries = self.stored_entries(store, variable.upper())
        places = [int(n) - 1 for n in re.findall(r"\d+", at)]
        for i in places:
            if i >= len(entries) or self.index_of([entries[i]], entry) is None:
                self.fail("cures", f, "entry %d of the %s's %s is not %s: %r" % (
                    i + 1, store, variable, entry, entries))
                return False
        kept = [e for i, e in enumerate(entries) if i not in places]
        return self.set_stored(store, variable.upper(), kept, kind)

    def move_file_out(self, f):
        aside = self.unix(AREA + "\\moved-out")
        os.makedirs(aside, exist_ok=True)
        source = self.unix(f["path"])
        if not os.path.isfile(source):
            self.fail("cures", f, "%s is no file" % f["path"])
            return False
        shutil.move(source, os.path.join(aside, os.path.basename(source)))
        return True

    def move_back(self, f, here, there):
        """Moves the folder back as a person would, with cmd's move."""
        target = there[4:] if there.startswith("\\\\?\\") else there
        rc, out, err = self.batch('@echo off\r\nmove "%s" "%s"\r\n' % (here, target), "move.bat")
        if rc != 0:
            self.fail("cures", f, "moving %s back to %s: %s%s" % (here, there, out, err))
            return False
        for copy in self.m.copies:
            if folded(copy.root) == folded(here):
                # Where it now is, in the words the machine was made with.
                copy.root = copy.registered_at or target
        return True

    # -- the properties ----------------------------------------------------------

    def identity(self, f):
        # Not the copy's name: a fix that registers a copy names it in the findings after.
        return (f["code"], folded(f["path"]) if f.get("path") else None,
                (f.get("key") or "").upper(), f.get("variable"), f.get("checkedCopy"))

    def aim_of(self, f, how):
        """What a program outside BIN must load once the fix is followed, looked at when every
        fix has been: ("dlls", folder) for a program that the machine starts as it starts
        qrninfo, ("own", copy) for one with the copy's BIN first on PATH, ("lookup", copy,
        name) for the library's lookup from the copy's folder; copies are looked at where
        they are by then."""
        code = f["code"]
        this = self.m.run_from if isinstance(self.m.run_from, Copy) else None
        if f.get("checkedCopy"):
            # --all: a finding made on another copy's folder, whose programs load from it.
            this = None
            for g in self.m.registrations:
                if g.name.upper() == f["checkedCopy"].upper() and g.copy is not None:
                    this = g.copy
            if code in ("LIBRARY_NOT_LOADABLE", "FUNCTION_MISSING"):
                return [("own", this)] if this and this.live else []
        if code == "OTHER_COPY_FIRST" and this:
            return [("dlls", this)]
        if code == "MIXED_COPIES":
            moved = re.match(r"(?:move|add) (.+?) in front of", how)
            return [("dlls", moved.group(1))] if moved else []
        if code in ("LIBRARY_NOT_LOADABLE", "FUNCTION_MISSING") and this:
            return [("own", this)]
        # A registration that a command makes: the lookup from its folder finds it.
        made = re.search(r'reg add "HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\([^"]+)" '
                         r'/v "QRN Path Name" /t REG_SZ /d "([^"]+)" /reg:64', f.get("command") or "")
        if made and os.path.isfile(self.unix(made.group(2).rstrip("\\") + "\\BIN\\" + LIBRARY)):
            return [("lookup", made.group(2), made.group(1))]
        names = {"REGISTRATION_MISSPELT": [f.get("copy")], "REGISTRATION_NOT_READ": [f.get("copy")],
                 "REGISTRATION_MOVED": [f.get("copy")], "LOOKUP_STOPS_EARLY": f.get("copies"),
                 "REGISTRATION_HOLDS_OTHERS": f.get("copies")}.get(code) or []
        aims = []
        for g in self.m.registrations:
            if g.name not in names or g.copy is None or not g.copy.live:
                continue
            # The copies after a key that stops the lookup, or below one that holds them, are
            # found once it is mended only where their own registration is sound.
            sound = g.view == "hklm64" and g.spelling.split("+")[0] in ("exact", "backslash",
                                                                       "case") and \
                g.copy.state == "registered"
            if code in ("LOOKUP_STOPS_EARLY", "REGISTRATION_HOLDS_OTHERS") and not sound:
                continue
            if code == "REGISTRATION_NOT_READ" and g.view == "hklm64":
                continue
            aims.append(("lookup", g.copy, g.name))
        return aims

    def root(self):
        return self.m.run_from.root if isinstance(self.m.run_from, Copy) else None

    # What still stands in an aim's way once every fix that can be followed was: advice
    # that no test can follow, which the last --check names.
    BLOCKS = {"dlls": {"SYSTEM_FOLDER_COPY", "OTHER_COPY_FIRST", "MIXED_COPIES"},
              "own": {"LIBRARY_NOT_LOADABLE", "TRACE_LIBRARY_NOT_LOADABLE"},
              "lookup": {"LOOKUP_STOPS_EARLY", "REGISTRATION_HOLDS_OTHERS",
                         "ROOT_IN_SEVERAL_COPIES", "MODULE_PATH_UNREADABLE"}}

    def check_aims(self, aims, last):
        remaining = {g["code"] for g in last if g["severity"] == "warning"}
        for f, aim in aims:
            blocked = remaining & self.BLOCKS[aim[0]]
            if aim[0] in ("dlls", "own"):
                folder = aim[1] if isinstance(aim[1], str) else aim[1].bin
                got = self.probe() if aim[0] == "dlls" else self.probe(winepath=folder)
                want = [(folder + "\\" + n).lower() for n in (LIBRARY, SERVICE)]
                wrong = [folded(g) for g in got] != [folded(w) for w in want] and \
                    "a program outside BIN%s loads %r, not %r" % (
                        "" if aim[0] == "dlls" else " with %s on PATH" % folder, got, want)
            else:
                root = aim[1] if isinstance(aim[1], str) else aim[1].root
                root = root.rstrip("\\")
                if not os.path.isfile(self.unix(root + "\\BIN\\" + LIBRARY)):
                    # The copy cannot be loaded at all: LIBRARY_NOT_LOADABLE says so, from it.
                    continue
                found = self.lookup(root)
                wrong = (found is None or found.upper() != aim[2].upper()) and \
                    "the lookup from %s finds %r, not %s" % (root, found, aim[2])
            if wrong and blocked:
                self.log("  not proven, %s still stands: %s" % (", ".join(sorted(blocked)),
                                                                 wrong))
            elif wrong:
                self.fail("loads", f, wrong)

    def archives_of(self, entry):
        """The copy whose product archives a CLASSPATH entry gives Java, as the machine was
        made, or None: an archive named alone, or dir\\* of a java or tools folder that holds
        .jar archives (dir\\\\* is the same folder)."""
        for c in self.m.copies:
            if not c.live or c.java != "archives":
                continue
            if entry.endswith("\\*"):
                if folded(entry[:-2]) in (folded(c.root + "\\java"), folded(c.root + "\\tools")):
                    return c
            elif any(folded(entry) == folded(c.root + "\\" + a) for a in ARCHIVES):
                return c
        return None

    def finds_class_path(self, findings):
        """Where CLASSPATH, as the machine was made, gives Java programs started outside BIN
        another copy's archives before this copy's, --check says so, naming that entry; and
        only then. Not judged where qrninfo runs from no copy or its library is not there."""
        this = self.m.run_from
        if not isinstance(this, Copy) or this.library != "sound":
            return
        # The user's CLASSPATH stands in place of the machine's.
        entries = self.m.stored[("user", "CLASSPATH")] or \
            self.m.stored[("machine", "CLASSPATH")] or []
        expected = None
        for e in entries:
            owner = self.archives_of(e)
            if owner is not None:
                expected = None if folded(owner.root) == folded(this.root) else e
                break
        given = [f for f in findings
                 if f["code"] == "CLASSPATH_OTHER_COPY" and not f.get("checkedCopy")]
        if expected is None:
            for f in given:
                self.fail("finds", f, "CLASSPATH %s gives Java programs outside BIN this copy's "
                          "archives first, or no copy's, and --check names another copy's: %s"
                          % (";".join(entries), f["subject"]))
        elif any(folded(f.get("path") or "") == folded(expected) for f in given):
            self.log("  CLASSPATH_OTHER_COPY names %s, as the machine was made" % expected)
        else:
            self.fail("finds", given[0] if given else None,
                      "CLASSPATH %s gives Java programs outside BIN another copy's archives "
                      "first, through %s, and --check %s" % (
                          ";".join(entries), expected,
                          "names another entry" if given else "says nothing of it"))

    def finds_mapped(self, findings):
        """Run from a copy on the mapped drive: a registration of it by the share's name is
        named as such (REGISTRATION_MISSPELT, the share in its problem), one by its drive
        gives no finding on the registrations of this copy."""
        this = self.m.run_from
        if not isinstance(this, Copy) or not this.mapped or this.library != "sound":
            return
        mine = [g for g in self.m.registrations if g.copy is this]
        named = [f for f in findings if not f.get("checkedCopy") and
                 f["code"] in ("REGISTRATION_MISSPELT", "ROOT_NOT_REGISTERED")]
        for g in mine:
            if g.spelling.startswith("share"):
                if any(f["code"] == "REGISTRATION_MISSPELT" and f.get("copy") == g.name and
                       SHARE.lower() in f["problem"].lower() for f in named):
                    self.log("  REGISTRATION_MISSPELT names %s's share, as the machine was made"
                             % g.name)
                else:
                    self.fail("finds", named[0] if named else None,
                              "copy %s on %s is registered by the share's name, %s, and "
                              "--check does not say so" % (g.name, this.root, g.value))
            else:
                # Findings of other registrations on the machine are theirs.
                for f in named:
                    if f["code"] == "ROOT_NOT_REGISTERED" or f.get("copy") == g.name:
                        self.fail("finds", f, "copy %s on %s is registered by its drive, %s, "
                                  "and --check finds fault with it" % (g.name, this.root, g.value))

    def finds_every_copy(self, findings):
        """--all: each other registered copy whose folder exists is checked, as the machine
        was made: FUNCTION that is no folder and a java folder without archives are named
        for that copy."""
        this = folded(self.m.run_from.root) if isinstance(self.m.run_from, Copy) else None
        # The copy qrninfo runs from is not checked again as another, by any name of its folder
        # (a mapped drive's copy registered by the share's name).
        mine = {g.name.upper() for g in self.m.registrations if g.copy is self.m.run_from}
        for f in findings:
            if (f.get("checkedCopy") or "").upper() in mine:
                self.fail("all", f, "--all checks the copy it runs from again, as copy %s: %s"
                          % (f["checkedCopy"], f["subject"]))
        folders = {}
        for g in sorted(self.m.registrations, key=lambda g: g.name.upper()):
            # The library's view alone; a moved copy's registration names a folder that is gone.
            if g.view != "hklm64" or g.value is None or g.copy is None or \
                    g.copy.state != "registered":
                continue
            folders.setdefault(folded(g.copy.root), (g.copy, set()))[1].add(g.name.upper())
        for folder, (copy, names) in sorted(folders.items()):
            if folder == this:
                continue
            wanted = (["FUNCTION_MISSING"] if copy.function != "folder" else []) + \
                (["JAVA_ARCHIVES_MISSING"] if copy.java != "archives" else [])
            for code in wanted:
                if any(f["code"] == code and (f.get("checkedCopy") or "").upper() in names
                       for f in findings):
                    self.log("  --all names %s for copy %s, as it was made" % (
                        code, "/".join(sorted(names))))
                else:
                    self.fail("finds", None, "copy %s at %s (FUNCTION %s, java %s): --check "
                              "--all gives no %s for it" % (
                                  "/".join(sorted(names)), copy.root, copy.function, copy.java,
                                  code))

    def all_gives_check(self, plain, every):
        """--all gives every finding that --check gives for the copy it runs from, alike."""
        given = {(f["code"], f["subject"], f["fix"]) for f in every if not f.get("checkedCopy")}
        for f in plain:
            if (f["code"], f["subject"], f["fix"]) not in given:
                self.fail("all", f, "--check gives it, --check --all not so: %s" % f["subject"])

    def added(self, environment):
        if environment is None:
            return None
        return [folded(e) for e in environment["PATH"]["added"]]

    def follow(self):
        findings = self.check("before any fix")
        if findings is None:
            return
        self.gate(findings)
        self.finds_class_path(findings)
        self.finds_mapped(findings)
        if self.every:
            plain = self.check("before any fix, without --all", every=False)
            if plain is not None:
                self.all_gives_check(plain, findings)
            self.finds_every_copy(findings)
        tried = set()
        aims = []
        env = self.environment()
        for _ in range(12):
            chosen = None
            for f in findings:
                if self.identity(f) in tried:
                    continue
                # The same cause is tried once, whatever its entry numbers become.
                tried.add(self.identity(f))
                edit = self.edit_of(f)
                if edit is None:
                    self.unfollowed.append(f["code"])
                    continue
                chosen = (f, edit)
                break
            if chosen is None:
                break
            f, (how, action) = chosen
            self.log("  follow %s: %s" % (f["code"], how))
            if not action():
                continue
            self.followed.append((f["code"], how.split(" ")[0]))
            if self.stored_entries("machine", "PATH")[0] is None:
                self.fail("breaks", f, "followed (%s), the machine's stored Path is gone" % how)
                return
            after = self.check("after " + f["code"])
            if after is None:
                return
            self.gate(after)
            before_ids = {self.identity(g) for g in findings}
            if self.identity(f) in {self.identity(g) for g in after}:
                same = [g for g in after if self.identity(g) == self.identity(f)][0]
                self.fail("cures", f, "followed (%s), the finding is still there: %s" % (
                    how, same["subject"]))
            # --all checks the copies registered where the library reads: a fix that registers
            # a copy there brings that copy's own set-up into the check, not a new fault.
            registered = {name.upper() for name in re.findall(
                r'reg add "HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\([^"]+)" /v "QRN Path Name" '
                r'.*?/reg:64', f.get("command") or "")} if self.every else set()
            for g in after:
                if g["severity"] == "warning" and self.identity(g) not in before_ids:
                    if (g.get("checkedCopy") or "").upper() in registered:
                        self.log("  now checked with --all, registered by the fix: %s: %s" % (
                            g["code"], g["subject"]))
                        continue
                    self.fail("no-new", f, "followed (%s), a new warning: %s: %s; its fix: %s"
                              % (how, g["code"], g["subject"], g["fix"]))
            aims += [(f, aim) for aim in self.aim_of(f, how)]
            env_after = self.environment()
            if self.root() and self.added(env) and env_after is not None and \
                    not self.added(env_after):
                self.fail("adds", f, "followed (%s), the load adds nothing to PATH: %s" % (
                    how, env_after["PATH"]["before"]))
            env = env_after
            findings = after
        self.check_aims(aims, findings)
        if self.every and self.followed:
            plain = self.check("after the fixes, without --all", every=False)
            if plain is not None:
                self.all_gives_check(plain, findings)


def run_machine(wine, number, user, keep, log):
    m = Machine(number, user)
    log("machine %d:" % number)
    for line in describe(m):
        log("  " + line)
    trial = Trial(wine, m, log)
    script = layout_script(m)
    trials = [trial]
    # --all is followed on the machine made again, as it was before any fix.
    if m.every_copy:
        trials.append(Trial(wine, Machine(number, user), log, every=True))
    for each in trials:
        if each.every:
            log("  again, with --check --all:")
        rc, out, err = each.batch(script, "machine.cmd")
        if rc != 0:
            each.fail("layout", None, "the set-up ended %r: %s%s" % (rc, out, err))
            continue
        # What the batch file asked cmd for: the 8.3 forms as this prefix gives them.
        for g in m.registrations if not each.every else []:
            if g.value and g.value.startswith("short:"):
                flag = "/reg:32" if g.view == "hklm32" else "/reg:64"
                _, out, _ = wine.run(SYSTEM32 + "\\reg.exe", ["query", g.key(), "/v",
                                                               "QRN Path Name", flag])
                log("  stored for %s: %s" % (g.name, " ".join(out.split()[-1:])))
        try:
            each.follow()
        except (ValueError, OSError, KeyError, IndexError, subprocess.SubprocessError):
            # A fix this test cannot read or make is a failure of the machine, not of the run.
            each.fail("follows", None, "the trial broke off: " + traceback.format_exc())
    for each in trials[1:]:
        trial.problems += each.problems
        trial.followed += each.followed
        trial.unfollowed += each.unfollowed
    if trial.problems and keep:
        write_rebuild(wine, m, script, keep)
    return trial


def write_rebuild(wine, m, script, keep):
    os.makedirs(keep, exist_ok=True)
    cmd = os.path.join(keep, "machine-%d.cmd" % m.number)
    with open(cmd, "w", newline="") as f:
        f.write(script)
    sh = os.path.join(keep, "machine-%d.sh" % m.number)
    with open(sh, "w") as f:
        f.write("""#!/usr/bin/env bash
# Rebuilds machine %(n)d of qrninfo's check trials in a Wine prefix (default: one for
# rebuilds, beside the build), from the build's install tree, and runs qrninfo --check on it.
set -euo pipefail
build=${BUILD:-%(build)s}
export WINEPREFIX=${WINEPREFIX:-$build/wineprefix-rebuild} WINEDEBUG=-all WINEDLLOVERRIDES="mscoree=;mshtml="
%(source)s/cmake/wine-prefix-init.sh "$WINEPREFIX"
drive_c=$WINEPREFIX/drive_c
rm -rf "$drive_c/qrn-trials/installed"
cmake --install "$build" --prefix "$drive_c/qrn-trials/installed" >/dev/null
mkdir -p "$drive_c/qrn-trials/drive-d"
desktop=$drive_c/users/$(ls "$drive_c/users" | grep -v '^Public$' | head -n 1)/Desktop
if [ -L "$desktop" ]; then rm "$desktop"; mkdir "$desktop"; fi
ln -sfn ../drive_c/qrn-trials/drive-d "$WINEPREFIX/dosdevices/d:"
# M: stands for the share \\\\qrnserver\\dist (dosdevices/unc), a network drive.
mkdir -p "$drive_c/qrn-trials/share" "$WINEPREFIX/dosdevices/unc/qrnserver"
ln -sfn ../../../drive_c/qrn-trials/share "$WINEPREFIX/dosdevices/unc/qrnserver/dist"
ln -sfn unc/qrnserver/dist "$WINEPREFIX/dosdevices/m:"
/usr/lib/wine/wine64 reg add 'HKLM\\Software\\Wine\\Drives' /v m: /d network /f >/dev/null
/usr/lib/wine/wineserver -k || true
/usr/lib/wine/wineserver -w
cp "$(dirname "$0")/machine-%(n)d.cmd" "$drive_c/qrn-trials/machine.cmd"
/usr/lib/wine/wine64 cmd /c 'C:\\qrn-trials\\machine.cmd'
%(run)s
""" % {"n": m.number, "build": os.path.abspath(wine.args.build_dir),
       "source": os.path.abspath(os.path.join(os.path.dirname(__file__), "..", "..", "..")),
       "run": ("/usr/lib/wine/wine64 cmd /c 'C:\\qrn-trials\\m\\launch.cmd' '%s' --check" %
               program_of(m)) if m.launcher else
              "/usr/lib/wine/wine64 '%s' --check" % program_of(m)})
    os.chmod(sh, 0o755)


def program_of(m):
    return (m.run_from.bin if isinstance(m.run_from, Copy) else m.run_from) + "\\" + TOOL


def prepare(wine):
    """The prefix's standing parts: the install tree, the program outside BIN, drive D:."""
    drive_c = wine.drive_c
    installed = os.path.join(drive_c, "qrn-trials", "installed")
    shutil.rmtree(installed, ignore_errors=True)
    done = subprocess.run([wine.args.cmake, "--install", wine.args.build_dir, "--prefix",
                           installed], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        raise RuntimeError("cmake --install: " + done.stdout.decode())
    outside = os.path.join(drive_c, "qrn-trials", "outside")
    os.makedirs(outside, exist_ok=True)
    shutil.copy(wine.args.outside_program, os.path.join(outside, "probe.exe"))
    shutil.copy(os.path.join(installed, "BIN", TOOL), outside)
    os.makedirs(os.path.join(drive_c, "qrn-trials", "drive-d"), exist_ok=True)
    # Wine links the profile's Desktop to the Unix home: the machines get a folder of their own.
    users = [u for u in os.listdir(os.path.join(drive_c, "users")) if u != "Public"]
    desktop = os.path.join(drive_c, "users", users[0], "Desktop")
    if os.path.islink(desktop):
        os.remove(desktop)
    os.makedirs(desktop, exist_ok=True)
    dosdevices = os.path.join(wine.prefix, "dosdevices")
    os.makedirs(os.path.join(drive_c, "qrn-trials", "share"), exist_ok=True)
    os.makedirs(os.path.join(dosdevices, "unc", "qrnserver"), exist_ok=True)
    for link, target in (("d:", "../drive_c/qrn-trials/drive-d"),
                         ("unc/qrnserver/dist", "../../../drive_c/qrn-trials/share"),
                         ("m:", "unc/qrnserver/dist")):
        link = os.path.join(dosdevices, link)
        if os.path.islink(link):
            os.remove(link)
        os.symlink(target, link)
    # M: is a network drive: the mount manager reads the drive's type as it starts.
    rc, out, err = wine.run("reg", ["add", "HKLM\\Software\\Wine\\Drives", "/v",
                                    MAPPED.lower(), "/d", "network", "/f"])
    if rc != 0:
        raise RuntimeError("drive M: as a network drive: %s%s" % (out, err))
    for flag in ("-k", "-w"):
        subprocess.run(["/usr/lib/wine/wineserver", flag],
                       env=dict(os.environ, WINEPREFIX=wine.prefix),
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    return users[0]


class Args:
    pass


def worker(options, numbers, prefix, out_path):
    """Runs the machines of one job in the prefix given, and writes its results as JSON."""
    os.environ["QRN_WINEPREFIX"] = prefix
    # No input for the programs: a command that asks (reg without /f) ends at once, as it
    # does where nobody answers.
    devnull = os.open(os.devnull, os.O_RDONLY)
    os.dup2(devnull, 0)
    args = Args()
    for name in ("cmake", "build_dir", "wine_run", "outside_program"):
        setattr(args, name, getattr(options, name))
    wine = q.Wine(args)
    user = prepare(wine)
    results = []
    logs = []
    for number in numbers:
        lines = []
        started = time.time()
        trial = run_machine(wine, number, user, options.keep, lines.append)
        results.append({"machine": number, "problems": trial.problems,
                        "followed": trial.followed, "unfollowed": trial.unfollowed,
                        "seconds": time.time() - started, "log": lines})
        if options.verbose or trial.problems:
            print("\n".join(lines), flush=True)
        for problem in trial.problems:
            print("FAILED: %s" % problem, flush=True)
    with open(out_path, "w") as f:
        json.dump(results, f)
    # The prefix's own services end with the job, and whatever a fix left running.
    subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=dict(os.environ, WINEPREFIX=prefix),
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--machines", type=int, required=True)
    parser.add_argument("--start", type=int, required=True)
    parser.add_argument("--also", type=int, nargs="*", default=[],
                        help="machines run besides the range (the fixed cases)")
    parser.add_argument("--jobs", type=int, default=1)
    parser.add_argument("--prefix-base", help="with --jobs, prefix j is <base>-<j>")
    parser.add_argument("--keep", help="where a failing machine's rebuild scripts go")
    parser.add_argument("--verbose", action="store_true")
    for option in ("--cmake", "--build-dir", "--wine-run", "--outside-program"):
        parser.add_argument(option, required=True)
    parser.add_argument("--worker", nargs=3, help=argparse.SUPPRESS)
    options = parser.parse_args()
    if options.worker:
        numbers = [int(n) for n in options.worker[0].split(",") if n]
        worker(options, numbers, options.worker[1], options.worker[2])
        return 0
    numbers = list(range(options.start, options.start + options.machines))
    numbers += [n for n in options.also if n not in numbers]
    started = time.time()
    jobs = max(1, min(options.jobs, len(numbers)))
    prefixes = [os.environ["QRN_WINEPREFIX"]] if jobs == 1 else [
        "%s-%d" % (options.prefix_base, j) for j in range(jobs)]
    init = os.path.join(os.path.dirname(__file__), "..", "..", "..", "cmake", "wine-prefix-init.sh")
    with tempfile.TemporaryDirectory() as scratch:
        processes = []
        for j, prefix in enumerate(prefixes):
            # Each job's prefix is made for the run, and goes with it.
            if jobs > 1 and not os.path.exists(os.path.join(prefix, "system.reg")):
                subprocess.run([init, prefix], check=True, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
            mine = numbers[j::jobs]
            out = os.path.join(scratch, "job-%d.json" % j)
            command = [sys.executable, os.path.abspath(__file__), "--machines", "0", "--start",
                       "0", "--worker", ",".join(map(str, mine)), prefix, out]
            for name in ("cmake", "build_dir", "wine_run", "outside_program", "keep"):
                value = getattr(options, name)
                if value:
                    command += ["--" + name.replace("_", "-"), value]
            if options.verbose:
                command.append("--verbose")
            processes.append((subprocess.Popen(command), out))
        results = []
        for process, out in processes:
            process.wait()
        # A prefix takes some 700 MB: the jobs' own go with the run.
        for prefix in prefixes if jobs > 1 else []:
            shutil.rmtree(prefix, ignore_errors=True)
        for process, out in processes:
            if process.returncode != 0 or not os.path.exists(out):
                print("FAILED: a job of the trials ended %r%s" % (
                    process.returncode, "" if os.path.exists(out) else
                    ", without its results (%s: %s)" % (out, os.listdir(scratch))))
                return 1
            with open(out) as f:
                results += json.load(f)
    return report(options, results, time.time() - started)


def report(options, results, seconds):
    followed, unfollowed = {}, {}
    for r in results:
        for code, how in r["followed"]:
            followed[code] = followed.get(code, 0) + 1
        for code in r["unfollowed"]:
            unfollowed[code] = unfollowed.get(code, 0) + 1
    print("fixes followed, by code: " + ", ".join(
        "%s %d" % item for item in sorted(followed.items())))
    print("fixes that are advice only, by code: " + ", ".join(
        "%s %d" % item for item in sorted(unfollowed.items())))
    failing = [r["machine"] for r in results if r["problems"]]
    if failing:
        print("failing machines: " + ", ".join(str(n) for n in failing))
        print("each one alone: --start <number> --machines 1" + (
            "; rebuilt by %s/machine-<number>.sh" % options.keep if options.keep else ""))
    print("%d machines in %.0f s (%.1f s each), %d fixes followed, %d failing" % (
        len(results), seconds, seconds / max(1, len(results)), sum(followed.values()),
        len(failing)))
    # A run that followed no fix proved nothing.
    if not followed:
        print("FAILED: no fix was followed")
        return 1
    return 1 if failing else 0


if __name__ == "__main__":
    sys.exit(main())
