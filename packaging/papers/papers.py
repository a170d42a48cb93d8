#!/usr/bin/env python3
"""The papers that ship with the binaries, from what the build really used.

  papers.py notices --gcc GCC --out THIRD-PARTY-NOTICES.txt
      Finds each static library that the link of every shipped binary takes in (the
      mingw-w64 run time, GCC's run-time libraries) where the GCC driver finds it, the
      Debian package that installed it (dpkg -S) and that package's version, and writes
      the notice: each component named, with its SPDX licence expression and the package's
      copyright file, which carries its licence text or notice, in full; then the full text
      of each licence in /usr/share/common-licenses that a copyright file refers to, as a
      Windows machine has no such folder. Prints the packages, one a line.

  papers.py sbom --build-info BUILD-INFO.txt --version V --epoch SECONDS --out FILE ROOT...
      Writes an SPDX 2.3 JSON document: the project as a package with every file below the
      ROOTs (the staged components of one package, laid over one another) and its SHA-1
      and SHA-256, and each Debian package that BUILD-INFO.txt records: linked statically
      into the binaries where the THIRD-PARTY-NOTICES.txt among the files names it, with
      the licence expression it gives them, a tool of the build otherwise. The SBOM itself
      is left out of the files and of the verification code. The same inputs give the same
      bytes: the time is the build's, the namespace follows from the content.
"""
import argparse
import hashlib
import json
import os
import re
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
        # The run time's licences are those of the copyright file's stanzas for every file
        # (*) and for the run time's sources (mingw-w64-crt/), by the names Debian gives
        # them; each must have its SPDX form here, so that a new one fails the build.
        "stanzas": ["*", "mingw-w64-crt/"],
        "spdx": {
            "ZPL-2.1": "ZPL-2.1",
            "BSD-3-clause": "BSD-3-Clause",
            "BSD-2-clause-NetBSD and ISC": "BSD-2-Clause AND ISC",
            "public-domain": "LicenseRef-mingw-w64-public-domain",
            "Lucent": "LicenseRef-mingw-w64-Lucent",
            "David-Gay": "LicenseRef-mingw-w64-David-Gay",
            "Permissive-Sun": "LicenseRef-mingw-w64-Permissive-Sun",
            "Keith-Marshall": "LicenseRef-mingw-w64-Keith-Marshall",
            "Cygwin": "LicenseRef-mingw-w64-Cygwin",
        },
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
        # Its copyright file is no machine-readable one: the expression is written here.
        "expression": "GPL-3.0-or-later WITH GCC-exception-3.1",
    },
]


COMMON_LICENSES = "/usr/share/common-licenses"
# How the SBOM takes the expressions from the notices.
EXPRESSION_LINE = "Licence (SPDX): "


def dep5(text):
    """The paragraphs of a machine-readable (DEP-5) copyright file: [(files, licence name,
    licence text)], files None for a stand-alone licence paragraph; [] for another form."""
    if not text.startswith("Format: "):
        return []
    found = []
    for paragraph in re.split(r"\n\s*\n", text):
        files, name, body = None, None, []
        field = None
        for line in paragraph.split("\n"):
            match = re.match(r"^([A-Za-z-]+):\s*(.*)$", line)
            if match:
                field = match.group(1)
                if field == "Files":
                    files = match.group(2).split()
                elif field == "License":
                    name = match.group(2).strip()
            elif line.startswith((" ", "\t")):
                if field == "Files" and files is not None:
                    files += line.split()
                elif field == "License":
                    body.append(line[1:] if line[1:] != "." else "")
        if name:
            found.append((files, name, "\n".join(body).strip()))
    return found


def component_expression(component, copyright_text, package):
    """The SPDX licence expression of a component, and {LicenseRef id: its text}."""
    if "expression" in component:
        return component["expression"], {}
    paragraphs = dep5(copyright_text)
    if not paragraphs:
        sys.exit("papers.py: the copyright file of %s is no machine-readable one" % package)
    names = []
    for files, name, _ in paragraphs:
        if files and any(f == "*" and "*" in component["stanzas"] or
                         any(f.startswith(s) for s in component["stanzas"] if s != "*")
                         for f in files) and name not in names:
            names.append(name)
    unmapped = [n for n in names if n not in component["spdx"]]
    if unmapped:
        sys.exit("papers.py: the copyright file of %s names %s for %s, which papers.py gives "
                 "no SPDX form" % (package, unmapped, component["name"]))
    parts = []
    for name in names:
        for part in component["spdx"][name].split(" AND "):
            if part not in parts:
                parts.append(part)
    texts = {}
    for name in names:
        for part in component["spdx"][name].split(" AND "):
            if not part.startswith("LicenseRef-"):
                continue
            # The stand-alone paragraph's text, else the text of the stanzas that name it.
            bodies = [b for f, n, b in paragraphs if n == name and f is None and b] or \
                     [b for f, n, b in paragraphs if n == name and b]
            texts[part] = "\n\n".join(dict.fromkeys(bodies)) or \
                "The files under this licence are in the public domain (%s's copyright " \
                "file, licence %s)." % (package, name)
    return " AND ".join(sorted(parts)), texts


