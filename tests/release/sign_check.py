#!/usr/bin/env python3
"""scripts/sign with a throw-away certificate, and the signatures verified.

Makes a self-signed code-signing certificate (openssl) and a second, unrelated one; signs
an installed tree with scripts/sign, the distributable through CPack with the certificate
given for one run, and the Windows Installer package as the msi target makes it with a
certificate configured. Then each signature verifies against the certificate and not
against the unrelated one: the installed tree's library and qrninfo (the trace service
there is left as it was built, and the signed qrninfo.exe still loads the signed DLL under
Wine), the distributable's three binaries, and the package's four signatures, its own and
those of the three binaries in its cabinet (the test build of the trace service, also in
the cabinet, unsigned). The signed distributable's SBOM holds the signed files'
checksums. SHA256SUMS lists the archives and the package, and its detached signature
verifies against the certificate alone.
"""
import os
import shutil
import subprocess
import sys
import zipfile

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, project_version, run
from sbom_check import check_sbom

SHIPPED = ["BIN/QRNINSTALL_ZUDUVED364.dll", "BIN/qrninfo.exe"]
STANDIN = "BIN/QRNOSSE_ZUDUVED364.dll"
# The release form of the trace service is ours and ships: the packages sign it.
PACKAGED = SHIPPED + [STANDIN]


