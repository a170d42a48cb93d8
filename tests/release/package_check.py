#!/usr/bin/env python3
"""The distributable and symbols archives that `--target package` makes (CPack, ZIP).

Runs CPack twice on the build's CPackConfig.cmake, into two folders, the second time
with another umask and time zone, and checks:
- both runs give the same archives and SHA256SUMS, byte for byte, and SHA256SUMS holds
  the archives' hashes;
- the distributable holds exactly what the runtime, trace_service, development and tools
  components install, and the symbols archive what the symbols component installs, file by
  file;
- the distributable has its README, THIRD-PARTY-NOTICES.txt, CHANGELOG.md and the SBOM,
  whose required fields are there and whose checksums are those of the archived files
  (QRN.spdx.json, written when the files are staged, is the one file no component
  installs); its trace service is the release form, which exports
  the six names the library imports and nothing else; the symbols archive has the symbol
  files of the library, qrninfo and that release form, not the test build's;
- every entry has the build's time stamp, fixed permissions and no extra fields, and the
  entries are sorted.
"""
import hashlib
import os
import shutil
import sys
import time
import zipfile

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, run
from pe_exports import TRACE_SERVICE_NAMES, exported_names
from sbom_check import SBOM, check_sbom

SERVICE = "BIN/QRNOSSE_ZUDUVED364.dll"


def installed(cmake, build_dir, components, prefix):
    """{relative path: bytes} of what `cmake --install` puts there for the components."""
    shutil.rmtree(prefix, ignore_errors=True)
    for component in components:
        done = run([cmake, "--install", build_dir, "--prefix", prefix, "--component", component])
        if done.returncode != 0:
            raise RuntimeError(done.stdout)
    files = {}
    for folder, _, names in os.walk(prefix):
        for name in names:
            path = os.path.join(folder, name)
            files[os.path.relpath(path, prefix).replace(os.sep, "/")] = open(path, "rb").read()
    return files


def main():
    args = arguments(["--cmake", "--cpack", "--build-dir", "--version", "--epoch", "--work"])
    args.epoch = int(args.epoch)
    checks = Checks(every_pass=True)
    check = checks.ok

    shutil.rmtree(args.work, ignore_errors=True)
    config = os.path.join(args.build_dir, "CPackConfig.cmake")
    runs = []
    for number, (umask, zone) in enumerate([(0o022, "UTC"), (0o077, "Pacific/Kiritimati")]):
        out = os.path.join(args.work, "run%d" % (number + 1))
        old = os.umask(umask)
        # Unsigned even where the build is configured to sign: a signature holds its time.
        # Each run stages anew, in a release stage of its own, under its umask.
        done = run([args.cpack, "--config", config, "-B", out, "-D", "QRN_SIGN=OFF",
                    "-D", "QRN_RELEASE_STAGE=" + out + "-stage"],
                   env=dict(os.environ, TZ=zone))
        os.umask(old)
        if not check(done.returncode == 0, "cpack run %d" % (number + 1), done.stdout):
            return 1
        runs.append({name: open(os.path.join(out, name), "rb").read()
                     for name in os.listdir(out) if os.path.isfile(os.path.join(out, name))})

    dist = "QRN-%s-x64.zip" % args.version
    symbols = "QRN-%s-x64-symbols.zip" % args.version
    first, second = runs
    check(sorted(first) == sorted([dist, symbols, "SHA256SUMS"]),
          "the archives and SHA256SUMS, nothing else", repr(sorted(first)))
    check(sorted(first) == sorted(second), "both runs wrote the same files")
    for name in sorted(set(first) & set(second)):
        check(first[name] == second[name], name + " is the same bytes in both runs")

    sums = first.get("SHA256SUMS", b"").decode()
    want = "".join("%s  %s\n" % (hashlib.sha256(first[name]).hexdigest(), name)
                   for name in sorted([dist, symbols]) if name in first)
    check(sums == want, "SHA256SUMS lists the archives as sha256sum -c reads them",
          "has:\n%swant:\n%s" % (sums, want))

    stamp = time.gmtime(max(args.epoch, 315532800))[:6]
    stamp = stamp[:5] + (stamp[5] // 2 * 2,)  # a ZIP entry holds even seconds
    expected = {
        dist: installed(args.cmake, args.build_dir,
                        ["runtime", "trace_service", "development", "tools"],
                        os.path.join(args.work, "dist-tree")),
        symbols: installed(args.cmake, args.build_dir, ["symbols"],
                           os.path.join(args.work, "symbols-tree")),
    }
    contents = {}
    for name in (dist, symbols):
        if name not in first:
            continue
        archive = zipfile.ZipFile(os.path.join(args.work, "run1", name))
        entries = archive.infolist()
        names = [e.filename for e in entries]
        check(names == sorted(names), name + ": entries sorted")
        files = contents[name] = {e.filename: archive.read(e) for e in entries if not e.is_dir()}
        if name == dist:
            expected[name][SBOM] = files.get(SBOM, b"")
        check(sorted(files) == sorted(expected[name]),
              name + ": the files its components install",
              "has %r\nwant %r" % (sorted(files), sorted(expected[name])))
        differ = [f for f in files if f in expected[name] and files[f] != expected[name][f]]
        check(not differ, name + ": each file as installed", repr(differ))
        odd = []
        for e in entries:
            mode = e.external_attr >> 16
            program = e.is_dir() or e.filename.lower().endswith((".exe", ".dll"))
            if e.date_time != stamp or mode != (0o40755 if e.is_dir() else
                                                0o100755 if program else 0o100644) or e.extra:
                odd.append((e.filename, e.date_time, oct(mode), e.extra))
        check(not odd, name + ": every entry stamped %s, fixed permissions, no extra fields"
              % (stamp,), repr(odd))
    # The build keeps each target's symbol files apart, under symbols/<target>/.
    def symbol_files(target):
        top = os.path.join(args.build_dir, "symbols", target)
        return sorted("symbols/" + os.path.relpath(os.path.join(folder, name), top)
                      .replace(os.sep, "/")
                      for folder, _, names in os.walk(top) for name in names)
    archived = set(contents.get(symbols, {}))
    for target in ("qrninstall", "qrninfo", "qrnosse_release"):
        check(symbol_files(target) and set(symbol_files(target)) <= archived,
              "%s: the symbol file of %s" % (symbols, target), repr(symbol_files(target)))
    standin = symbol_files("qrnosse")
    check(standin and not set(standin) & archived,
          "%s: not the stand-in's symbol file" % symbols, repr(standin))
    service = contents.get(dist, {}).get(SERVICE)
    check(service is not None and exported_names(service) == TRACE_SERVICE_NAMES,
          "%s: %s, the release form: it exports %s alone" % (dist, SERVICE, TRACE_SERVICE_NAMES),
          repr(service and exported_names(service)))
    dist_files = contents.get(dist, {})
    check(b"GCC RUNTIME LIBRARY EXCEPTION" in dist_files.get("THIRD-PARTY-NOTICES.txt", b"")
          and b"mingw-w64" in dist_files.get("THIRD-PARTY-NOTICES.txt", b""),
          dist + ": THIRD-PARTY-NOTICES.txt with the mingw-w64 notice and GCC's exception")
    check(("## [%s] - " % args.version).encode() in dist_files.get("CHANGELOG.md", b""),
          dist + ": CHANGELOG.md with this release")
    check_sbom(checks, dist, dist_files, args.version,
               dist_files.get("BUILD-INFO.txt", b"").decode("utf-8"))
    readme = contents.get(dist, {}).get("README", b"")
    check(b"Install" in readme, dist + ": README at the top, with how to install")

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
