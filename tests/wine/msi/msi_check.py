#!/usr/bin/env python3
"""Two copies of the product installed side by side with the real msiexec under Wine.

One scenario in a Wine prefix of its own: the packages of COPY1 and COPY2, and a newer build
of COPY2, are built with packaging/msi/make_msi.cmake, as the msi target builds them; then
each step of STEPS runs and the state after it is checked against the step's row: which
copies are registered and where, which products are installed, which folders hold an
install, and, run from each installed copy's BIN, what qrninfo --env and qrninfo --copies
report.
"""
import json
import os
import re
import shutil
import subprocess
import sys

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from checks import Checks, arguments

BIN_FILES = ["QRNINSTALL_ZUDUVED364.dll", "QRNOSSE_ZUDUVED364.dll", "qrninfo.exe"]
COPIES_KEY = "HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"
UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"

# Where each copy goes: COPY1 to its default folder, COPY2 to a folder whose long name has
# spaces, given without a trailing backslash (one before the closing quote would escape it).
DEFAULT_COPY1 = "C:\\Program Files\\VYN\\QRN\\COPY1"
CHOSEN_COPY2 = "C:\\QRN Second Copy"

# A newer build of a copy: Windows Installer compares the first three fields only.
NEWER = "9.7.401.501"

# action, copy, then what must hold afterwards: the registered copies with the path each
# is registered under (the folder as Windows Installer gives it, with a trailing backslash),
# and the installed products, one per copy, by the version each was built with.
R1 = {"COPY1": DEFAULT_COPY1 + "\\"}
R12 = {"COPY1": DEFAULT_COPY1 + "\\", "COPY2": CHOSEN_COPY2 + "\\"}
R2 = {"COPY2": CHOSEN_COPY2 + "\\"}
STEPS = [
    ("install", "COPY1", R1, {"COPY1": "9.7.400.501"}),
    ("install", "COPY2", R12, {"COPY1": "9.7.400.501", "COPY2": "9.7.400.501"}),
    ("repair", "COPY2", R12, {"COPY1": "9.7.400.501", "COPY2": "9.7.400.501"}),
    # In place: the older product goes, the folder and the registration stay.
    ("upgrade", "COPY2", R12, {"COPY1": "9.7.400.501", "COPY2": NEWER}),
    ("uninstall", "COPY1", R2, {"COPY2": NEWER}),
    # The folder chosen at install is found again from the copy's own registration.
    ("uninstall", "COPY2", {}, {}),
]
FOLDERS = {"COPY1": DEFAULT_COPY1, "COPY2": CHOSEN_COPY2}


