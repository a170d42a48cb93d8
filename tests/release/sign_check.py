#!/usr/bin/env python3
"""scripts/sign with a throw-away certificate, and the signatures verified.

Makes a self-signed code-signing certificate (openssl) and a second, unrelated one; signs
an installed tree with scripts/sign, and the distributable through CPack with the
certificate given for one run. Then, for each shipped binary: the signature verifies
against the certificate and not against the unrelated one; the stand-in trace service
is left as it was built; and the signed qrninfo.exe still loads the signed DLL under Wine.
"""
import os
import shutil
import sys
import zipfile

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, run

SHIPPED = ["BIN/QRNINSTALL_ZUDUVED364.dll", "BIN/qrninfo.exe"]
STANDIN = "BIN/QRNOSSE_ZUDUVED364.dll"


def main():
    args = arguments(["--cmake", "--cpack", "--build-dir", "--sign", "--wine-run", "--version",
                      "--work"])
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

    def verify(binary, label):
        good = run(["osslsigncode", "verify", "-CAfile", cert, "-in", binary])
        check(good.returncode == 0, label + ": signature verifies", good.stdout)
        bad = run(["osslsigncode", "verify", "-CAfile", os.path.join(work, "stranger.pem"),
                   "-in", binary])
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
        for name in SHIPPED:
            unpacked = archive.extract(name, os.path.join(work, "unpacked"))
            verify(unpacked, "distributable " + name)

    return checks.summary()


if __name__ == "__main__":
    sys.exit(main())