def main():
    args = arguments(["--cmake", "--cpack", "--build-dir", "--sign", "--wine-run", "--version",
                      "--work", "--make-msi", "--wixl", "--msibuild", "--msiinfo", "--faketime",
                      "--gcab", "--epoch", "--icon", "--sums"])
    checks = Checks(every_pass=True)
    check = checks.ok

    work = args.work
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    for name in ("signer", "stranger"):
        done = run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
                    "-subj", "/CN=QRN throw-away %s" % name,
                    "-addext", "extendedKeyUsage=codeSigning",
                    "-keyout", os.path.join(work, name + ".key"),
                    "-out", os.path.join(work, name + ".pem")])
        if not check(done.returncode == 0, "openssl made the %s certificate" % name, done.stdout):
            return 1
    cert, key = os.path.join(work, "signer.pem"), os.path.join(work, "signer.key")

    stranger = os.path.join(work, "stranger.pem")

    def verify(binary, label):
        good = run(["osslsigncode", "verify", "-CAfile", cert, "-in", binary])
        check(good.returncode == 0, label + ": signature verifies", good.stdout)
        bad = run(["osslsigncode", "verify", "-CAfile", stranger, "-in", binary])
        check(bad.returncode != 0, label + ": not against an unrelated certificate", bad.stdout)

    # An installed tree, signed in place as a site would sign it.
    tree = os.path.join(work, "tree")
    done = run([args.cmake, "--install", args.build_dir, "--prefix", tree])
    if not check(done.returncode == 0, "cmake --install", done.stdout):
        return 1
    standin = open(os.path.join(tree, STANDIN), "rb").read()
    done = run([args.sign, "--cert", cert, "--key", key, tree])
    check(done.returncode == 0, "scripts/sign on the tree", done.stdout)
    for name in SHIPPED:
        verify(os.path.join(tree, name), name)
    # The signature's description takes the version from the project, as everything does.
    done = run(["osslsigncode", "verify", "-in", os.path.join(tree, SHIPPED[0])])
    description = "Text description: QRN %s" % project_version(args.build_dir)
    check(description in done.stdout, "the signature's description: " + description,
          done.stdout)
    check(open(os.path.join(tree, STANDIN), "rb").read() == standin,
          STANDIN + " left as it was built")
    done = run([args.wine_run, os.path.join(tree, "BIN", "qrninfo.exe")])
    check(done.returncode == 0 and "QRN v9.7.400.501" in done.stdout,
          "the signed qrninfo.exe loads the signed DLL and reports", done.stdout)

    # Wrong use is refused before anything is signed.
    for label, extra in [("no key", ["--cert", cert, tree]),
                         ("a missing folder", ["--cert", cert, "--key", key,
                                               os.path.join(work, "nowhere")])]:
        done = run([args.sign] + extra)
        check(done.returncode != 0, "scripts/sign refuses " + label, done.stdout)

    # The distributable signed on the way: the certificate given to CPack for one run, in
    # place of any the build is configured with.
    out = os.path.join(work, "package")
    done = run([args.cpack, "--config", os.path.join(args.build_dir, "CPackConfig.cmake"),
                "-B", out, "-D", "QRN_SIGN_CERT=" + cert, "-D", "QRN_SIGN_KEY=" + key])
    if check(done.returncode == 0, "cpack with the certificate", done.stdout):
        archive = zipfile.ZipFile(os.path.join(out, "QRN-%s-x64.zip" % args.version))
        for name in PACKAGED:
            unpacked = archive.extract(name, os.path.join(work, "unpacked"))
            verify(unpacked, "distributable " + name)
        # The SBOM is written after the signing: its checksums are the signed files'.
        files = {e.filename: archive.read(e) for e in archive.infolist() if not e.is_dir()}
        check_sbom(checks, "signed distributable", files, args.version,
                   files.get("BUILD-INFO.txt", b"").decode("utf-8"))

    # The package as the msi target makes it with a certificate configured, into the
    # folder of the archives; then SHA256SUMS as the msi target writes it there.
    package = os.path.join(out, "QRN-%s-COPY1-x64.msi" % args.version)
    done = run([args.cmake, "-DBUILD_DIR=" + args.build_dir, "-DCOPY_NAME=COPY1",
                "-DVERSION=" + args.version, "-DOUTPUT=" + package,
                "-DWORK_DIR=" + os.path.join(work, "msi"), "-DWIXL=" + args.wixl,
                "-DMSIBUILD=" + args.msibuild, "-DFAKETIME=" + args.faketime,
                "-DPYTHON=" + sys.executable, "-DSOURCE_DATE_EPOCH=" + args.epoch,
                "-DICON=" + args.icon, "-DSIGN=" + args.sign, "-DSIGN_CERT=" + cert,
                "-DSIGN_KEY=" + key, "-P", args.make_msi])
    if check(done.returncode == 0, "the package, signed", done.stdout):
        verify(package, "package")
        cabinet = os.path.join(work, "cabinet")
        os.makedirs(cabinet)
        with open(os.path.join(cabinet, "qrn.cab"), "wb") as f:
            extracted = subprocess.run([args.msiinfo, "extract", package, "qrn.cab"], stdout=f)
        done = run([args.gcab, "-x", "-C", cabinet, os.path.join(cabinet, "qrn.cab")])
        check(extracted.returncode == 0 and done.returncode == 0, "the package's cabinet",
              done.stdout)
        # The cabinet names each file by its key in the File table.
        for name in PACKAGED:
            verify(os.path.join(cabinet, "File_" + name.replace("/", "_")), "package " + name)
        unsigned = run(["osslsigncode", "verify", "-CAfile", cert, "-in",
                        os.path.join(cabinet, "StandIn_" + STANDIN.replace("/", "_"))])
        check(unsigned.returncode != 0, "package: the test build of the trace service unsigned",
              unsigned.stdout)

    done = run([args.cmake, "-DDIR=" + out, "-DVERSION=" + args.version, "-DMSI=" + package,
                "-DSIGN_CERT=" + cert, "-DSIGN_KEY=" + key, "-P", args.sums])
    if check(done.returncode == 0, "SHA256SUMS written and signed", done.stdout):
        sums = os.path.join(out, "SHA256SUMS")
        listed = sorted(line.split("  ")[1] for line in open(sums).read().splitlines())
        check(listed == sorted(["QRN-%s-x64.zip" % args.version,
                                "QRN-%s-x64-symbols.zip" % args.version,
                                os.path.basename(package)]),
              "SHA256SUMS lists both archives and the package", repr(listed))
        done = run(["sha256sum", "-c", "SHA256SUMS"], cwd=out)
        check(done.returncode == 0, "sha256sum -c SHA256SUMS", done.stdout)
        for against, verifies in ((cert, True), (stranger, False)):
            done = run(["openssl", "cms", "-verify", "-binary", "-inform", "PEM", "-in",
                        sums + ".sig", "-content", sums, "-CAfile", against, "-purpose", "any",
                        "-out", os.devnull])
            check((done.returncode == 0) == verifies,
                  "SHA256SUMS.sig %s against %s" % ("verifies" if verifies else "does not verify",
                                                   os.path.basename(against)), done.stdout)

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