class Wine:
    def __init__(self, args):
        self.args = args
        self.prefix = os.path.join(args.work_dir, "prefix")
        self.drive_c = os.path.join(self.prefix, "drive_c")

    def env(self):
        env = dict(os.environ)
        for name in ("CLASSPATH", "QRN_TRACE_FILE", "WINEPATH"):
            env.pop(name, None)
        env["QRN_WINEPREFIX"] = self.prefix
        env["LANG"] = "C.UTF-8"
        return env

    def run(self, args, timeout=300):
        done = subprocess.run([self.args.wine_run] + args, env=self.env(), timeout=timeout,
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        return (done.returncode, done.stdout.decode("utf-8", "replace").replace("\r\n", "\n"),
                done.stderr.decode("utf-8", "replace").replace("\r\n", "\n"))

    def unix(self, win):
        """The prefix's file for a C: path."""
        assert win[:3].upper() == "C:\\"
        return os.path.join(self.drive_c, *win[3:].split("\\"))

    def fresh_prefix(self):
        env = dict(self.env(), WINEPREFIX=self.prefix)
        subprocess.run(["/usr/lib/wine/wineserver", "-k"], env=env, stderr=subprocess.DEVNULL)
        shutil.rmtree(self.prefix, ignore_errors=True)
        subprocess.run([self.args.prefix_init, self.prefix], check=True)

    def short_form(self, win):
        """The 8.3 form of a folder right under C:, from dir /x."""
        name = win[3:]
        _, out, _ = self.run(["cmd", "/c", "dir", "/x", "C:\\"])
        for line in out.split("\n"):
            match = re.search(r"<DIR>\s+(\S+)\s+" + re.escape(name) + r"\s*$", line)
            if match:
                return "C:\\" + match.group(1)
        return None


def build_package(args, copy, version):
    out = os.path.join(args.work_dir, "QRN-%s-%s-x64.msi" % (version, copy))
    done = subprocess.run(
        [args.cmake, "-DBUILD_DIR=" + args.build_dir, "-DCOPY_NAME=" + copy,
         "-DVERSION=" + version, "-DOUTPUT=" + out,
         "-DWORK_DIR=" + os.path.join(args.work_dir, "package-%s-%s" % (copy, version)),
         "-DWIXL=" + args.wixl,
         "-P", args.make_msi], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        print(done.stdout.decode("utf-8", "replace"))
        return None
    return out


def show_log(path, what):
    print("--- installer log of %s (%s):" % (what, path))
    try:
        with open(path, "rb") as f:
            text = f.read().decode("utf-8", "replace")
    except OSError as error:
        print("(no log: %s)" % error)
        return
    print("\n".join(text.split("\n")[-80:]))


def msiexec(wine, c, what, args, log_name):
    """msiexec with a verbose log; any exit but 0 fails and shows the log."""
    log_win = "C:\\qrn-msi-logs\\" + log_name
    os.makedirs(wine.unix("C:\\qrn-msi-logs"), exist_ok=True)
    rc, out, err = wine.run(["msiexec"] + args + ["/qn", "/l*v", log_win])
    # Wine gives the process exit code modulo 256 (1603 shows as 67).
    if not c.equal(rc, 0, "%s: msiexec exit code (%s%s)" % (what, out, err)):
        show_log(wine.unix(log_win), what)
        return False
    return True


def do_step(wine, c, packages, installed, action, copy, index):
    """Runs one step; installed maps each copy to the package it was last installed from."""
    if action == "upgrade":
        installed[copy] = packages[(copy, NEWER)]
    elif action == "install":
        installed[copy] = packages[(copy, wine.args.version)]
    package = "C:\\qrn-msi-packages\\" + os.path.basename(installed[copy])
    what = "%s %s" % (action, copy)
    log = "%d-%s-%s.log" % (index, action, copy)
    if action == "upgrade":
        return msiexec(wine, c, what, ["/i", package], log)
    if action == "install":
        properties = [] if copy == "COPY1" else ["INSTALLDIR=" + FOLDERS[copy]]
        return msiexec(wine, c, what, ["/i", package] + properties, log)
    if action == "repair":
        # A lost file comes back, and the copy stays where it was chosen to be.
        os.remove(wine.unix(FOLDERS[copy] + "\\BIN\\qrninfo.exe"))
        rc, _, _ = wine.run(["msiexec", "/fa", package, "/qn"])
        if rc == 1605 % 256:
            # Wine 8's msiexec hands the package path of /f to MsiReinstallProduct as if
            # it were a product code (ERROR_UNKNOWN_PRODUCT). The same repair by its
            # properties: every file again (the "a" of /fa), every feature.
            print("note: msiexec /fa with a package gives 1605 under this Wine; "
                  "repairing with REINSTALL=ALL REINSTALLMODE=a")
            return msiexec(wine, c, what, ["/i", package, "REINSTALL=ALL", "REINSTALLMODE=a"],
                           log)
        return c.equal(rc, 0, what + ": msiexec /fa exit code")
    if action == "uninstall":
        return msiexec(wine, c, what, ["/x", package], log)
    raise ValueError(action)


def registered_copies(wine):
    """{copy: path} as reg.exe reads the registry, independent of our code."""
    rc, out, _ = wine.run(["reg", "query", COPIES_KEY, "/s"])
    found = {}
    name = None
    for line in out.split("\n"):
        if line.upper().startswith(COPIES_KEY.replace("HKLM", "HKEY_LOCAL_MACHINE") + "\\"):
            name = line.split("\\")[-1].strip()
        match = re.match(r"^\s+QRN Path Name\s+REG_SZ\s+(.*?)\s*$", line)
        if match and name is not None:
            found[name] = match.group(1)
    return found if rc == 0 else {}


def qrninfo(wine, c, exe, args, what):
    rc, out, err = wine.run([exe] + args)
    if not c.equal(rc, 0, "%s: exit code (stderr %r)" % (what, err)):
        return None
    try:
        return json.loads(out)
    except ValueError as error:
        c.ok(False, "%s: not JSON (%s):\n%s" % (what, error, out))
        return None


def check_copy(wine, c, copy, registered, when):
    """Run from the copy's BIN, the library sets up this copy and finds this copy."""
    root = FOLDERS[copy]
    if copy == "COPY2":
        # From the 8.3 form: the registered long form holds it only as the lookup's
        # containment test compares short forms.
        short = wine.short_form(root)
        if not c.ok(short is not None and short != root, "%s: 8.3 form of %s" % (when, root)):
            return
        root = short
    tool = root + "\\BIN\\qrninfo.exe"
    doc = qrninfo(wine, c, tool, ["--env", "--copies", "--json"], "%s: %s" % (when, tool))
    if doc is None:
        return
    c.equal(doc["environment"]["PATH"]["added"], [root + "\\BIN", root + "\\FUNCTION"],
            "%s: PATH additions of %s" % (when, copy))
    info = doc["copies"]
    c.equal(info["installRoot"], root, "%s: the install root of %s" % (when, copy))
    c.equal({r["name"]: r["path"] for r in info["registered"]}, registered,
            "%s: qrninfo --copies lists what is registered" % when)
    c.equal([r["name"] for r in info["registered"] if r["holdsRoot"]], [copy],
            "%s: only %s holds the root" % (when, copy))
    c.equal([r["name"] for r in info["registered"] if r["foundByLookup"]], [copy],
            "%s: %s is marked as the lookup's copy" % (when, copy))
    c.equal((info["lookup"]["copy"], info["lookup"]["installRoot"]), (copy, registered[copy]),
            "%s: the library's lookup from the root of %s" % (when, copy))


def installed_products(wine):
    """(copy, version) of each product that Windows Installer lists as installed, sorted."""
    _, out, _ = wine.run(["reg", "query", UNINSTALL_KEY, "/s"])
    found = []
    for entry in out.split("\n\n"):
        name = re.search(r"DisplayName\s+REG_SZ\s+QRN \S+ \((\S+)\)", entry)
        version = re.search(r"DisplayVersion\s+REG_SZ\s+(\S+)", entry)
        if name and version:
            found.append((name.group(1), version.group(1)))
    return sorted(found)


def check_state(wine, c, registered, products, when):
    c.equal(registered_copies(wine), registered, "%s: the registry" % when)
    c.equal(installed_products(wine), sorted(products.items()),
            "%s: one installed product per copy" % when)
    for copy, folder in FOLDERS.items():
        bin_dir = wine.unix(folder + "\\BIN")
        if copy in registered:
            c.equal(sorted(os.listdir(bin_dir)) if os.path.isdir(bin_dir) else None,
                    sorted(BIN_FILES), "%s: %s\\BIN" % (when, folder))
            for other in ("include\\qrninstall.h", "lib"):
                c.ok(os.path.exists(wine.unix(folder + "\\" + other)),
                     "%s: %s\\%s" % (when, folder, other))
            check_copy(wine, c, copy, registered, when)
        else:
            c.ok(not os.path.exists(wine.unix(folder)), "%s: %s is gone" % (when, folder))


def main():
    args = arguments(["--cmake", "--build-dir", "--make-msi", "--wixl", "--version", "--wine-run",
                      "--prefix-init", "--work-dir", "--qrninfo"])
    c = Checks()
    os.makedirs(args.work_dir, exist_ok=True)
    builds = [("COPY1", args.version), ("COPY2", args.version), ("COPY2", NEWER)]
    packages = {build: build_package(args, *build) for build in builds}
    if not c.ok(all(packages.values()), "both packages built"):
        return 1
    wine = Wine(args)
    wine.fresh_prefix()
    os.makedirs(wine.unix("C:\\qrn-msi-packages"))
    for path in packages.values():
        shutil.copy(path, wine.unix("C:\\qrn-msi-packages"))

    # Before any install the key is missing: a line of the report, not a failure.
    doc = qrninfo(wine, c, args.qrninfo, ["--copies", "--json"], "before any install")
    if doc is not None:
        c.equal((doc["copies"]["keyState"], doc["copies"]["registered"]), ("missing", []),
                "before any install: no copies key")

    installed = {}
    for index, (action, copy, registered, products) in enumerate(STEPS, 1):
        when = "after %s %s" % (action, copy)
        if not do_step(wine, c, packages, installed, action, copy, index):
            break
        check_state(wine, c, registered, products, when)
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
