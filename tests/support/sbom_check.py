"""Checks of the SPDX 2.3 SBOM (QRN.spdx.json) against the files it ships with."""
import hashlib
import json
import re

SBOM = "QRN.spdx.json"
NOTICES = "THIRD-PARTY-NOTICES.txt"

DOCUMENT_FIELDS = ["spdxVersion", "dataLicense", "SPDXID", "name", "documentNamespace",
                   "creationInfo"]
PACKAGE_FIELDS = ["name", "SPDXID", "versionInfo", "downloadLocation", "filesAnalyzed"]
FILE_FIELDS = ["fileName", "SPDXID", "checksums"]


def check_sbom(c, label, files, version, build_info):
    """files: {relative path: bytes} of everything shipped beside the SBOM, the SBOM too.
    build_info: the text of the BUILD-INFO.txt the build wrote."""
    try:
        doc = json.loads(files.get(SBOM, b"").decode("utf-8"))
    except ValueError as error:
        c.ok(False, "%s: %s is JSON (%s)" % (label, SBOM, error))
        return
    missing = [f for f in DOCUMENT_FIELDS if f not in doc]
    c.equal(missing, [], "%s: the document's required fields missing" % label)
    c.equal((doc.get("spdxVersion"), doc.get("dataLicense"), doc.get("SPDXID")),
            ("SPDX-2.3", "CC0-1.0", "SPDXRef-DOCUMENT"), "%s: SPDX version, data licence, ID"
            % label)
    c.ok(re.match(r"^https?://\S+$", doc.get("documentNamespace", "")),
         "%s: the namespace is a URI: %r" % (label, doc.get("documentNamespace")))
    info = doc.get("creationInfo", {})
    c.ok(re.match(r"^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ$", info.get("created", ""))
         and info.get("creators") and all(re.match(r"^(Tool|Organization|Person): \S", x)
                                          for x in info["creators"]),
         "%s: created and creators: %r" % (label, info))

    packages = doc.get("packages", [])
    ids = [p.get("SPDXID") for p in packages] + [f.get("SPDXID") for f in doc.get("files", [])]
    c.equal(len(ids), len(set(ids)), "%s: element IDs are unique" % label)
    c.ok(all(i and re.match(r"^SPDXRef-[A-Za-z0-9.-]+$", i) for i in ids),
         "%s: element IDs are SPDXRef-[idstring]" % label)
    for package in packages:
        c.equal([f for f in PACKAGE_FIELDS if f not in package], [],
                "%s: package %s: required fields missing" % (label, package.get("name")))
    project = [p for p in packages if p.get("name") == "QRN"]
    c.ok(len(project) == 1 and project[0].get("versionInfo") == version,
         "%s: the project's package, version %s" % (label, version))

    entries = doc.get("files", [])
    for entry in entries:
        c.equal([f for f in FILE_FIELDS if f not in entry], [],
                "%s: file %s: required fields missing" % (label, entry.get("fileName")))
    shipped = {rel: data for rel, data in files.items() if rel != SBOM and not rel.endswith("/")}
    listed = {e.get("fileName", "")[2:]: e for e in entries}
    c.equal(sorted(listed), sorted(shipped), "%s: the SBOM lists every shipped file" % label)
    wrong = []
    for rel, entry in listed.items():
        sums = {s["algorithm"]: s["checksumValue"] for s in entry.get("checksums", [])}
        data = shipped.get(rel)
        if data is None or sums.get("SHA1") != hashlib.sha1(data).hexdigest() or \
                sums.get("SHA256") != hashlib.sha256(data).hexdigest():
            wrong.append(rel)
    c.equal(wrong, [], "%s: files whose SHA-1 or SHA-256 differ from the shipped file" % label)
    if project:
        code = hashlib.sha1("".join(sorted(hashlib.sha1(d).hexdigest()
                                           for d in shipped.values())).encode()).hexdigest()
        c.equal(project[0].get("packageVerificationCode", {}).get("packageVerificationCodeValue"),
                code, "%s: the package verification code" % label)
        # It is over every file but the SBOM, which cannot hold its own checksum.
        c.equal(project[0].get("packageVerificationCode", {}).get(
                    "packageVerificationCodeExcludedFiles"), ["./" + SBOM],
                "%s: the files the verification code leaves out" % label)

    # What the build used: every Debian package BUILD-INFO.txt records, and those the
    # notices name as linked statically, linked so.
    recorded = {(m.group(1), m.group(2))
                for m in re.finditer(r"^package (\S+) (\S+)$", build_info, re.M)}
    debian = {(p["name"], p.get("versionInfo")) for p in packages if p.get("name") != "QRN"}
    c.ok(recorded and debian == recorded,
         "%s: the Debian packages BUILD-INFO.txt records: %r" % (label, sorted(recorded)))
    by_id = {p["SPDXID"]: p["name"] for p in packages}
    static = {by_id.get(r["relatedSpdxElement"]) for r in doc.get("relationships", [])
              if r.get("relationshipType") == "STATIC_LINK"}
    named = set(re.findall(r"^Debian package: (\S+) ", files.get(NOTICES, b"").decode(), re.M))
    c.ok(named and static == named,
         "%s: linked statically, as the notices name them: %r" % (label, sorted(named)))
    relations = {(r.get("spdxElementId"), r.get("relationshipType"), r.get("relatedSpdxElement"))
                 for r in doc.get("relationships", [])}
    if project:
        c.ok(("SPDXRef-DOCUMENT", "DESCRIBES", project[0]["SPDXID"]) in relations,
             "%s: the document describes the project" % label)
        c.ok(all((project[0]["SPDXID"], "CONTAINS", e.get("SPDXID")) in relations
                 for e in entries), "%s: the project contains each file" % label)
    known = set(ids) | {"SPDXRef-DOCUMENT"}
    c.ok(all(a in known and b in known for a, _, b in relations),
         "%s: every relationship names known elements" % label)
