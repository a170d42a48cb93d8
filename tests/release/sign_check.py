#!/usr/bin/env python3
"""scripts/sign with a throw-away certificate, and the signatures verified.

Makes a self-signed code-signing certificate (openssl) and a second, unrelated one; signs
an installed tree with scripts/sign, the distributable through CPack with the certificate
given for one run, and the Windows Installer package as the msi target makes it with a
certificate configured. Then each signature verifies against the certificate and not
against the unrelated one: the installed tree's library and qrninfo (the trace service
there is left as it was built, and the signed qrninfo.exe still loads the signed DLL under
Wine), the distributable's three binaries, and the package's five signatures, its own,
those of the three binaries in its cabinet and that of its custom action. The binaries
are signed once, in the release stage that both take their files from: each in the ZIP is
the same bytes as in the cabinet, and so is the SBOM, which holds the signed files'
checksums; osslsigncode remove-signature gives back each unsigned binary as the build made
it, byte for byte. SHA256SUMS lists the archives and the package, and its detached
signature verifies against the certificate alone.
"""
import calendar
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, project_version, run
from local_tsa import LocalTsa
from sbom_check import check_sbom

SHIPPED = ["BIN/QRNINSTALL_ZUDUVED364.dll", "BIN/qrninfo.exe"]
STANDIN = "BIN/QRNOSSE_ZUDUVED364.dll"
# The release form of the trace service is ours and ships: the packages sign it.
PACKAGED = SHIPPED + [STANDIN]
COMPONENT_OF = {SHIPPED[0]: "runtime", SHIPPED[1]: "tools", STANDIN: "trace_service"}
# The package's custom action, in its Binary table (installed nowhere), by its stream name.
FOLDER_CHECK = ("msi_action", "msi_action/QRNFOLDERCHECK.dll", "Binary.QrnFolderCheck")
SBOM = "QRN.spdx.json"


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
    # Every signature of the packages is time-stamped, by a throw-away authority on the
    # loopback interface, as a site's build configured with QRN_SIGN_TIMESTAMP_URL does.
    with LocalTsa(os.path.join(work, "tsa")) as tsa:
        return signed(args, checks, work, cert, key, stranger, tsa)


