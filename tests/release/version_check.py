#!/usr/bin/env python3
"""The project's version is written in one place, CMakeLists.txt's project() call.

Every tracked file is searched for the version as the build was configured with it (dotted,
and as the comma list of a version resource): it may stand in CMakeLists.txt, in README.md
and the pages of docs/ (which show the commands and their output), in CHANGELOG.md (a
history: each release under its own version; release.package checks that this one is
there), and as part of the level record's text ("QRN v<version>"), which is the record's
own and stays as the record defines it; anywhere else it is a second copy that a bump would
leave behind.
"""
import os
import re
import subprocess
import sys

# What the test scripts share, in tests/support.
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from checks import Checks, arguments, project_version

ALLOWED_FILES = {"CMakeLists.txt", "README.md", "CHANGELOG.md"}
# The README's pages, one per reader; they show the commands and their output as it.
ALLOWED_FOLDERS = ("docs/",)


def main():
    args = arguments(["--source-dir", "--build-dir"])
    c = Checks()
    version = project_version(args.build_dir)
    fields = version.split(".")
    pattern = re.compile(r"(?<![\w.])(%s|%s)(?![\w.])" % (
        re.escape(version), r"\s*,\s*".join(fields)))
    listed = subprocess.run(["git", "ls-files", "-z"], cwd=args.source_dir,
                            stdout=subprocess.PIPE, check=True).stdout.decode().split("\0")
    copies = []
    for name in filter(None, listed):
        if (name in ALLOWED_FILES or name.startswith(ALLOWED_FOLDERS)
                or name.startswith("fuzz/corpus/")):
            continue
        try:
            with open(os.path.join(args.source_dir, name), encoding="utf-8") as f:
                lines = f.read().split("\n")
        except (UnicodeDecodeError, IsADirectoryError, FileNotFoundError):
            continue
        for number, line in enumerate(lines, 1):
            for match in pattern.finditer(line):
                if line[max(0, match.start() - 5):match.start()] == "QRN v":
                    continue  # the level record's text
                copies.append("%s:%d: %s" % (name, number, line.strip()))
    c.ok(len(listed) > 50, "git ls-files lists the tree (%d files)" % len(listed))
    c.equal(copies, [], "the version %s outside CMakeLists.txt, README.md, docs/, CHANGELOG.md and "
            "the level text" % version)
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
