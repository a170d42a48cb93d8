#!/usr/bin/env python3
"""A consumer project built against an installed tree with find_package(QrnInstall).

Installs the build tree, configures tests/release/consumer with the mingw-w64 toolchain
for each requested version in the table (the version file must accept or refuse it),
builds the accepted one, and runs both of its programs under Wine with the tree's BIN on
PATH: each must load the installed DLL and get the level record from it.
"""
import os
import shutil
import sys

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, project_version, run


def requested_versions(installed):
    """Requested version -> whether the installed version must satisfy it: its major
    version and itself do; a later minor version and the next major version do not."""
    major, minor = (int(f) for f in installed.split(".")[:2])
    return [(str(major), True), (installed, True), ("%d.%d" % (major, minor + 1), False),
            (str(major + 1), False)]


# The level record's own text, which stays as the record defines it whatever the version.
LEVEL_TEXT = "QRN v9.7.400.501"


# Symbol -> import type (0 code, 1 data) of the MSVC import library's short members.
EXPORTS = [("sqleGetLevelInfo", 0), ("sqlzThisIsAQRNLibrary", 1)]


def import_members(path):
    """The (symbol, type) of every short import member of an ar archive: the form MSVC's
    own tools write (a header of 0x0000, 0xFFFF, then version, machine, sizes, ordinal and
    type), which MSVC's linker reads without the long-format objects GNU ld makes."""
    with open(path, "rb") as f:
        data = f.read()
    if not data.startswith(b"!<arch>\n"):
        return []
    found = []
    pos = 8
    while pos + 60 <= len(data):
        size = int(data[pos + 48:pos + 58].decode("ascii").strip())
        body = data[pos + 60:pos + 60 + size]
        if len(body) >= 20 and body[0:4] == b"\x00\x00\xff\xff":
            machine = int.from_bytes(body[6:8], "little")
            kind = int.from_bytes(body[18:20], "little") & 0x3
            symbol = body[20:].split(b"\0", 1)[0].decode("ascii")
            if machine == 0x8664:
                found.append((symbol, kind))
        pos += 60 + size + (size & 1)
    return found


def windows_path(unix):
    return "Z:" + unix.replace("/", "\\")


def main():
    args = arguments(["--cmake", "--build-dir", "--toolchain", "--wine-run", "--work"])
    here = os.path.dirname(os.path.abspath(__file__))
    checks = Checks(every_pass=True)
    check = checks.ok

    shutil.rmtree(args.work, ignore_errors=True)
    tree = os.path.join(args.work, "tree")
    done = run([args.cmake, "--install", args.build_dir, "--prefix", tree])
    if not check(done.returncode == 0, "cmake --install", done.stdout):
        return 1

    members = import_members(os.path.join(tree, "lib", "QRNINSTALL_ZUDUVED364.lib"))
    check(sorted(members) == EXPORTS,
          "QRNINSTALL_ZUDUVED364.lib holds MSVC short import members for exactly the exports",
          repr(members))

    built = None
    for version, accepted in requested_versions(project_version(args.build_dir)):
        build = os.path.join(args.work, "build-" + version)
        done = run([args.cmake, "-S", os.path.join(here, "consumer"), "-B", build,
                    "-DCMAKE_TOOLCHAIN_FILE=" + args.toolchain, "-DCMAKE_BUILD_TYPE=Release",
                    "-DCMAKE_PREFIX_PATH=" + tree, "-DQRN_REQUESTED_VERSION=" + version])
        check((done.returncode == 0) == accepted,
              "find_package(QrnInstall %s) %s" % (version, "found" if accepted else "refused"),
              done.stdout)
        if accepted and done.returncode == 0 and built is None:
            built = build
    if not check(built is not None, "a consumer configured"):
        return 1

    done = run([args.cmake, "--build", built])
    if not check(done.returncode == 0, "consumer built with mingw-w64", done.stdout):
        return 1

    env = dict(os.environ, WINEPATH=windows_path(os.path.join(tree, "BIN")))
    dll = windows_path(os.path.join(tree, "BIN", "QRNINSTALL_ZUDUVED364.dll"))
    for program in ("consumer.exe", "consumer_lib.exe"):
        done = run([args.wine_run, os.path.join(built, program)], env=env)
        lines = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
        check(done.returncode == 0, program + " exits 0", done.stdout)
        check(lines.get("level") == LEVEL_TEXT, program + " reads the level text", done.stdout)
        check(lines.get("marker") == "0", program + " reads the marker", done.stdout)
        check(lines.get("dll", "").lower() == dll.lower(), program + " loaded the installed DLL",
              "want %s\n%s" % (dll, done.stdout))

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
