#!/usr/bin/env python3
"""Two copies of the product installed side by side with the real msiexec under Wine.

One scenario in a Wine prefix of its own: the packages of COPY1 and COPY2, a build of COPY2
that differs only in the fourth version field, and a newer build of COPY2 are built with
packaging/msi/make_msi.cmake, as the msi target builds them. First the package's tables are
read back with msiinfo export (file versions, hashes, the folder ACL, the created folders,
the launch conditions, the searches that find the install folder and a copy's library, the
upgrade row, Add/Remove Programs). Then each step of STEPS runs
and the state after it is checked against the step's row: which copies are registered and
where, which products are installed, what each install folder holds (exactly what the
distributable holds, the papers and an SBOM whose checksums are those of the installed
files, an empty FUNCTION folder, no DLL that exports more than the trace
service's six names, the test build only where ADDLOCAL asked for it), the Add/Remove
Programs entry, and, run from each installed copy's BIN, what qrninfo --env and
qrninfo --copies report.
"""
import json
import os
import re
import shutil
import subprocess
import sys
import time

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                "support"))
from checks import Checks, arguments, loader_failed, run
from pe_exports import TRACE_SERVICE_NAMES, exported_names
from sbom_check import SBOM, check_sbom
import table_rules

LIBRARY = "QRNINSTALL_ZUDUVED364.dll"
LIBRARY_NAMES = ["sqleGetLevelInfo", "sqlzThisIsAQRNLibrary"]
SERVICE = "QRNOSSE_ZUDUVED364.dll"
# The components whose files the distributable (the ZIP) holds.
DISTRIBUTABLE = ["runtime", "trace_service", "development", "tools"]
COPIES_KEY = "HKLM\\SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES"
UNINSTALL_KEY = "HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall"
PACKAGES_KEY = "HKLM\\SOFTWARE\\VYN\\QRN\\PACKAGES"
PRODUCTS_KEY = "HKLM\\SOFTWARE\\Classes\\Installer\\Products"
# Add/Remove Programs, as the msi target's defaults set it.
ARP = {"HelpLink": "https://www.vyn.example/qrn/support",
       "URLInfoAbout": "https://www.vyn.example/qrn", "Contact": "VYN QRN support"}
INSTALLDIR_SDDL = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"

# Where each copy goes: COPY1 to its default folder, COPY2 to a folder whose long name has
# spaces, given without a trailing backslash (one before the closing quote would escape it).
DEFAULT_COPY1 = "C:\\Program Files\\VYN\\QRN\\COPY1"
CHOSEN_COPY2 = "C:\\QRN Second Copy"

# A site's folders that exist before any install, with what each holds ({relative path:
# bytes}, an empty folder as "name/"), which no step may change: a shared folder with files
# and sub-folders, an empty one, and a share's root (Wine finds \\server\share in the
# prefix's dosdevices/unc/server/share).
SHARE = "\\\\fileserver\\apps"
SITE_FOLDERS = {
    "C:\\Apps": {"readme.txt": b"The site's tools.\r\n", "tool/tool.cfg": b"mode=1\r\n",
                 "empty/": b""},
    "C:\\Empty": {},
    SHARE: {"share.txt": b"On the file server.\r\n"},
}

# Folders the package refuses at a first install, by the step that tries each, with the
# folders that must not exist afterwards and words of the message of the launch condition
# that must refuse it: one that PATH would split in two; a drive root, as Windows Installer
# gives it and as typed without the backslash (the drive's ACL would be replaced); COPY1's
# folder, which holds its library, for COPY2 (removing either copy would then delete both);
# a site's folders that exist already, given without and with a trailing backslash, and a
# share's root, in both forms (their ACL would be replaced).
BIN_OF = ["C:\\BIN", "C:\\FUNCTION", "C:\\include", "C:\\lib"]
EXISTS = "already exists"
REFUSED = {
    "install-semicolon": ("C:\\QRN;semi", ["C:\\QRN", "C:\\QRN;semi"], "semicolon"),
    "install-drive-root": ("C:\\", BIN_OF, "root of a drive"),
    "install-drive": ("C:", BIN_OF, "root of a drive"),
    "install-other-copy": (DEFAULT_COPY1, [], "already holds a QRN library"),
    "install-existing": ("C:\\Apps", [], EXISTS),
    "install-existing-empty": ("C:\\Empty\\", [], EXISTS),
    "install-share-root": (SHARE, [], EXISTS),
    "install-share-root-slash": (SHARE + "\\", [], EXISTS),
}
# INSTALLDIR as typed, refused by the custom action's fault and the launch condition of
# it: relative to msiexec's current folder (C:\ here), with a ".." or "." folder, a name
# ending in a dot, forward slashes, drive-relative, a device path, a colon in a name, and
# characters outside the prefix's ANSI code page (1252).
QRN_FOLDERS = ["C:\\QRN"]
REFUSED.update({
    "install-relative": ("QRN\\C6", QRN_FOLDERS, "is not a full path"),
    "install-drive-relative": ("C:QRN\\C7", QRN_FOLDERS, "is not a full path"),
    "install-dot-dot": ("C:\\QRN\\C12\\..\\C12b", QRN_FOLDERS, "has a . or .. folder"),
    "install-dot": ("C:\\QRN\\C13\\.", QRN_FOLDERS, "has a . or .. folder"),
    "install-trailing-dot": ("C:\\QRN\\C13b.", QRN_FOLDERS, "ends in a dot or a space"),
    "install-slashes": ("C:/QRN/C14", QRN_FOLDERS, "forward slashes"),
    "install-code-page": ("C:\\QRN\\\u03a9\u03bc\u03ad\u03b3\u03b1", QRN_FOLDERS,
                          "ANSI code page does not hold"),
    "install-device-path": ("\\\\?\\C:\\QRN\\C15", QRN_FOLDERS, "a character that Windows"),
    "install-colon": ("C:\\QRN\\C16:x", QRN_FOLDERS, "a character that Windows"),
    "install-doubled": ("C:\\QRN\\\\C17", QRN_FOLDERS, "empty folder name"),
})
# The codes the package's custom action sets QRNINSTALLDIRFAULT to.
FOLDER_FAULTS = ["relative", "dots", "trailing", "slash", "codepage", "name"]
# Folders that do not exist yet and pass the launch conditions, each installed and removed
# again: one on the share, below its root; one whose name the code page holds, though not
# ASCII (from there the library must find its copy).
ON_SHARE = SHARE + "\\QRN\\COPY1"
ACCEPTED = {
    "install-on-share": ON_SHARE,
    "install-code-page-held": "C:\\QRN\\Caf\u00e9",
}