def licence_references(text):
    """The licence files of /usr/share/common-licenses a text refers to, by name as
    written (GPL, GPL-3, LGPL-2.1, ...)."""
    names = re.findall(re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9+_-]+(?:\.[0-9]+)*)", text)
    return list(dict.fromkeys(names))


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
    referenced = []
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
        copyrights = {}
        for package in packages:
            copyright_file = "/usr/share/doc/%s/copyright" % package
            with open(copyright_file, encoding="utf-8") as f:
                copyrights[package] = (copyright_file, f.read())
        expression, _ = component_expression(component, copyrights[packages[0]][1], packages[0])
        parts.append("\n%s\n%s\nWhat: %s.\nIn: %s.\nLicence: %s.\n%s%s\n" % (
            component["name"], "-" * len(component["name"]), component["what"],
            component["binaries"], component["licence"], EXPRESSION_LINE, expression))
        for package in packages:
            version = tool(["dpkg-query", "-W", "-f=${Version}", package])
            parts.append("Debian package: %s %s\n" % (package, version))
            used.append(package)
            copyright_file, text = copyrights[package]
            texts.setdefault(text, []).append((package, copyright_file))
            referenced += licence_references(text)
    for text, owners in texts.items():
        names = ", ".join(p for p, _ in owners)
        heading = "The copyright file of %s (%s)" % (names, owners[0][1])
        parts.append("\n\n%s\n%s\n\n%s" % (heading, "=" * len(heading), text))
    # Each licence file the copyright files refer to, once: a name may be a link to another
    # (GPL to GPL-3), and a Windows machine has none of them.
    files = {}
    for name in dict.fromkeys(referenced):
        path = os.path.join(COMMON_LICENSES, name)
        if not os.path.isfile(path):
            sys.exit("papers.py: a copyright file refers to %s, which is not there" % path)
        files.setdefault(os.path.realpath(path), []).append(name)
    for real, names in sorted(files.items()):
        heading = "Licence text: %s (%s)" % (os.path.basename(real), ", ".join(
            os.path.join(COMMON_LICENSES, n) for n in names))
        with open(real, encoding="utf-8") as f:
            parts.append("\n\n%s\n%s\n\n%s" % (heading, "=" * len(heading), f.read()))
    with open(args.out, "w", encoding="utf-8", newline="\r\n") as f:
        f.write("".join(parts))
    print("\n".join(used))


def licence_refs(package, expression):
    """{LicenseRef id: text} of the expression the notices give a package, from the
    package's copyright file, as the component that the expression is of reads it."""
    with open("/usr/share/doc/%s/copyright" % package, encoding="utf-8") as f:
        text = f.read()
    for component in COMPONENTS:
        if "expression" in component or not dep5(text):
            continue
        found, texts = component_expression(component, text, package)
        if found == expression:
            return texts
    return {}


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
    # The packages linked statically, each with the expression of its component.
    static = {}
    expression = None
    for line in files.get(NOTICES, b"").decode("utf-8").splitlines():
        if line.startswith(EXPRESSION_LINE):
            expression = line[len(EXPRESSION_LINE):].strip()
        elif line.startswith("Debian package: "):
            static[line.split()[2]] = expression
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
    # The package verification code: the SHA-1 of the files' SHA-1s, sorted, joined. The SBOM
    # is not among them (it cannot hold its own checksum), and says so.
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
        "packageVerificationCode": {"packageVerificationCodeValue": code,
                                    "packageVerificationCodeExcludedFiles":
                                        ["./" + os.path.basename(out)]},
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
    extracted = {}
    for name, version in recorded_packages(args.build_info):
        ident = "SPDXRef-Package-deb-" + spdx_id(name)
        declared = static.get(name) or "NOASSERTION"
        if static.get(name):
            extracted.update(licence_refs(name, declared))
        packages.append({
            "name": name,
            "SPDXID": ident,
            "versionInfo": version,
            "supplier": "Organization: Debian",
            "downloadLocation": "NOASSERTION",
            "filesAnalyzed": False,
            "licenseConcluded": "NOASSERTION",
            "licenseDeclared": declared,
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
        "hasExtractedLicensingInfos": [
            {"licenseId": ident, "name": ident[len("LicenseRef-"):], "extractedText": text}
            for ident, text in sorted(extracted.items())],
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
