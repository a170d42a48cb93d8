#!/usr/bin/env python3
"""The papers that ship with the binaries, from what the build really used.

  papers.py notices --gcc GCC --out THIRD-PARTY-NOTICES.txt
      Finds each static library that the link of every shipped binary takes in (the
      mingw-w64 run time, GCC's run-time libraries) where the GCC driver finds it, the
      Debian package that installed it (dpkg -S) and that package's version, and writes
      the notice: each component named, with the package's copyright file, which carries
      its licence text or notice, in full. Prints the packages, one a line.

  papers.py sbom --build-info BUILD-INFO.txt --version V --epoch SECONDS --out FILE ROOT...
      Writes an SPDX 2.3 JSON document: the project as a package with every file below the
      ROOTs (the staged components of one package, laid over one another) and its SHA-1
      and SHA-256, and each Debian package that BUILD-INFO.txt records: linked statically
      into the binaries where the THIRD-PARTY-NOTICES.txt among the files names it, a tool
      of the build otherwise. The same inputs give the same bytes: the time is the build's,
      the namespace follows from the content.
"""
import argparse
import hashlib
import json
import os
import subprocess
import sys
import time

NOTICES = "THIRD-PARTY-NOTICES.txt"

# What the link of each shipped binary takes in statically besides our own objects, by
# the file name the GCC driver resolves, with the binaries that carry it (as the linker's
# --verbose list of loaded archive members shows it).
def archive(name):
    """The file name of the static library that the linker's -l<name> takes."""
    return "lib" + name + ".a"


COMPONENTS = [
    {
        "name": "mingw-w64 run time",
        "what": "the C run time's start-up code and helpers (dllcrt2.o, crt2.o and the "
                "archives mingw32, mingwex and moldname) and the import stubs of the system "
                "DLLs (such as those of kernel32 and msvcrt)",
        "files": ["dllcrt2.o", "crt2.o"] + [archive(name) for name in
                                            ("mingw32", "mingwex", "moldname", "msvcrt",
                                             "kernel32")],
        "binaries": "QRNINSTALL_ZUDUVED364.dll, QRNOSSE_ZUDUVED364.dll, qrninfo.exe",
        "licence": "ZPL-2.1 and the other notices in its copyright file below; a "
                   "redistribution in binary form reproduces them",
    },
    {
        "name": "GCC run-time libraries",
        "what": "libgcc in every binary; libssp, the checked copies of the fortified "
                "memory functions (__memcpy_chk and the like), in "
                "QRNINSTALL_ZUDUVED364.dll and qrninfo.exe; libstdc++, the C++ library, and "
                "libgcc_eh in qrninfo.exe",
        "files": ["libgcc.a", "libgcc_eh.a", "libssp.a", "libstdc++.a"],
        "binaries": "QRNINSTALL_ZUDUVED364.dll, QRNOSSE_ZUDUVED364.dll, qrninfo.exe",
        "licence": "GPL-3.0 with the GCC Runtime Library Exception 3.1, which permits "
                   "distributing the binaries they are linked into under terms of our choice",
    },
]


def tool(command):
    done = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    if done.returncode != 0:
        sys.exit("papers.py: %s failed: %s" % (" ".join(command), done.stderr.strip()))
    return done.stdout.strip()


def package_of(path):
    """The Debian package that installed a file (dpkg -S), resolving links first."""
    real = os.path.realpath(path)
    for candidate in (path, real):
        done = subprocess.run(["dpkg-query", "-S", candidate], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, text=True)
        if done.returncode == 0:
            return done.stdout.split(":")[0].strip()
    sys.exit("papers.py: no Debian package owns %s" % path)


