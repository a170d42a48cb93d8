#!/usr/bin/env python3
"""Finishes a package that wixl wrote, with msitools' msibuild, in place:

  finish_msi.py --msibuild MSIBUILD --wxs COPY.wxs --work DIR --subject TEXT PACKAGE.msi

- Each PE file's row in the File table gets the version and language of its version
  resource, and its MsiFileHash row goes: Windows Installer decides whether to replace a
  versioned file by its version, and keeps hashes for unversioned files only.
- The upgrade row that finds earlier builds of the copy takes in the package's own version
  (VersionMaxInclusive): Windows Installer compares three version fields, so a build that
  differs only in the fourth is then an upgrade, not a second product beside the first
  (one lower in the fourth is refused by a launch condition of the authoring).
- The MsiLockPermissionsEx table: a per-machine install sets a protected ACL on INSTALLDIR
  (full control for SYSTEM and Administrators, read and execute for Users, nothing
  inherited), which its sub-folders BIN and FUNCTION inherit. wixl has no element for it.
  Windows Installer sets it on a folder that exists already as well, replacing that
  folder's own: a first install into one is refused (below).
- Short names: the File table's FileName and the Directory table's DefaultDir take
  "SHORT|long" where the long name is no 8.3 name (the Filename column type, ICE03); wixl
  writes the long name alone. Each short name is made from the long one (NAME~N.EXT),
  unique in its folder, the same from build to build.
- The search for a copy's library in the folder given as INSTALLDIR (a DrLocator row
  whose path is [INSTALLDIR]BIN, a Signature row of the file, an AppSearch row setting
  QRNFOLDERLIBRARY), which a launch condition of the authoring refuses on a first install.
  wixl authors registry searches only.
- The search for the folder given as INSTALLDIR itself (a DrLocator row whose path is
  [INSTALLDIR], with no Signature row: a search for a folder), setting QRNFOLDEREXISTS: a
  launch condition of the authoring refuses a first install into a folder that exists
  already, whose own ACL the protected one would replace.
- The package code (the summary's revision number) is derived from the content: the
  package is written with a zero code, and the code is a UUID of its SHA-1.
"""
import argparse
import hashlib
import os
import struct
import subprocess
import sys
import uuid
import xml.etree.ElementTree as ElementTree

WIX = "{http://schemas.microsoft.com/wix/2006/wi}"
ZERO_CODE = "{00000000-0000-0000-0000-000000000000}"
AUTHOR = "VYN"
TEMPLATE = "x64;1033"

# SYSTEM and Administrators full control, Users read and execute (0x1200a9: read, execute,
# synchronize), on the folder and everything below it (OICI); P: inherit nothing from the
# parent, AI: the entries propagate to children.
INSTALLDIR_SDDL = "D:PAI(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;0x1200a9;;;BU)"
LOCK_PERMISSIONS = [
    # (key, lock object, table, SDDL, condition)
    ("LockInstallDir", "INSTALLDIR", "CreateFolder", INSTALLDIR_SDDL, "ALLUSERS = 1"),
]

# What an 8.3 name may hold, besides letters and digits (those a short name is made of are
# fewer: letters, digits, '_' and '-').
SHORT_CHARACTERS = "$%'-_@~`!(){}^#&"

# The library in BIN of the folder given as INSTALLDIR, found by AppSearch. The path is
# formatted when AppSearch runs, before the folders are resolved: INSTALLDIR then holds
# what the command line gave, with or without a trailing backslash, hence two searches
# for the one property (a doubled backslash is taken as one).
LIBRARY_PROPERTY = "QRNFOLDERLIBRARY"
LIBRARY_NAME = "QRNINSTALL_ZUDUVED364.dll"
LIBRARY_SEARCHES = [
    # (signature, folder)
    ("FolderLibrary", "[INSTALLDIR]BIN"),
    ("FolderLibraryAfterSeparator", "[INSTALLDIR]\\BIN"),
]

# The folder given as INSTALLDIR, found by AppSearch as a folder (its DrLocator row has no
# Signature row). One search takes the folder given with or without a trailing backslash:
# Wine's msiexec finds C:\Apps, C:\Apps\, \\server\share and \\server\share\ so, and
# sets the property to the folder with one trailing backslash; a second search with a
# backslash added would find C:\Apps\\ and miss \\server\share\\. With no INSTALLDIR
# given the path is empty and Wine finds the root of drive C:, so the launch condition
# looks at the property only where INSTALLDIR is set.
FOLDER_PROPERTY = "QRNFOLDEREXISTS"
FOLDER_SEARCH = ("InstallFolder", "[INSTALLDIR]")

