#!/usr/bin/env python3
"""SHA256SUMS lists the archives and this configuration's package, and no other package
lying in the folder.

packaging/sums.cmake runs, as the msi target and CPack run it, on a folder that holds the
two archives, this configuration's package (COPY1) and the packages a release engineer's
build folder collects over time: another copy's of the same version (the build configured
for COPY2 once) and one of another version. Each case of CASES sets the package's time
against the binaries it is made from, or leaves it out, and the list must be exactly the
case's: what sha256sum -c reads, with the right checksums.
"""
import os
import shutil
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, run

THE_PACKAGE = "QRN-%s-COPY1-x64.msi"
ARCHIVES = ["QRN-%s-x64.zip", "QRN-%s-x64-symbols.zip"]
OTHERS = ["QRN-%s-COPY2-x64.msi", "QRN-9.7.399.1-COPY1-x64.msi"]

# name, the package's age against its newest input (seconds; None: no package made), and
# whether the list holds it.
CASES = [
    ("made after its binaries", 10, True),
    ("made at the same second", 0, True),
    ("older than a binary rebuilt since", -10, False),
    ("never made", None, False),
]


def main():
    args = arguments(["--cmake", "--sums", "--version", "--work"])
    c = Checks()
    for name, age, listed in CASES:
        folder = os.path.join(args.work, name.replace(" ", "-"))
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
        names = [n % args.version if "%s" in n else n for n in ARCHIVES + OTHERS]
        for n in names:
            with open(os.path.join(folder, n), "wb") as f:
                f.write(n.encode())
        inputs = [os.path.join(folder, "bin", n) for n in ("QRNINSTALL_ZUDUVED364.dll",
                                                           "qrninfo.exe")]
        os.makedirs(os.path.join(folder, "bin"))
        for i, path in enumerate(inputs):
            with open(path, "wb") as f:
                f.write(b"binary")
            os.utime(path, (1700000000 + i, 1700000000 + i))
        package = os.path.join(folder, THE_PACKAGE % args.version)
        if age is not None:
            with open(package, "wb") as f:
                f.write(b"the package of this build")
            os.utime(package, (1700000001 + age, 1700000001 + age))
        done = run([args.cmake, "-DDIR=" + folder, "-DVERSION=" + args.version,
                    "-DMSI=" + package, "-DMSI_INPUTS=" + ";".join(inputs), "-P", args.sums])
        if not c.ok(done.returncode == 0, "%s: sums.cmake" % name, done.stdout):
            continue
        with open(os.path.join(folder, "SHA256SUMS")) as f:
            lines = f.read().splitlines()
        want = sorted(n % args.version for n in ARCHIVES)
        if listed:
            want = sorted(want + [os.path.basename(package)])
        c.equal(sorted(line.split("  ", 1)[1] for line in lines), want,
                "%s: SHA256SUMS lists" % name)
        check = run(["sha256sum", "-c", "SHA256SUMS"], cwd=folder)
        c.ok(check.returncode == 0, "%s: sha256sum -c SHA256SUMS" % name, check.stdout)
        c.ok(not os.path.exists(os.path.join(folder, "SHA256SUMS.sig")),
             "%s: no signature without a certificate" % name)
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