def notices(args):
    parts = ["THIRD-PARTY NOTICES\n===================\n\n"
             "QRNINSTALL_ZUDUVED364.dll, QRNOSSE_ZUDUVED364.dll and qrninfo.exe are linked\n"
             "statically with the components below, as built from the Debian packages named.\n"
             "Each package's copyright file follows in full: it holds the licence text or the\n"
             "notice that a redistribution of the binaries must reproduce.\n"]
    texts = {}
    used = []
    for component in COMPONENTS:
        packages = []
        for name in component["files"]:
            path = tool([args.gcc, "-print-file-name=" + name])
            if not os.path.isabs(path):
                continue  # not a file this toolchain has (the driver echoes the name)
            package = package_of(path)
            if package not in packages:
                packages.append(package)
        if not packages:
            sys.exit("papers.py: none of %s found for %s" % (component["files"], component["name"]))
        parts.append("\n%s\n%s\nWhat: %s.\nIn: %s.\nLicence: %s.\n" % (
            component["name"], "-" * len(component["name"]), component["what"],
            component["binaries"], component["licence"]))
        for package in packages:
            version = tool(["dpkg-query", "-W", "-f=${Version}", package])
            parts.append("Debian package: %s %s\n" % (package, version))
            used.append(package)
            copyright_file = "/usr/share/doc/%s/copyright" % package
            with open(copyright_file, encoding="utf-8") as f:
                text = f.read()
            texts.setdefault(text, []).append((package, copyright_file))
    for text, owners in texts.items():
        names = ", ".join(p for p, _ in owners)
        heading = "The copyright file of %s (%s)" % (names, owners[0][1])
        parts.append("\n\n%s\n%s\n\n%s" % (heading, "=" * len(heading), text))
    with open(args.out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("".join(parts))
    print("\n".join(used))


def recorded_packages(path):
    """[(name, version)] of the 'package NAME VERSION' lines of BUILD-INFO.txt."""
    found = []
    with open(path, encoding="utf-8") as f:
        for line in f:
            fields = line.split()
            if len(fields) == 3 and fields[0] == "package":
                found.append((fields[1], fields[2]))
    return found


def spdx_id(text):
    return "".join(c if c.isalnum() or c in ".-" else "-" for c in text)


def sbom(args):
    out = os.path.abspath(args.out)
    files = {}
    for root in args.roots:
        for folder, _, names in os.walk(root):
            for name in names:
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, root).replace(os.sep, "/")
                # Not itself, nor an earlier SBOM staged with the files.
                if os.path.abspath(path) == out or rel == os.path.basename(out):
                    continue
                with open(path, "rb") as f:
                    files[rel] = f.read()
    static = set()
    for line in files.get(NOTICES, b"").decode("utf-8").splitlines():
        if line.startswith("Debian package: "):
            static.add(line.split()[2])
    entries = []
    for index, rel in enumerate(sorted(files), 1):
        data = files[rel]
        entries.append({
            "fileName": "./" + rel,
            "SPDXID": "SPDXRef-File-%d-%s" % (index, spdx_id(rel.split("/")[-1])),
            "checksums": [
                {"algorithm": "SHA1", "checksumValue": hashlib.sha1(data).hexdigest()},
                {"algorithm": "SHA256", "checksumValue": hashlib.sha256(data).hexdigest()},
            ],
            "licenseConcluded": "NOASSERTION",
            "copyrightText": "NOASSERTION",
        })
    # The package verification code: the SHA-1 of the files' SHA-1s, sorted, joined.
    code = hashlib.sha1("".join(sorted(e["checksums"][0]["checksumValue"] for e in entries))
                        .encode()).hexdigest()
    project = "SPDXRef-Package-QRN"
    packages = [{
        "name": "QRN",
        "SPDXID": project,
        "versionInfo": args.version,
        "supplier": "Organization: VYN",
        "downloadLocation": "NOASSERTION",
        "filesAnalyzed": True,
        "packageVerificationCode": {"packageVerificationCodeValue": code},
        "licenseConcluded": "NOASSERTION",
        "licenseDeclared": "NOASSERTION",
        "copyrightText": "NOASSERTION",
        "primaryPackagePurpose": "LIBRARY",
    }]
    relationships = [{"spdxElementId": "SPDXRef-DOCUMENT", "relationshipType": "DESCRIBES",
                      "relatedSpdxElement": project}]
    for entry in entries:
        relationships.append({"spdxElementId": project, "relationshipType": "CONTAINS",
                              "relatedSpdxElement": entry["SPDXID"]})
    for name, version in recorded_packages(args.build_info):
        ident = "SPDXRef-Package-deb-" + spdx_id(name)
        packages.append({
            "name": name,
            "SPDXID": ident,
            "versionInfo": version,
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": "NOASSERTION",
            "copyrightText": "NOASSERTION",
            "externalRefs": [{"referenceCategory": "PACKAGE-MANAGER", "referenceType": "purl",
                              "referenceLocator": "pkg:deb/debian/%s@%s?arch=amd64"
                              % (name, version.replace(":", "%3A").replace("+", "%2B"))}],
        })
        if name in static:
            relationships.append({"spdxElementId": project, "relationshipType": "STATIC_LINK",
                                  "relatedSpdxElement": ident})
        else:
            relationships.append({"spdxElementId": ident, "relationshipType": "BUILD_TOOL_OF",
                                  "relatedSpdxElement": project})
    document = {
        "spdxVersion": "SPDX-2.3",
        "dataLicense": "CC0-1.0",
        "SPDXID": "SPDXRef-DOCUMENT",
        "name": "QRN-%s" % args.version,
        "documentNamespace": "https://www.vyn.example/spdx/QRN-%s-%s" % (args.version, code),
        "creationInfo": {
            "created": time.strftime("%Y-%m-%dT%H:%M:%SZ", time.gmtime(int(args.epoch))),
            "creators": ["Organization: VYN", "Tool: qrn-papers-%s" % args.version],
        },
        "documentDescribes": [project],
        "packages": packages,
        "files": entries,
        "relationships": relationships,
    }
    with open(out, "w", encoding="utf-8", newline="\n") as f:
        json.dump(document, f, indent=2, sort_keys=False)
        f.write("\n")


def main():
    parser = argparse.ArgumentParser()
    commands = parser.add_subparsers(dest="command", required=True)
    n = commands.add_parser("notices")
    n.add_argument("--gcc", required=True)
    n.add_argument("--out", required=True)
    s = commands.add_parser("sbom")
    s.add_argument("--build-info", required=True)
    s.add_argument("--version", required=True)
    s.add_argument("--epoch", required=True)
    s.add_argument("--out", required=True)
    s.add_argument("roots", nargs="+")
    args = parser.parse_args()
    (notices if args.command == "notices" else sbom)(args)


if __name__ == "__main__":
    main()
