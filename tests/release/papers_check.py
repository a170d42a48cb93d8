#!/usr/bin/env python3
"""The papers that ship stand on their own, as a site's packaging team reads them.

- THIRD-PARTY-NOTICES.txt: every licence file of /usr/share/common-licenses that a copyright
  file in it refers to (a Windows machine has none) follows in full, and each component
  gives its SPDX expression.
- QRN.spdx.json (the build's, which papers.py writes as the packages' is written): every
  licence field is NOASSERTION or an SPDX expression that npm's spdx-expression-validate
  accepts, over the ids of spdx-license-ids (installed by scripts/install-deps); each
  LicenseRef has its extracted text, and each text is used; the packages the notices name
  as linked statically carry the notices' expression; the verification code lists the SBOM
  among its excluded files.
- CHANGELOG.md in the Keep a Changelog form: "## [Unreleased]", then "## [a.b.c.d] -
  YYYY-MM-DD" newest first, the first of them this version; under each only Added, Changed,
  Deprecated, Removed, Fixed and Security, none empty; a link reference for each heading.
"""
import json
import os
import re
import subprocess
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, project_version

COMMON_LICENSES = "/usr/share/common-licenses"
SECTIONS = ["Added", "Changed", "Deprecated", "Removed", "Fixed", "Security"]
RELEASE = re.compile(r"^## \[(\d+\.\d+\.\d+\.\d+)\] - (\d{4}-\d{2}-\d{2})$")

# Each expression on stdin's lines: "true" or "false", one a line.
VALIDATE = """
const validate = require("spdx-expression-validate");
const ids = require("spdx-license-ids");
const lines = require("fs").readFileSync(0, "utf8").split("\\n").filter(Boolean);
console.log(JSON.stringify({count: ids.length, valid: lines.map((e) => validate(e))}));
"""


def validated(args, expressions):
    done = subprocess.run([args.node, "-e", VALIDATE], input="\n".join(expressions) + "\n",
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                          env=dict(os.environ, NODE_PATH=args.node_path))
    if done.returncode != 0:
        return None, done.stdout
    return json.loads(done.stdout), done.stdout


def check_notices(c, notices):
    text = notices.replace("\r\n", "\n")
    referred = list(dict.fromkeys(re.findall(
        re.escape(COMMON_LICENSES) + r"/([A-Za-z0-9+_-]+(?:\.[0-9]+)*)", text)))
    c.ok(referred, "the notices' copyright files refer to licence files: %r" % referred)
    for name in referred:
        real = os.path.realpath(os.path.join(COMMON_LICENSES, name))
        with open(real, encoding="utf-8") as f:
            licence = f.read()
        heading = re.search(r"^Licence text: %s \(([^)]*)\)$" % re.escape(os.path.basename(real)),
                            text, re.M)
        c.ok(heading and os.path.join(COMMON_LICENSES, name) in heading.group(1).split(", ")
             and licence in text,
             "THIRD-PARTY-NOTICES.txt carries %s in full (%s)" % (name, real))
    return re.findall(r"^Licence \(SPDX\): (.+)$", text, re.M)


def check_sbom(c, args, doc, notices):
    fields = []
    for element in doc.get("packages", []) + doc.get("files", []):
        for field in ("licenseConcluded", "licenseDeclared"):
            if field in element:
                fields.append((element.get("name") or element.get("fileName"), field,
                               element[field]))
    expressions = sorted({value for _, _, value in fields} - {"NOASSERTION", "NONE"})
    c.ok(expressions, "the SBOM gives licence expressions: %r" % expressions)
    # The validator tells a wrong expression: the controls must come out as given.
    controls = {"MIT": True, "GPL-3.0-or-later WITH GCC-exception-3.1": True,
                "NOT-A-LICENCE-1.0": False, "MIT WITH Not-An-Exception": False, "MIT AND": False}
    result, output = validated(args, expressions + sorted(controls))
    if not c.ok(result is not None, "node with spdx-expression-validate ran (scripts/"
                "install-deps installs it)", output):
        return
    c.ok(result["count"] > 400, "spdx-license-ids holds the SPDX list: %d ids" % result["count"])
    verdicts = dict(zip(expressions + sorted(controls), result["valid"]))
    c.equal({e: verdicts[e] for e in controls}, controls, "the validator's controls")
    c.equal([e for e in expressions if not verdicts[e]], [],
            "SBOM licence expressions spdx-expression-validate refuses")

    used = set()
    for expression in expressions:
        used |= set(re.findall(r"LicenseRef-[A-Za-z0-9.-]+", expression))
    extracted = {e.get("licenseId"): e for e in doc.get("hasExtractedLicensingInfos", [])}
    c.equal(sorted(used), sorted(extracted), "each LicenseRef used, with its extracted text")
    c.ok(all(e.get("extractedText", "").strip() and e.get("name") for e in extracted.values()),
         "each extracted licence has a name and a text")

    by_name = {p.get("name"): p for p in doc.get("packages", [])}
    linked = {}
    expression = None
    for line in notices.replace("\r\n", "\n").split("\n"):
        if line.startswith("Licence (SPDX): "):
            expression = line.split(": ", 1)[1]
        elif line.startswith("Debian package: "):
            linked[line.split()[2]] = expression
    c.ok(linked and all(linked.values()), "the notices give each component's expression: %r"
         % linked)
    c.equal({n: by_name.get(n, {}).get("licenseDeclared") for n in linked}, linked,
            "the statically linked packages declared as the notices say")
    project = by_name.get("QRN", {})
    c.equal(project.get("packageVerificationCode", {}).get("packageVerificationCodeExcludedFiles"),
            ["./QRN.spdx.json"], "the verification code leaves out the SBOM, and says so")