UPGRADE_PROPERTY = "WIX_UPGRADE_DETECTED"
VERSION_MAX_INCLUSIVE = 0x200


def version_resource(data):
    """(version text, language) of a PE file's version resource, or None."""
    at = data.find(struct.pack("<I", 0xFEEF04BD))
    if at < 0:
        return None
    ms, ls = struct.unpack_from("<II", data, at + 8)
    version = "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
    key = "Translation\0".encode("utf-16-le")
    var = data.find(key, at)
    if var < 0:
        return None
    value = (var + len(key) + 3) & ~3
    (language,) = struct.unpack_from("<H", data, value)
    return version, str(language)


def msibuild(args, *options):
    done = subprocess.run([args.msibuild, args.package] + list(options),
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    if done.returncode != 0:
        sys.exit("finish_msi.py: msibuild %s failed:\n%s" % (" ".join(options), done.stdout))


def quote(text):
    if "'" in text:
        raise ValueError("a quote in %r" % text)
    return "'%s'" % text


def pe_files(args):
    """(file key, staged path) of each .dll and .exe the authoring installs."""
    tree = ElementTree.parse(args.wxs)
    found = []
    for element in tree.iter(WIX + "File"):
        source = element.get("Source")
        if source.lower().endswith((".dll", ".exe")):
            found.append((element.get("Id"), os.path.join(args.work, source)))
    return sorted(found)


def is_short_name(name):
    """Whether a name is an 8.3 name as it stands: 1 to 8 characters, then at most one dot
    and 1 to 3 more, none of them a space or a character no short name holds."""
    stem, dot, extension = name.partition(".")
    valid = lambda part: all(c.isascii() and (c.isalnum() or c in SHORT_CHARACTERS) for c in part)
    return (1 <= len(stem) <= 8 and valid(stem) and "." not in extension
            and (not dot or 1 <= len(extension) <= 3) and valid(extension))


def short_names(names):
    """{long name: short name} for the names of one folder that are no 8.3 names: the long
    name's first letters and digits, upper case, then ~N, then its extension's first three,
    N counting up until the name is unused in the folder (letter case ignored)."""
    taken = {n.upper() for n in names if is_short_name(n)}
    found = {}
    for name in sorted(n for n in names if not is_short_name(n)):
        stem, _, extension = name.rpartition(".") if "." in name else (name, "", "")
        keep = lambda part: "".join(c for c in part.upper() if c.isascii() and (c.isalnum() or c in "_-"))
        stem, extension = keep(stem) or "_", keep(extension)[:3]
        for n in range(1, 100000):
            suffix = "~%d" % n
            short = stem[:8 - len(suffix)] + suffix + ("." + extension if extension else "")
            if short.upper() not in taken:
                break
        taken.add(short.upper())
        found[name] = short
    return found


def short_name_updates(args):
    """(table, column, key, "SHORT|long") for each File and Directory row whose long name is
    no 8.3 name, the names of one folder (its files and sub-folders) made unique together."""
    tree = ElementTree.parse(args.wxs)
    updates = []

    def visit(folder):
        entries = []  # (table, column, key, long name)
        for child in folder:
            if child.tag == WIX + "Directory" and child.get("Name"):
                entries.append(("Directory", "DefaultDir", child.get("Id"), child.get("Name")))
            elif child.tag == WIX + "Component":
                for element in child.iter(WIX + "File"):
                    name = element.get("Name") or os.path.basename(element.get("Source"))
                    entries.append(("File", "FileName", element.get("Id"), name))
        shorts = short_names([name for _, _, _, name in entries])
        updates.extend((table, column, key, "%s|%s" % (shorts[name], name))
                       for table, column, key, name in entries if name in shorts)
        for child in folder:
            if child.tag == WIX + "Directory":
                visit(child)

    # The root (TARGETDIR, "SourceDir") names the source, not a folder that is made.
    for root in tree.iter(WIX + "Product"):
        for top in root.findall(WIX + "Directory"):
            visit(top)
    return updates


def upgrade_row(args):
    """The upgrade code and version of the authoring, from which the upgrade row for
    earlier builds is written anew."""
    tree = ElementTree.parse(args.wxs)
    product = next(tree.iter(WIX + "Product"))
    return "{%s}" % product.get("UpgradeCode"), product.get("Version")


def import_table(args, name, columns, keys, rows):
    """A whole table from an .idt file (msibuild -i): column names, their types, the table
    name with its primary key, then the rows, tab-separated."""
    idt = os.path.join(args.work, name + ".idt")
    with open(idt, "w", newline="\r\n") as f:
        f.write("\t".join(c for c, _ in columns) + "\n")
        f.write("\t".join(t for _, t in columns) + "\n")
        f.write("\t".join([name] + keys) + "\n")
        for row in rows:
            f.write("\t".join(row) + "\n")
    msibuild(args, "-i", idt)


def main():
    parser = argparse.ArgumentParser()
    for option in ("--msibuild", "--wxs", "--work", "--subject"):
        parser.add_argument(option, required=True)
    parser.add_argument("package")
    args = parser.parse_args()

    queries = []
    for key, path in pe_files(args):
        with open(path, "rb") as f:
            found = version_resource(f.read())
        if found is None:
            sys.exit("finish_msi.py: %s has no version resource" % path)
        version, language = found
        queries.append("UPDATE `File` SET `Version` = %s, `Language` = %s WHERE `File` = %s"
                       % (quote(version), quote(language), quote(key)))
        queries.append("DELETE FROM `MsiFileHash` WHERE `File_` = %s" % quote(key))

    # The primary key takes in the attributes, so the row is replaced, not updated.
    code, version = upgrade_row(args)
    queries.append("DELETE FROM `Upgrade` WHERE `ActionProperty` = %s" % quote(UPGRADE_PROPERTY))
    queries.append("INSERT INTO `Upgrade` (`UpgradeCode`, `VersionMax`, `Attributes`, "
                   "`ActionProperty`) VALUES (%s, %s, %d, %s)"
                   % (quote(code), quote(version), 1 | VERSION_MAX_INCLUSIVE,
                      quote(UPGRADE_PROPERTY)))
    for table, column, key, value in short_name_updates(args):
        queries.append("UPDATE `%s` SET `%s` = %s WHERE `%s` = %s"
                       % (table, column, quote(value), table, quote(key)))
    for query in queries:
        msibuild(args, "-q", query)

    import_table(args, "MsiLockPermissionsEx",
                 [("MsiLockPermissionsEx", "s72"), ("LockObject", "s72"), ("Table", "s32"),
                  ("SDDL", "s0"), ("Condition", "S255")], ["MsiLockPermissionsEx"],
                 LOCK_PERMISSIONS)

    import_table(args, "Signature",
                 [("Signature", "s72"), ("FileName", "s255"), ("MinVersion", "S20"),
                  ("MaxVersion", "S20"), ("MinSize", "I4"), ("MaxSize", "I4"), ("MinDate", "I4"),
                  ("MaxDate", "I4"), ("Languages", "S255")], ["Signature"],
                 [(signature, LIBRARY_NAME, "", "", "", "", "", "", "")
                  for signature, _ in LIBRARY_SEARCHES])
    import_table(args, "DrLocator",
                 [("Signature_", "s72"), ("Parent", "S72"), ("Path", "S255"), ("Depth", "I2")],
                 ["Signature_", "Parent", "Path"],
                 [(signature, "", path, "0")
                  for signature, path in LIBRARY_SEARCHES + [FOLDER_SEARCH]])
    searches = [(LIBRARY_PROPERTY, signature) for signature, _ in LIBRARY_SEARCHES]
    searches.append((FOLDER_PROPERTY, FOLDER_SEARCH[0]))
    for prop, signature in searches:
        msibuild(args, "-q", "INSERT INTO `AppSearch` (`Property`, `Signature_`) VALUES (%s, %s)"
                 % (quote(prop), quote(signature)))

    msibuild(args, "-s", args.subject, AUTHOR, TEMPLATE, ZERO_CODE)
    with open(args.package, "rb") as f:
        digest = bytearray(hashlib.sha1(f.read()).digest()[:16])
    digest[6] = (digest[6] & 0x0F) | 0x50  # a name-based (SHA-1) UUID's version
    digest[8] = (digest[8] & 0x3F) | 0x80  # and variant
    code = "{%s}" % str(uuid.UUID(bytes=bytes(digest))).upper()
    msibuild(args, "-s", args.subject, AUTHOR, TEMPLATE, code)
    print("finish_msi.py: %s, package code %s" % (os.path.basename(args.package), code))


if __name__ == "__main__":
    main()