# How a step damages the copy's registration ("QRN Path Name", which people edit) or the
# package's own record of the folder before it runs: maintenance must find the folder
# in the record, and in the registration only where the record has none (a copy that an
# older package installed).
DAMAGE = {
    "repair-quoted": "quote",
    "uninstall-quoted": "quote",
    "uninstall-unregistered": "delete",
    "uninstall-unrecorded": "unrecord",
}

# action, copy, then what must hold afterwards: the registered copies with the path each
# is registered under (the folder as Windows Installer gives it, with a trailing backslash),
# and the installed products, one per copy, by the build each was installed from
# ("base", "tweak": the fourth field one higher, "newer": the third field one higher).
R1 = {"COPY1": DEFAULT_COPY1 + "\\"}
R12 = {"COPY1": DEFAULT_COPY1 + "\\", "COPY2": CHOSEN_COPY2 + "\\"}
R2 = {"COPY2": CHOSEN_COPY2 + "\\"}
STEPS = [
    # Every feature the package has: what the distributable holds, and no test build.
    ("install-all", "COPY1", R1, {"COPY1": "base"}),
    ("uninstall", "COPY1", {}, {}),
    # A folder with ';' is refused, and so is a drive root; nothing is left of the attempt.
    ("install-semicolon", "COPY1", {}, {}),
    ("install-drive-root", "COPY1", {}, {}),
    ("install-drive", "COPY1", {}, {}),
    # A site's folder that exists already, with files or empty, and a share's root are
    # refused: their own ACL would be replaced. A new folder on the share is not.
    ("install-existing", "COPY1", {}, {}),
    ("install-existing-empty", "COPY1", {}, {}),
    ("install-share-root", "COPY1", {}, {}),
    ("install-share-root-slash", "COPY1", {}, {}),
    ("install-on-share", "COPY1", {}, {}),
    # INSTALLDIR as typed: refused unless a full path of plain names in the code page.
    ("install-relative", "COPY1", {}, {}),
    ("install-drive-relative", "COPY1", {}, {}),
    ("install-dot-dot", "COPY1", {}, {}),
    ("install-dot", "COPY1", {}, {}),
    ("install-trailing-dot", "COPY1", {}, {}),
    ("install-slashes", "COPY1", {}, {}),
    ("install-code-page", "COPY1", {}, {}),
    ("install-device-path", "COPY1", {}, {}),
    ("install-colon", "COPY1", {}, {}),
    ("install-doubled", "COPY1", {}, {}),
    ("install-code-page-held", "COPY1", {}, {}),
    ("install", "COPY1", R1, {"COPY1": "base"}),
    # COPY2 into COPY1's folder is refused: COPY1's files stay as they were.
    ("install-other-copy", "COPY2", R1, {"COPY1": "base"}),
    ("install", "COPY2", R12, {"COPY1": "base", "COPY2": "base"}),
    ("repair", "COPY2", R12, {"COPY1": "base", "COPY2": "base"}),
    # The registration's value in quotes: the repair still goes to the copy's folder and
    # writes the value anew.
    ("repair-quoted", "COPY2", R12, {"COPY1": "base", "COPY2": "base"}),
    # Windows Installer compares three fields: the build that differs in the fourth
    # replaces the older one in place, one product for the copy.
    ("upgrade-tweak", "COPY2", R12, {"COPY1": "base", "COPY2": "tweak"}),
    # ... and one lower in the fourth field is refused: the installed build stays.
    ("downgrade-tweak", "COPY2", R12, {"COPY1": "base", "COPY2": "tweak"}),
    # In place: the older product goes, the folder and the registration stay.
    ("upgrade", "COPY2", R12, {"COPY1": "base", "COPY2": "newer"}),
    ("uninstall", "COPY1", R2, {"COPY2": "newer"}),
    # The folder chosen at install is found again from the package's record, whatever
    # became of the registration's value: in quotes, or deleted. Every file goes.
    ("uninstall-quoted", "COPY2", {}, {}),
    ("install", "COPY2", R2, {"COPY2": "base"}),
    ("uninstall-unregistered", "COPY2", {}, {}),
    # Without the record (as an older package left the copy) from the registration.
    ("install", "COPY2", R2, {"COPY2": "base"}),
    ("uninstall-unrecorded", "COPY2", {}, {}),
    # A copy laid out from the distributable and registered by hand, as its README says: the
    # package goes into that folder, which exists, as the copy's own; and removes it.
    ("install-hand-laid", "COPY2", R2, {"COPY2": "base"}),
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

    def run(self, args, timeout=300, trace=False):
        r"""Runs a program in the prefix; with trace, stderr has Wine's msi trace. The
        current folder is C:\, so that a path that lost its share stays in the prefix
        (Wine's msiexec resolves \\server\share\x to \server\share\x, on the current drive)."""
        env = self.env()
        if trace:
            env["WINEDEBUG"] = "-all,+msi"
        # On a loaded machine a Wine start now and then ends with 1 before the program runs,
        # writing nothing or saying that it could not start the program, or Wine's own
        # process fails as it ends (loader_failed). reg, cmd and qrninfo never end so
        # (qrninfo's exit 1 comes with its usage on stderr), so such a run is made again
        # after a pause, and said so. msiexec is never run twice: a second install
        # would not be the step the test makes.
        for attempt in range(5):
            done = subprocess.run([self.args.wine_run] + args, env=env, timeout=timeout,
                                  cwd=self.drive_c, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)
            out = done.stdout.decode("utf-8", "replace").replace("\r\n", "\n")
            err = done.stderr.decode("utf-8", "replace").replace("\r\n", "\n")
            not_started = done.returncode == 1 and not err.strip() and (
                not out.strip() or out.startswith("Application could not be started"))
            if not (not_started or loader_failed(done.returncode, err)) or \
                    args[0].lower() == "msiexec":
                break
            print("note: %r ended %d before it ran or as it ended (%r); running it again" %
                  (args, done.returncode, (out or err)[:80]))
            time.sleep(0.5 * (attempt + 1))
        return done.returncode, out, err

    def unix(self, win):
        r"""The prefix's file for a C: path, or for a \\server\share path."""
        if win.startswith("\\\\"):
            return os.path.join(self.prefix, "dosdevices", "unc",
                                *[p for p in win[2:].split("\\") if p])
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


def versions_of(base):
    """The builds the test makes, by name: the one under test, one that differs from it
    only in the fourth field, and a newer one by the third."""
    fields = [int(f) for f in base.split(".")]
    tweak = fields[:3] + [fields[3] + 1]
    newer = fields[:2] + [fields[2] + 1, fields[3]]
    return {"base": base, "tweak": ".".join(map(str, tweak)),
            "newer": ".".join(map(str, newer))}


def build_package(args, copy, version):
    out = os.path.join(args.work_dir, "QRN-%s-%s-x64.msi" % (version, copy))
    done = subprocess.run(
        [args.cmake, "-DBUILD_DIR=" + args.build_dir, "-DCOPY_NAME=" + copy,
         "-DVERSION=" + version, "-DOUTPUT=" + out,
         "-DWORK_DIR=" + os.path.join(args.work_dir, "package-%s-%s" % (copy, version)),
         "-DWIXL=" + args.wixl, "-DMSIBUILD=" + args.msibuild, "-DFAKETIME=" + args.faketime,
         "-DPYTHON=" + sys.executable, "-DSOURCE_DATE_EPOCH=" + args.epoch,
         "-DICON=" + args.icon,
         "-P", args.make_msi], stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
    if done.returncode != 0:
        print(done.stdout.decode("utf-8", "replace"))
        return None
    return out


def table(args, package, name):
    """The rows of one table as msiinfo export writes it: a list of dicts by column."""
    # msiinfo writes a table's binary streams (the Icon table's) into the folder it runs in.
    done = run([args.msiinfo, "export", package, name], cwd=args.work_dir)
    lines = done.stdout.replace("\r\n", "\n").split("\n")
    if done.returncode != 0 or len(lines) < 3:
        return []
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def check_tables(args, c, package, version):
    """The package as Windows Installer reads it, from its tables."""
    files = table(args, package, "File")
    pe = {r["File"]: r for r in files if r["FileName"].lower().endswith((".dll", ".exe"))}
    # What ships, and no test build of the trace service beside its release form.
    c.equal(sorted(pe[k]["FileName"].split("|")[-1] for k in pe),
            sorted([LIBRARY, SERVICE, "qrninfo.exe"]),
            "File table: the library, qrninfo and the trace service, once each")
    features = sorted(r["Feature"] for r in table(args, package, "Feature"))
    c.equal(features, ["Development", "Runtime", "Tools", "TraceService"], "Feature table")
    # The rules Windows Installer's validation checks (ICE), on the tables as built.
    c.equal(table_rules.check(args.msiinfo, package, cwd=args.work_dir), [],
            "the table rules %s" % ", ".join(table_rules.RULES))
    for key, row in sorted(pe.items()):
        c.equal((row["Version"], row["Language"]), (version, "1033"),
                "File table: version and language of %s" % key)
    hashed = {r["File_"] for r in table(args, package, "MsiFileHash")}
    c.equal(sorted(hashed & set(pe)), [], "MsiFileHash: no rows for versioned files")
    c.equal(sorted(hashed), sorted(r["File"] for r in files if r["File"] not in pe),
            "MsiFileHash: a row for each unversioned file")

    locks = table(args, package, "MsiLockPermissionsEx")
    c.equal([(r["LockObject"], r["Table"], r["SDDL"], r["Condition"]) for r in locks],
            [("INSTALLDIR", "CreateFolder", INSTALLDIR_SDDL, "ALLUSERS = 1")],
            "MsiLockPermissionsEx: the protected ACL on INSTALLDIR, per machine")
    folders = {(r["Directory_"], r["Component_"]) for r in table(args, package, "CreateFolder")}
    c.ok(("INSTALLDIR", "Registration") in folders,
         "CreateFolder: INSTALLDIR, which the ACL's row names, %r" % sorted(folders))
    directories = {r["Directory"]: r for r in table(args, package, "Directory")}
    function = [d for d, _ in folders if directories.get(d, {}).get("DefaultDir") == "FUNCTION"
                and directories[d]["Directory_Parent"] == "INSTALLDIR"]
    c.equal(len(function), 1, "CreateFolder: INSTALLDIR\\FUNCTION")
    c.ok(not any(r["DefaultDir"].split("|")[-1].lower() in ("java", "tools")
                 for r in directories.values()),
         "Directory: no java or tools folder, the product's own")

    conditions = table(args, package, "LaunchCondition")
    base, build = version.rsplit(".", 1)
    c.ok(any(r["Condition"] == 'Installed OR NOT QRNINSTALLEDBUILD OR QRNINSTALLEDBASE <> '
             '"%s" OR QRNINSTALLEDBUILD <= %s' % (base, build) for r in conditions),
         "LaunchCondition: a build lower only in the fourth field refused: %r" % conditions)
    semicolon = [r for r in conditions if '";"' in r["Condition"]]
    c.ok(semicolon and "INSTALLDIR" in semicolon[0]["Condition"]
         and "[INSTALLDIR]" in semicolon[0]["Description"]
         and "semicolon" in semicolon[0]["Description"],
         "LaunchCondition: INSTALLDIR with ';' refused, the message names the folder and why: %r"
         % semicolon)

    root = [r for r in conditions if '":\\"' in r["Condition"]]
    c.ok(any(r["Condition"] == 'Installed OR NOT (INSTALLDIR >> ":\\" OR INSTALLDIR >> ":")'
             and "[INSTALLDIR]" in r["Description"] and "root of a drive" in r["Description"]
             for r in conditions),
         "LaunchCondition: a drive root refused, the message names the folder and why: %r"
         % root)
    first_install = ("Installed OR WIX_UPGRADE_DETECTED OR QRNRECORDEDDIR OR QRNREGISTEREDDIR"
                     " OR NOT INSTALLDIR OR ")
    c.ok(any(r["Condition"] == first_install + "NOT QRNFOLDERLIBRARY"
             and "[QRNFOLDERLIBRARY]" in r["Description"] for r in conditions),
         "LaunchCondition: a first install into a folder holding a copy's library refused")
    # Neither where the two above refuse, so that each folder gets the message of its own.
    exists = [r for r in conditions if r["Condition"] == first_install + (
        'NOT QRNFOLDEREXISTS OR QRNFOLDERLIBRARY OR INSTALLDIR >> ":\\" OR INSTALLDIR >> ":"')]
    c.ok(len(exists) == 1 and all(words in exists[0]["Description"] for words in (
        "[INSTALLDIR] already exists", "protected access list", "would not restore it",
        "does not exist yet", "QRN\\COPY1 inside")),
         "LaunchCondition: a first install into a folder that exists refused, the message "
         "says why and what to do: %r" % exists)
    # INSTALLDIR as given: the custom action's fault codes, each refused with its message.
    faults = {m.group(1): r["Description"] for r in conditions
              for m in [re.match(r'^Installed OR QRNINSTALLDIRFAULT <> "(\w+)"$', r["Condition"])]
              if m}
    c.equal(sorted(faults), sorted(FOLDER_FAULTS), "LaunchCondition: a condition per fault")
    c.ok(all("[INSTALLDIR]" in text for text in faults.values()),
         "LaunchCondition: each fault's message names the folder")
    action = {r["Action"]: r for r in table(args, package, "CustomAction")}.get("CheckInstallDir")
    binaries = {r["Name"] for r in table(args, package, "Binary")}
    c.ok(action and int(action["Type"]) & 0x3F == 1 and action["Source"] in binaries
         and action["Target"] == "QrnCheckInstallDir",
         "CustomAction: the folder check, a DLL in the Binary table: %r" % action)
    for sequence in ("InstallExecuteSequence", "InstallUISequence"):
        rows = {r["Action"]: (int(r["Sequence"]), r["Condition"])
                for r in table(args, package, sequence)}
        check_at = rows.get("CheckInstallDir", (0, None))
        c.ok(rows["InstallDirFromRegistration"][0] < check_at[0] < rows["LaunchConditions"][0]
             and check_at[1] == "NOT Installed",
             "%s: the folder checked once INSTALLDIR is set, before the launch conditions"
             % sequence)
    searches = {r["Signature_"]: r["Path"] for r in table(args, package, "DrLocator")}
    files = {r["Signature"]: r["FileName"] for r in table(args, package, "Signature")}
    found_by = sorted(r["Signature_"] for r in table(args, package, "AppSearch")
                      if r["Property"] == "QRNFOLDERLIBRARY")
    c.equal(sorted((searches.get(s), files.get(s)) for s in found_by),
            [("[INSTALLDIR]BIN", LIBRARY), ("[INSTALLDIR]\\BIN", LIBRARY)],
            "AppSearch: the library in BIN of the folder given, with or without a backslash")
    # No signature: the search is for the folder itself.
    c.equal(sorted((searches.get(s), files.get(s)) for s in
                   (r["Signature_"] for r in table(args, package, "AppSearch")
                    if r["Property"] == "QRNFOLDEREXISTS")),
            [("[INSTALLDIR]", None)], "AppSearch: the folder given as INSTALLDIR")
    locators = {r["Signature_"]: (r["Key"], r["Name"]) for r in table(args, package, "RegLocator")}
    by_property = {r["Property"]: locators.get(r["Signature_"])
                   for r in table(args, package, "AppSearch")}
    c.equal((by_property.get("QRNRECORDEDDIR"), by_property.get("QRNREGISTEREDDIR")),
            (("SOFTWARE\\VYN\\QRN\\PACKAGES\\COPY1", "InstallDir"),
             ("SOFTWARE\\VYN\\QRN\\INSTALLEDCOPIES\\COPY1", "QRN Path Name")),
            "AppSearch: the folder from the package's record and from the registration")
    steps = {r["Action"]: (int(r["Sequence"]), r["Condition"])
             for r in table(args, package, "InstallExecuteSequence")}
    record, registration = (steps.get("InstallDirFromRecord", (0, None)),
                            steps.get("InstallDirFromRegistration", (0, None)))
    c.equal((record[1], registration[1]),
            ("QRNRECORDEDDIR", "QRNREGISTEREDDIR AND NOT QRNRECORDEDDIR"),
            "InstallExecuteSequence: INSTALLDIR from the record, else from the registration")
    c.ok(steps["AppSearch"][0] < min(record[0], registration[0])
         and max(record[0], registration[0]) < steps["LaunchConditions"][0],
         "InstallExecuteSequence: INSTALLDIR set after AppSearch, before the launch conditions")

    upgrade = [r for r in table(args, package, "Upgrade")
               if r["ActionProperty"] == "WIX_UPGRADE_DETECTED"]
    c.ok(len(upgrade) == 1 and upgrade[0]["VersionMax"] == version
         and int(upgrade[0]["Attributes"]) & 0x200,
         "Upgrade: earlier builds up to and with this version (three fields compared): %r"
         % upgrade)

    properties = {r["Property"]: r["Value"] for r in table(args, package, "Property")}
    c.equal({k: properties.get(k) for k in ("ARPHELPLINK", "ARPURLINFOABOUT", "ARPCONTACT")},
            {"ARPHELPLINK": ARP["HelpLink"], "ARPURLINFOABOUT": ARP["URLInfoAbout"],
             "ARPCONTACT": ARP["Contact"]}, "Property: the Add/Remove Programs links")
    # No user interface, so no "Change"; repair stays offered.
    c.equal((properties.get("ARPNOMODIFY"), properties.get("ARPNOREPAIR")), ("1", None),
            "Property: ARPNOMODIFY set, ARPNOREPAIR not")
    icons = [r["Name"] for r in table(args, package, "Icon")]
    c.ok(properties.get("ARPPRODUCTICON") in icons, "Icon: ARPPRODUCTICON's icon, %r" % icons)
    actions = {r["Action"]: r for r in table(args, package, "CustomAction")}
    sequence = {r["Action"]: int(r["Sequence"])
                for r in table(args, package, "InstallExecuteSequence")}
    location = [a for a, r in actions.items() if r["Source"] == "ARPINSTALLLOCATION"]
    c.ok(location and sequence["CostFinalize"] < sequence.get(location[0], 0)
         < sequence["RegisterProduct"],
         "ARPINSTALLLOCATION set from INSTALLDIR after CostFinalize, before RegisterProduct")


def distributable_files(args):
    """The files the distributable holds, relative to its top, as its components install."""
    prefix = os.path.join(args.work_dir, "distributable")
    shutil.rmtree(prefix, ignore_errors=True)
    for component in DISTRIBUTABLE:
        done = run([args.cmake, "--install", args.build_dir, "--prefix", prefix,
                    "--component", component])
        if done.returncode != 0:
            raise RuntimeError(done.stdout)
    return tree_files(prefix)


def tree_files(top):
    """{relative path with '/': bytes} below top; empty folders as path + '/'."""
    found = {}
    for folder, dirs, names in os.walk(top):
        rel = os.path.relpath(folder, top).replace(os.sep, "/")
        if not dirs and not names and rel != ".":
            found[rel + "/"] = b""
        for name in names:
            with open(os.path.join(folder, name), "rb") as f:
                found[("" if rel == "." else rel + "/") + name] = f.read()
    return found


def lay_out(top, files):
    """Writes what tree_files reads: {relative path with '/': bytes}, "name/" a folder."""
    os.makedirs(top, exist_ok=True)
    for name, data in files.items():
        path = os.path.join(top, *name.rstrip("/").split("/"))
        os.makedirs(path if name.endswith("/") else os.path.dirname(path), exist_ok=True)
        if not name.endswith("/"):
            with open(path, "wb") as f:
                f.write(data)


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


def do_step(wine, c, packages, trees, installed, action, copy, index):
    """Runs one step; installed maps each copy to the build it was last installed from and
    whether that install asked for the test build of the trace service."""
    build = {"upgrade": "newer", "upgrade-tweak": "tweak"}.get(action, "base")
    package = "C:\\qrn-msi-packages\\" + os.path.basename(packages[(copy, build)])
    what = "%s %s" % (action, copy)
    log = "%d-%s-%s.log" % (index, action, copy)
    if action in ("upgrade", "upgrade-tweak"):
        installed[copy] = (build, False)
        return msiexec(wine, c, what, ["/i", package], log)
    if action in ("install", "install-all"):
        installed[copy] = (build, False)
        properties = [] if copy == "COPY1" else ["INSTALLDIR=" + FOLDERS[copy]]
        if action == "install-all":
            properties.append("ADDLOCAL=ALL")
        return msiexec(wine, c, what, ["/i", package] + properties, log)
    if action == "downgrade-tweak":
        rc, _, _ = wine.run(["msiexec", "/i", package, "/qn", "/l*v",
                             "C:\\qrn-msi-logs\\" + log])
        return c.equal(rc, 1603 % 256, what + ": msiexec refuses the lower fourth field (1603)")
    if action in REFUSED:
        # Wine writes no launch condition's message to the log: its msi trace names the
        # condition that failed, and the package's table holds that condition's message.
        folder, not_made, message = REFUSED[action]
        log_win = "C:\\qrn-msi-logs\\" + log
        rc, _, trace = wine.run(["msiexec", "/i", package, "INSTALLDIR=" + folder, "/qn",
                                 "/l*v", log_win], trace=True)
        with open(wine.unix(log_win), "rb") as f:
            text = f.read().decode("utf-8", "replace")
        c.equal(rc, 1603 % 256, what + ": msiexec refuses %s (1603)" % folder)
        c.ok(re.search(r"Action ended [^\n]*: LaunchConditions\. Return value 0", text),
             what + ": refused by the launch conditions")
        messages = {r["Condition"]: r["Description"]
                    for r in table(wine.args, packages[(copy, build)], "LaunchCondition")}
        failed = [messages.get(condition, condition) for condition in failed_conditions(trace)]
        if c.ok(len(failed) == 1 and message in failed[0],
                "%s: refused by the one condition whose message says %r: %r"
                % (what, message, failed)):
            print("%s: %s" % (what, formatted(failed[0], text)))
        if action == "install-other-copy":
            # The search found the library the condition refuses on.
            c.ok(re.search(r"Property\(S\): QRNFOLDERLIBRARY = %s\\+BIN\\%s\n"
                           % (re.escape(folder), LIBRARY), text.replace("\r\n", "\n")),
                 what + ": AppSearch found the library in %s\\BIN" % folder)
        made = [f for f in not_made if os.path.exists(wine.unix(f))]
        c.equal(made, [], what + ": no folder made")
        return True
    if action in ACCEPTED:
        # A folder below a share's root, not there yet, passes the launch conditions and
        # installs. Wine's msiexec resolves it with one leading backslash, on the current
        # drive (C:\\ here), so only the install and its removal are checked, not the lay-out.
        # From a folder whose non-ASCII name the code page holds, the library finds its copy.
        folder = ACCEPTED[action]
        installed[copy] = (build, False)
        if not msiexec(wine, c, what, ["/i", package, "INSTALLDIR=" + folder], log):
            return False
        with open(wine.unix("C:\\qrn-msi-logs\\" + log), "rb") as f:
            text = f.read().decode("utf-8", "replace")
        c.ok(re.search(r"Action ended [^\n]*: LaunchConditions\. Return value 1", text),
             what + ": the launch conditions pass")
        if folder.startswith("C:"):
            doc = qrninfo(wine, c, folder + "\\BIN\\qrninfo.exe", ["--copies", "--json"], what)
            c.ok(doc is not None and doc["copies"]["lookup"]["copy"] == copy,
                 "%s: the library finds %s from %s" % (what, copy, folder))
        else:
            print("note: Wine registered %s as %s" % (folder, registered_copies(wine).get(copy)))
        installed.pop(copy)
        return msiexec(wine, c, what, ["/x", package], "%d-uninstall-%s.log" % (index, copy))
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
    if action == "install-hand-laid":
        for component in DISTRIBUTABLE:
            lay_out(wine.unix(FOLDERS[copy]), trees[component])
        # The folder as the README's reg add names it, without a trailing backslash.
        add = ["reg", "add", COPIES_KEY + "\\" + copy, "/v", "QRN Path Name", "/t", "REG_SZ",
               "/d", FOLDERS[copy], "/f"]
        rc, out, err = wine.run(add)
        if not c.equal(rc, 0, what + ": reg add of the hand-laid copy (" + (out + err).strip() +
                       ")"):
            return False
        if not c.equal(registered_copies(wine).get(copy), FOLDERS[copy],
                       what + ": registered by hand"):
            return False
        installed[copy] = (build, False)
        return msiexec(wine, c, what, ["/i", package], log)
    if action in DAMAGE and not damage(wine, c, copy, DAMAGE[action], what):
        return False
    if action == "repair-quoted":
        # With "m" and "u": the registry values are written anew as well.
        return msiexec(wine, c, what, ["/i", package, "REINSTALL=ALL", "REINSTALLMODE=amus"],
                       log)
    if action.startswith("uninstall"):
        package = "C:\\qrn-msi-packages\\" + os.path.basename(
            packages[(copy, installed.pop(copy)[0])])
        return msiexec(wine, c, what, ["/x", package], log)
    raise ValueError(action)


def failed_conditions(trace):
    """The conditions that Wine's msi trace shows evaluated to false while the launch
    conditions were checked, as written in the package."""
    failed = []
    checking = False
    for line in trace.split("\n"):
        if "ACTION_LaunchConditions" in line:
            checking = True
        elif "ITERATE_Actions" in line or "ACTION_PerformAction" in line:
            checking = False
        match = re.search(r'MSI_EvaluateConditionW 0 <- L"(.*)"$', line)
        if checking and match:
            # The trace escapes backslashes and quotes with a backslash.
            failed.append(re.sub(r"\\(.)", r"\1", match.group(1)))
    return failed


def formatted(message, log):
    """The message with the properties it names, as the log's property list gives them."""
    values = dict(re.findall(r"Property\(S\): (\w+) = ([^\n]*)", log.replace("\r\n", "\n")))
    return re.sub(r"\[(\w+)\]", lambda m: values.get(m.group(1), ""), message)


def damage(wine, c, copy, how, what):
    """Spoils the copy's registration or the package's record as reg.exe would, and checks
    that it took."""
    key = COPIES_KEY + "\\" + copy
    if how == "quote":
        # The folder in quotes, as a hand-typed reg add with \" leaves it.
        quoted = '"%s\\"' % FOLDERS[copy]
        wine.run(["reg", "add", key, "/v", "QRN Path Name", "/t", "REG_SZ", "/d", quoted, "/f"])
        return c.equal(registered_copies(wine).get(copy), quoted,
                       what + ": the registration's value in quotes")
    if how == "delete":
        wine.run(["reg", "delete", key, "/v", "QRN Path Name", "/f"])
        return c.ok(copy not in registered_copies(wine), what + ": the value deleted")
    if how == "unrecord":
        wine.run(["reg", "delete", PACKAGES_KEY + "\\" + copy, "/v", "InstallDir", "/f"])
        return c.ok("InstallDir" not in registry_entries(wine, PACKAGES_KEY).get(copy, {}),
                    what + ": the package's record of the folder deleted")
    raise ValueError(how)


def registered_copies(wine):
    """{copy: path} as reg.exe reads the registry, independent of our code."""
    rc, out, err = wine.run(["reg", "query", COPIES_KEY, "/s"])
    found = {}
    name = None
    for line in out.split("\n"):
        if line.upper().startswith(COPIES_KEY.replace("HKLM", "HKEY_LOCAL_MACHINE") + "\\"):
            name = line.split("\\")[-1].strip()
        match = re.match(r"^\s+QRN Path Name\s+REG_SZ\s+(.*?)\s*$", line)
        if match and name is not None:
            found[name] = match.group(1)
    if rc != 0:
        print(f"note: reg query {COPIES_KEY} /s gave {rc}: {(out + err).strip()[:300]!r}")
        return {}
    return found


def qrninfo(wine, c, exe, args, what):
    rc, out, err = wine.run([exe] + args)
    if not c.equal(rc, 0, "%s: exit code (stdout %r, stderr %r)" % (what, out[-2000:], err)):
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


def registry_entries(wine, key):
    """{sub-key name: {value name: data}} of the sub-keys below key, as reg.exe reads them."""
    _, out, _ = wine.run(["reg", "query", key, "/s"])
    entries = {}
    values = None
    below = key.replace("HKLM", "HKEY_LOCAL_MACHINE", 1).upper() + "\\"
    for line in out.split("\n"):
        if line.startswith("HKEY_"):
            # The key itself heads the list; its values are not a sub-key's.
            inside = line.strip().upper().startswith(below)
            values = entries.setdefault(line.strip().split("\\")[-1], {}) if inside else None
            continue
        match = re.match(r"^\s+(.*?)\s+(REG_\w+)\s+(.*?)\s*$", line)
        if match and values is not None:
            values[match.group(1)] = match.group(3)
    return entries


def installed_products(wine):
    """{copy: version} of each product that Windows Installer lists as installed."""
    found = {}
    for values in registry_entries(wine, UNINSTALL_KEY).values():
        name = re.match(r"QRN \S+ \((\S+)\)$", values.get("DisplayName", ""))
        if name:
            found.setdefault(name.group(1), []).append(values.get("DisplayVersion"))
    return {copy: v[0] if len(v) == 1 else v for copy, v in found.items()}


def check_entry(wine, c, args, copy, registered, when):
    """The copy's Add/Remove Programs entry: its folder, links, contact and icon."""
    entries = [v for v in registry_entries(wine, UNINSTALL_KEY).values()
               if re.match(r"QRN \S+ \(%s\)$" % copy, v.get("DisplayName", ""))]
    if not c.equal(len(entries), 1, "%s: one Add/Remove Programs entry of %s" % (when, copy)):
        return
    entry = entries[0]
    c.equal({k: entry.get(k) for k in ["InstallLocation"] + sorted(ARP)},
            dict(ARP, InstallLocation=registered[copy]),
            "%s: Add/Remove Programs entry of %s" % (when, copy))
    c.equal((entry.get("NoModify"), entry.get("NoRepair")), ("0x1", None),
            "%s: Add/Remove Programs offers no Change, and Repair" % when)
    icons = [v.get("ProductIcon") for v in registry_entries(wine, PRODUCTS_KEY).values()
             if re.match(r"QRN \S+ \(%s\)$" % copy, v.get("ProductName", ""))]
    with open(args.icon, "rb") as f:
        icon = f.read()
    c.ok(len(icons) == 1 and icons[0] and os.path.isfile(wine.unix(icons[0]))
         and open(wine.unix(icons[0]), "rb").read() == icon,
         "%s: the product icon of %s, %r" % (when, copy, icons))


def check_layout(wine, c, trees, copy, version, when):
    """The copy's folder holds what its features install and nothing else: what the
    distributable holds, with the release form of the trace service; an empty FUNCTION
    folder for the library's PATH; no DLL exporting more than it should."""
    folder = FOLDERS[copy]
    expected = {"FUNCTION/": b""}
    for component in DISTRIBUTABLE:
        expected.update(trees[component])
    found = tree_files(wine.unix(folder))
    # The SBOM is written when the package stages its files, so no component installs it.
    expected[SBOM] = found.get(SBOM, b"")
    c.equal(sorted(found), sorted(expected), "%s: the files in %s" % (when, folder))
    # It describes what the install lays out, the papers too.
    check_sbom(c, "%s: %s" % (when, folder), found, version,
               found.get("BUILD-INFO.txt", b"").decode("utf-8"))
    c.equal(sorted(f for f in found if f in expected and found[f] != expected[f]), [],
            "%s: each file in %s as built" % (when, folder))
    for name in sorted(f for f in found if f.lower().endswith(".dll")):
        names = exported_names(found[name])
        base = name.split("/")[-1]
        if base == LIBRARY:
            c.equal(names, LIBRARY_NAMES, "%s: %s exports" % (when, name))
        else:
            c.ok(set(names) <= set(TRACE_SERVICE_NAMES),
                 "%s: %s exports no more than the trace service's six names, %r"
                 % (when, name, names))


def check_state(wine, c, args, trees, versions, installed, registered, products, when):
    c.equal(registered_copies(wine), registered, "%s: the registry" % when)
    c.equal(installed_products(wine), {k: versions[v] for k, v in products.items()},
            "%s: one installed product per copy" % when)
    # The package's own record of each installed build and its folder, which the next
    # package reads.
    c.equal({k: (v.get("Base"), v.get("Build"), v.get("InstallDir"))
             for k, v in registry_entries(wine, PACKAGES_KEY).items()},
            {k: tuple(versions[v].rsplit(".", 1)) + (registered.get(k),)
             for k, v in products.items()},
            "%s: the installed builds and folders under %s" % (when, PACKAGES_KEY))
    for copy, folder in FOLDERS.items():
        if copy in registered:
            check_layout(wine, c, trees, copy, versions[installed[copy][0]], when)
            check_entry(wine, c, args, copy, registered, when)
            check_copy(wine, c, copy, registered, when)
        else:
            c.ok(not os.path.exists(wine.unix(folder)), "%s: %s is gone" % (when, folder))
    for folder, files in sorted(SITE_FOLDERS.items()):
        c.equal(tree_files(wine.unix(folder)) if os.path.isdir(wine.unix(folder)) else None,
                files, "%s: the site's folder %s as it was" % (when, folder))


def main():
    args = arguments(["--cmake", "--build-dir", "--make-msi", "--wixl", "--msibuild",
                      "--msiinfo", "--faketime", "--epoch", "--icon", "--version", "--wine-run",
                      "--prefix-init", "--work-dir", "--qrninfo"])
    c = Checks()
    os.makedirs(args.work_dir, exist_ok=True)
    versions = versions_of(args.version)
    builds = [("COPY1", "base"), ("COPY2", "base"), ("COPY2", "tweak"), ("COPY2", "newer")]
    packages = {build: build_package(args, build[0], versions[build[1]]) for build in builds}
    if not c.ok(all(packages.values()), "the packages built"):
        return 1
    check_tables(args, c, packages[("COPY1", "base")], versions["base"])
    # The exports check of each lay-out tells the test build: it exports more than six.
    with open(os.path.join(args.build_dir, "bin", SERVICE), "rb") as f:
        c.ok(set(exported_names(f.read())) > set(TRACE_SERVICE_NAMES),
             "the build's test build of %s exports its test interface" % SERVICE)
    trees = {}
    for component in DISTRIBUTABLE:
        prefix = os.path.join(args.work_dir, "component", component)
        shutil.rmtree(prefix, ignore_errors=True)
        done = run([args.cmake, "--install", args.build_dir, "--prefix", prefix,
                    "--component", component])
        if not c.ok(done.returncode == 0, "cmake --install --component " + component,
                    done.stdout):
            return c.summary()
        trees[component] = tree_files(prefix)

    wine = Wine(args)
    wine.fresh_prefix()
    for folder, files in SITE_FOLDERS.items():
        lay_out(wine.unix(folder), files)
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
        if not do_step(wine, c, packages, trees, installed, action, copy, index):
            break
        check_state(wine, c, args, trees, versions, installed, registered, products, when)
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