def check_changelog(c, text, version):
    lines = text.split("\n")
    headings = [(i, l) for i, l in enumerate(lines) if l.startswith("## ")]
    c.ok(lines[0] == "# Changelog" and "https://keepachangelog.com/" in text,
         "CHANGELOG.md: the title and the form it follows")
    c.ok(headings and headings[0][1] == "## [Unreleased]",
         "CHANGELOG.md: ## [Unreleased] first: %r" % headings[:1])
    releases = [RELEASE.match(l) for _, l in headings[1:]]
    c.ok(releases and all(releases), "CHANGELOG.md: each release headed ## [a.b.c.d] - "
         "YYYY-MM-DD: %r" % [l for _, l in headings[1:]])
    releases = [m for m in releases if m]
    if releases:
        c.equal(releases[0].group(1), version, "CHANGELOG.md: the newest release")
        dates = [m.group(2) for m in releases]
        c.ok(dates == sorted(dates, reverse=True), "CHANGELOG.md: newest first: %r" % dates)
    ends = [i for i, _ in headings[1:]] + [len(lines)]
    for (start, heading), end in zip(headings, ends):
        body = lines[start + 1:end]
        sections = [(i, l[4:]) for i, l in enumerate(body) if l.startswith("### ")]
        c.equal([s for _, s in sections if s not in SECTIONS], [],
                "CHANGELOG.md: %s: sections other than %s" % (heading, ", ".join(SECTIONS)))
        c.equal(len(sections), len({s for _, s in sections}),
                "CHANGELOG.md: %s: each section once" % heading)
        bounds = [i for i, _ in sections] + [len(body)]
        for (at, name), stop in zip(sections, bounds[1:]):
            c.ok(any(l.startswith("- ") for l in body[at + 1:stop]),
                 "CHANGELOG.md: %s: %s lists its changes" % (heading, name))
        c.ok(heading == "## [Unreleased]" or sections,
             "CHANGELOG.md: %s has its changes in sections" % heading)
    links = dict(re.findall(r"^\[([^\]]+)\]: (https?://\S+)$", text, re.M))
    named = [re.match(r"^## \[([^\]]+)\]", l).group(1) for _, l in headings]
    c.equal([n for n in named if n not in links], [],
            "CHANGELOG.md: headings without a link reference")
    c.ok(links.get("Unreleased", "").endswith("...HEAD") and version in links["Unreleased"],
         "CHANGELOG.md: [Unreleased] compares the newest release with HEAD: %r"
         % links.get("Unreleased"))


def main():
    args = arguments(["--build-dir", "--source-dir", "--node", "--node-path"])
    c = Checks()
    with open(os.path.join(args.build_dir, "THIRD-PARTY-NOTICES.txt"), encoding="utf-8") as f:
        notices = f.read()
    check_notices(c, notices)
    with open(os.path.join(args.build_dir, "QRN.spdx.json"), encoding="utf-8") as f:
        check_sbom(c, args, json.load(f), notices)
    with open(os.path.join(args.source_dir, "CHANGELOG.md"), encoding="utf-8") as f:
        check_changelog(c, f.read(), project_version(args.build_dir))
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