def signed(args, checks, work, cert, key, stranger, tsa):
    check = checks.ok

    def verify(binary, label, stamped=True):
        good = run(["osslsigncode", "verify", "-CAfile", cert, "-TSA-CAfile", tsa.root,
                    "-in", binary])
        check(good.returncode == 0, label + ": signature verifies", good.stdout)
        # What the packages sign carries the authority's time stamp; the tree, signed
        # without one, does not.
        check(("Timestamp Server Signature verification: ok" in good.stdout) == stamped,
              "%s: %s" % (label, "time-stamped" if stamped else "no time stamp"), good.stdout)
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
        verify(os.path.join(tree, name), name, stamped=False)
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
    release_stage = os.path.join(work, "release-stage")
    zipped = {}
    done = run([args.cpack, "--config", os.path.join(args.build_dir, "CPackConfig.cmake"),
                "-B", out, "-D", "QRN_SIGN_CERT=" + cert, "-D", "QRN_SIGN_KEY=" + key,
                "-D", "QRN_SIGN_TIMESTAMP_URL=" + tsa.url,
                "-D", "QRN_RELEASE_STAGE=" + release_stage])
    if check(done.returncode == 0, "cpack with the certificate", done.stdout):
        archive = zipfile.ZipFile(os.path.join(out, "QRN-%s-x64.zip" % args.version))
        for name in PACKAGED:
            unpacked = archive.extract(name, os.path.join(work, "unpacked"))
            verify(unpacked, "distributable " + name)
        # The SBOM is written after the signing: its checksums are the signed files'.
        files = {e.filename: archive.read(e) for e in archive.infolist() if not e.is_dir()}
        zipped = files
        check_sbom(checks, "signed distributable", files, args.version,
                   files.get("BUILD-INFO.txt", b"").decode("utf-8"))

    # The package as the msi target makes it with a certificate configured, from the same
    # release stage, into the folder of the archives; then SHA256SUMS as the msi target
    # writes it there.
    package = os.path.join(out, "QRN-%s-COPY1-x64.msi" % args.version)
    done = run([args.cmake, "-DBUILD_DIR=" + args.build_dir, "-DCOPY_NAME=COPY1",
                "-DVERSION=" + args.version, "-DOUTPUT=" + package,
                "-DWORK_DIR=" + os.path.join(work, "msi"), "-DWIXL=" + args.wixl,
                "-DMSIBUILD=" + args.msibuild, "-DFAKETIME=" + args.faketime,
                "-DPYTHON=" + sys.executable, "-DSOURCE_DATE_EPOCH=" + args.epoch,
                "-DICON=" + args.icon, "-DSIGN=" + args.sign, "-DSIGN_CERT=" + cert,
                "-DSIGN_KEY=" + key, "-DSIGN_TIMESTAMP_URL=" + tsa.url,
                "-DRELEASE_STAGE=" + release_stage, "-P", args.make_msi])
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
        in_cabinet = {name: os.path.join(cabinet, "File_" + name.replace("/", "_").replace("-", "_"))
                      for name in PACKAGED + [SBOM]}
        for name in PACKAGED:
            verify(in_cabinet[name], "package " + name)
        # Signed once: the ZIP's and the cabinet's are the same bytes, the SBOM too.
        different = [name for name in PACKAGED + [SBOM]
                     if not os.path.isfile(in_cabinet[name]) or zipped.get(name) !=
                     open(in_cabinet[name], "rb").read()]
        check(zipped and not different,
              "the ZIP and the package's cabinet hold the same signed binaries and SBOM, "
              "differing: %r" % different)
        action = os.path.join(cabinet, "QRNFOLDERCHECK.dll")
        with open(action, "wb") as f:
            extracted = subprocess.run([args.msiinfo, "extract", package, FOLDER_CHECK[2]],
                                       stdout=f)
        check(extracted.returncode == 0, "the package's custom action, " + FOLDER_CHECK[2])
        verify(action, "package custom action")

        # Each signature taken off gives back the unsigned binary as the build made it.
        unsigned = os.path.join(work, "unsigned")
        for component in ("runtime", "tools", "trace_service", FOLDER_CHECK[0]):
            done = run([args.cmake, "--install", args.build_dir, "--prefix",
                        os.path.join(unsigned, component), "--component", component])
            check(done.returncode == 0, "cmake --install --component " + component, done.stdout)
        signed = [(name, os.path.join(work, "unpacked", name), COMPONENT_OF[name])
                  for name in PACKAGED] + [(FOLDER_CHECK[1], action, FOLDER_CHECK[0])]
        for name, path, component in signed:
            bare = os.path.join(work, "bare-" + os.path.basename(name))
            done = run(["osslsigncode", "remove-signature", "-in", path, "-out", bare])
            build = open(os.path.join(unsigned, component, name), "rb").read()
            check(done.returncode == 0 and open(bare, "rb").read() == build,
                  "osslsigncode remove-signature gives back the unsigned %s" % name, done.stdout)

    done = run([args.cmake, "-DDIR=" + out, "-DVERSION=" + args.version, "-DMSI=" + package,
                "-DSIGN_CERT=" + cert, "-DSIGN_KEY=" + key, "-DSIGN_TIMESTAMP_URL=" + tsa.url,
                "-DPYTHON=" + sys.executable, "-P", args.sums])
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
        check_sums_time_stamp(checks, sums, cert, tsa)

    return checks.summary()


def check_sums_time_stamp(checks, sums, cert, tsa):
    """SHA256SUMS.sig.tsr: the authority's token over the signature verifies against its
    root; after the signing certificate has expired the signature no longer verifies at the
    time of checking, and verifies at the token's time, as the README tells a site to check
    it then."""
    token = sums + ".sig.tsr"
    if not checks.ok(os.path.isfile(token), "SHA256SUMS.sig.tsr beside the signature"):
        return
    done = run(["openssl", "ts", "-verify", "-data", sums + ".sig", "-in", token,
                "-CAfile", tsa.root])
    checks.ok(done.returncode == 0, "the token verifies over SHA256SUMS.sig", done.stdout)
    done = run(["openssl", "ts", "-verify", "-data", sums, "-in", token, "-CAfile", tsa.root])
    checks.ok(done.returncode != 0, "the token is not over another file", done.stdout)
    done = run(["openssl", "ts", "-reply", "-in", token, "-text"])
    stamped = re.search(r"^Time stamp: (.+)$", done.stdout, re.M)
    if not checks.ok(stamped, "the token's time", done.stdout):
        return
    at = calendar.timegm(time.strptime(stamped.group(1).strip(), "%b %d %H:%M:%S %Y %Z"))
    # The throw-away certificate is valid for two days.
    for when, verifies, label in ((at + 30 * 86400, False, "30 days on, past the certificate"),
                                  (at, True, "at the token's time")):
        done = run(["openssl", "cms", "-verify", "-binary", "-inform", "PEM", "-in",
                    sums + ".sig", "-content", sums, "-CAfile", cert, "-purpose", "any",
                    "-attime", str(when), "-out", os.devnull])
        checks.ok((done.returncode == 0) == verifies, "SHA256SUMS.sig checked %s %s" % (
            label, "verifies" if verifies else "does not verify"), done.stdout)


if __name__ == "__main__":
    sys.exit(main())
