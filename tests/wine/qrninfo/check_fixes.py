#!/usr/bin/env python3
"""qrninfo --check where its fixes could do harm, under Wine: set-ups of the faults that the
gate and the checks now keep out, each followed as printed (from cmd, through a batch file):
the finding goes, no other warning comes, and a program outside BIN loads the copy.

The install tree and the tools come from qrninfo_check.py, whose command line this takes.
"""
import json
import os
import re
import shutil
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
import check_registrations as r
import qrninfo_check as q
from checks import Checks, arguments


def run_batch(wine, line):
    """A line as a person types it in cmd: from a batch file, by the prefix's cmd."""
    unix, win = wine.tree("check-fix.bat")
    with open(unix, "w", newline="\r\n") as f:
        f.write("@echo off\n" + line + "\n")
    return wine.run("cmd", ["/c", win])


def findings(c, wine, out, what):
    found = r.findings_in(c, out, what)
    return found if found is not None else []


def warnings(found):
    return [f["code"] for f in found if f["severity"] == "warning"]


def profile_of(wine):
    """The Wine user's profile folder, as Windows and as Unix name it."""
    _, out, _ = wine.run("cmd", ["/c", "echo", "%USERPROFILE%"])
    win = out.strip()
    return os.path.join(wine.drive_c, *win[3:].split("\\")), win


def check_outside_copy(wine, c):
    """qrninfo.exe copied out of a copy, to the desktop and to a folder at a drive's root:
    only the finding that no copy is here, with no command, and the ways to run the copy's
    own qrninfo or name its library, which then check the copy."""
    s = r.SetUp(wine, c, "outside-copy")
    installed = os.path.join(wine.tree("installed")[0], "BIN")
    profile_unix, profile = profile_of(wine)
    desktop_unix = os.path.join(profile_unix, "Desktop")
    tools_unix, tools = os.path.join(wine.drive_c, "QrnTools"), "C:\\QrnTools"
    # The DLLs beside it too: the library loads, from a folder that is still no copy's BIN.
    places = [("desktop", desktop_unix, profile + "\\Desktop", [q.TOOL]),
              ("drive-root-folder", tools_unix, tools, [q.TOOL]),
              ("desktop-with-the-dlls", desktop_unix, profile + "\\Desktop",
               [q.TOOL, q.LIBRARY, q.SERVICE])]
    try:
        for what, unix, win, files in places:
            os.makedirs(unix, exist_ok=True)
            for name in (q.TOOL, q.LIBRARY, q.SERVICE):
                if os.path.exists(os.path.join(unix, name)):
                    os.remove(os.path.join(unix, name))
            for name in files:
                shutil.copy(os.path.join(installed, name), unix)
            rc, out, err = wine.run(win + "\\" + q.TOOL, ["--check", "--json"])
            found = findings(c, wine, out, what)
            c.equal([f["code"] for f in found], ["QRNINFO_OUTSIDE_COPY"],
                    what + ": the one finding (%r)" % err)
            c.equal(rc, 3 if q.LIBRARY in files else 2, what + ": exit code")
            doc = json.loads(out) if out else {}
            c.equal([f for f in doc.get("findings", []) if "command" in f], [],
                    what + ": no command")
            # Neither the profile, nor C: alone, nor the folder is named for a change.
            texts = " ".join(f["fix"] for f in doc.get("findings", []))
            for banned in ("icacls", "mkdir", "remove the copy", "put the copy's own"):
                c.ok(banned not in texts, "%s: no %r in %r" % (what, banned, texts))
            if not found:
                continue
            fix = found[0]["fix"]
            c.ok(fix.startswith("Run the copy's own qrninfo.exe, in the copy's BIN"),
                 what + ": how to run the copy's own: %r" % fix)
            own = re.search(r'"([^"]+\\qrninfo\.exe)" --check', fix)
            if c.ok(own and own.group(1) == s.root + "\\BIN\\" + q.TOOL,
                    what + ": the registered copy's qrninfo is named: %r" % fix):
                rc, out, err = run_batch(wine, '"%s" --check --json' % own.group(1))
                c.equal(warnings(findings(c, wine, out, what + ", the copy's own")), [],
                        what + ": the copy's own qrninfo finds nothing (%r)" % err)
            dll = re.search(r'qrninfo --check --dll "<copy\'s folder>\\BIN\\(\S+)"', fix)
            if c.ok(dll and dll.group(1) == q.LIBRARY, what + ": --dll is named: %r" % fix):
                rc, out, err = run_batch(wine, '"%s\\%s" --check --json --dll "%s\\BIN\\%s"' % (
                    win, q.TOOL, s.root, q.LIBRARY))
                c.equal(warnings(findings(c, wine, out, what + ", --dll")), [],
                        what + ": with --dll the copy is checked, and nothing found (%r)" % err)
            r.loads_from_outside(s, s.root, r.TREE)
        # Named with --dll, the library on the desktop is checked as a copy at the profile:
        # the gate refuses every fix that would change the profile, or C: alone.
        for what, unix, win, files in places[2:]:
            rc, out, err = wine.run(win + "\\" + q.TOOL,
                                    ["--check", "--json", "--dll", win + "\\" + q.LIBRARY])
            doc = json.loads(out) if out else {}
            every = doc.get("findings", [])
            refused = [f for f in every if "refused" in f]
            c.ok(any("%s, a profile folder" % profile in f["refused"] for f in refused),
                 "--dll on the desktop: the gate refuses the change of the profile: %r" % every)
            for f in every:
                c.ok(profile + '"' not in f.get("command", "") and
                     ('icacls "%s"' % profile) not in f["fix"],
                     "--dll on the desktop: no command on the profile: %r" % f)
                c.ok("command" not in f or "refused" not in f, "refused, so no command: %r" % f)
                c.ok("details" not in f or "refused" not in f,
                     "refused, so none of its fix's caveats: %r" % f)
    finally:
        for _, unix, _, _ in places:
            for name in (q.TOOL, q.LIBRARY, q.SERVICE):
                if os.path.exists(os.path.join(unix, name)):
                    os.remove(os.path.join(unix, name))
        shutil.rmtree(tools_unix, ignore_errors=True)
        s.done()


