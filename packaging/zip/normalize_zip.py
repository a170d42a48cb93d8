#!/usr/bin/env python3
"""Rewrites ZIP archives so that the same files give the same bytes on any machine.

CPack's archives carry what the staged files happen to have: their access and change
times, the owner's user and group, one folder entry per component that has the folder,
entries in component order. Rewritten, every archive has its entries sorted by name, each
folder once, one time stamp (the argument, seconds since 1970, UTC), permissions 755 for
folders and programs and 644 for the rest, and no extra fields.

    normalize_zip.py <seconds> <archive>...
"""
import sys
import time
import zipfile

# The earliest time a ZIP entry can hold.
ZIP_EPOCH = 315532800


def entry(name, stamp, mode):
    info = zipfile.ZipInfo(name, date_time=time.gmtime(max(stamp, ZIP_EPOCH))[:6])
    info.create_system = 3  # Unix, so that the permissions below are read
    info.external_attr = mode << 16
    return info


def normalize(path, stamp):
    with zipfile.ZipFile(path) as source:
        files = {}
        for item in source.infolist():
            if not item.is_dir():
                files[item.filename] = source.read(item)
    folders = set()
    for name in files:
        parts = name.split("/")[:-1]
        for depth in range(1, len(parts) + 1):
            folders.add("/".join(parts[:depth]) + "/")
    with zipfile.ZipFile(path, "w") as target:
        for name in sorted(folders | set(files)):
            if name in folders:
                target.writestr(entry(name, stamp, 0o40755), b"")
            else:
                program = name.lower().endswith((".exe", ".dll"))
                info = entry(name, stamp, 0o100755 if program else 0o100644)
                info.compress_type = zipfile.ZIP_DEFLATED
                target.writestr(info, files[name], compresslevel=9)


def main():
    stamp = int(sys.argv[1])
    for path in sys.argv[2:]:
        normalize(path, stamp)


if __name__ == "__main__":
    main()