def check_private_copy(wine, c):
    """A private copy in the profile, on the user's Path, and a registered copy on the
    machine's: no fix puts the profile's folder on the machine's Path (every account and
    service would search a folder one user may write); what works instead is said, and
    followed: a launcher that sets PATH for its program, with a folder that is no copy's
    first, makes a program outside BIN load the private copy, and --check finds nothing."""
    q.install_tree(wine, c)
    stored = q.StoredEnvironment(wine, c)
    base = stored.entries("machine", "PATH")
    profile_unix, profile = profile_of(wine)
    private_unix, private = os.path.join(profile_unix, "qrn-private"), profile + "\\qrn-private"
    q.fresh(private_unix)
    shutil.copytree(wine.tree("installed")[0], private_unix)
    os.makedirs(os.path.join(private_unix, "FUNCTION"), exist_ok=True)
    other_unix, other = q.sample_tree(wine, "fix-registered")
    outside_unix, outside = wine.tree("fix-outside")
    q.fresh(outside_unix)
    os.makedirs(outside_unix)
    shutil.copy(wine.args.outside_program, os.path.join(outside_unix, "probe.exe"))
    key = q.COPIES_KEY + "\\QRNFIX_REGISTERED"
    private_bin = private + "\\BIN"
    try:
        wine.run("reg", ["add", key, "/v", "QRN Path Name", "/d", other, "/f"])
        stored.set("machine", "PATH", base + [other + "\\BIN"])
        stored.set("user", "PATH", [private_bin])
        rc, out, err = wine.run(private_bin + "\\" + q.TOOL, ["--check", "--json"])
        found = findings(c, wine, out, "private copy")
        first = [f for f in found if f["code"] == "OTHER_COPY_FIRST"]
        if not c.equal(len(first), 1, "private copy: OTHER_COPY_FIRST (%r)" % found):
            return
        f = first[0]
        c.ok("command" not in f and "a folder of the profile %s" % profile in f.get("refused", ""),
             "private copy: the gate refuses the profile's folder for the machine's Path: %r" % f)
        c.ok("Add %s" % private_bin not in f["fix"] and "add %s" % private_bin not in f["fix"],
             "private copy: the fix does not add it there: %r" % f["fix"])
        c.ok("the machine's Path comes before the user's in every program's PATH" in f["fix"],
             "private copy: why the user's Path cannot come first: %r" % f["fix"])
        launcher = re.search(r'set "PATH=(%SystemRoot%\\system32;(.+?));%PATH%"', f["fix"])
        if not c.ok(launcher and launcher.group(2) == private_bin,
                    "private copy: what works instead, a launcher: %r" % f["fix"]):
            return
        # The launcher's PATH, as cmd would make it of %SystemRoot%.
        path = launcher.group(1).replace("%SystemRoot%", "C:\\windows")
        rc, out, err = wine.run(outside + "\\probe.exe", [], cwd=outside_unix, winepath=path)
        c.equal([line.lower() for line in out.strip().split("\n")],
                [(private_bin + "\\" + name).lower() for name in (q.LIBRARY, q.SERVICE)],
                "private copy: from the launcher, a program outside BIN loads the private copy")
        rc, out, err = wine.run(private_bin + "\\" + q.TOOL, ["--check", "--json"],
                                winepath=path)
        after = findings(c, wine, out, "private copy, from the launcher")
        c.equal([code for code in warnings(after) if code not in warnings(found) or
                 code == "OTHER_COPY_FIRST"], [],
                "private copy: from the launcher, the finding is gone and no warning is new")
    finally:
        stored.restore()
        wine.run("reg", ["delete", key, "/f"])
        q.fresh(private_unix)


SCENARIOS = {"check-outside-copy": check_outside_copy, "check-private-copy": check_private_copy}


def main():
    args = arguments(["--cmake", "--build-dir", "--wine-run", "--product-oss", "--lossy-library",
                      "--run-with-env", "--outside-program", "--registry-churn"], SCENARIOS)
    checks = Checks()
    SCENARIOS[args.scenario](q.Wine(args), checks)
    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
