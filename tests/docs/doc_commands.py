#!/usr/bin/env python3
"""Every command the README and docs/ show in a block, or in the README's tables of commands,
is one that a test or the test command runs; RUN_BY says where, and a command that is not in
it fails here, as does a place that does not exist (a test the build does not list, a script
that no longer runs the command). A command of ours (scripts/...) also takes every option
the documents give it.

Examples (`<!-- example: NAME -->`) are run by docs.examples; blocks of code or listings
(```cmake, ```layout) are not typed.
"""
import os
import re
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
from checks import Checks, arguments, project_version
from doc_blocks import NOT_TYPED, all_blocks, commands_of, document_paths

RUN_TESTS = "scripts/run-tests"
# The command as the documents show it (one line, spaces as one; the project's version as
# <version>, which is written in one place) -> where it is run: a test
# ("ctest", its name), a script that runs it ("script", the script, the text that runs it), or
# ("not run", why): the two commands a person starts themselves and the measurements.
RUN_BY = {
    # README: the two commands
    "scripts/run-main": ("not run", "the main job; its report, qrninfo --env --trace in the "
                         "tree it lays out, is the example report-sample of docs.examples"),
    "scripts/run-tests": ("script", ".ci/run", "scripts/run-tests"),
    # README: the other commands
    "scripts/check-reproducible": ("script", RUN_TESTS, "scripts/check-reproducible"),
    "scripts/run-fuzz --time 3600": ("script", RUN_TESTS, "scripts/run-fuzz --time 20"),
    "scripts/run-memcheck": ("script", RUN_TESTS, "scripts/run-memcheck"),
    "scripts/run-lint": ("script", RUN_TESTS, "scripts/run-lint"),
    "scripts/run-bench": ("not run", "measurements, not tests"),
    "cmake --preset win64 && cmake --build --preset win64 --target package":
        ("ctest", "release.package"),
    "scripts/sign --cert CERT --key KEY [--pass-file F] [--timestamp URL] PATH...":
        ("ctest", "release.sign"),
    "cmake --preset win64 && cmake --build --preset win64 --target msi":
        ("script", "scripts/check-reproducible", "--target msi"),
    # docs/developing.md
    "cmake --preset host && cmake --build --preset host && ctest --preset host":
        ("script", RUN_TESTS, 'ctest --preset "$preset"'),
    "cmake --preset win64 && cmake --build --preset win64 && ctest --preset win64":
        ("script", RUN_TESTS, 'ctest --preset "$preset"'),
    "ctest --preset host -j 4": ("script", RUN_TESTS, 'ctest --preset "$preset"'),
    "ctest --preset win64 -j 4 -R '^qrninfo\\.check-stored-path$'":
        ("ctest", "qrninfo.check-stored-path"),
    "ctest --preset win64 -N": ("ctest", "docs.commands"),
    "scripts/run-fuzz --time 7200 fuzz_envpath": ("script", RUN_TESTS, "scripts/run-fuzz --time"),
    "scripts/run-fuzz --jobs 2 --runs 10000000": ("script", RUN_TESTS, "scripts/run-fuzz"),
    "scripts/run-check-trials --machines 500 --start 1":
        ("script", "tests/wine/qrninfo/CMakeLists.txt", "scripts/run-check-trials"),
    "scripts/run-check-trials --start 17 --machines 1 --verbose":
        ("script", "tests/wine/qrninfo/CMakeLists.txt", "scripts/run-check-trials"),
    # docs/install.md (Wine's msiexec repairs by properties: it answers /fa with 1605)
    'msiexec /i QRN-<version>-COPY2-x64.msi /qn INSTALLDIR="D:\\QRN Second Copy" /l*v install.log':
        ("ctest", "msi.two-copies"),
    "msiexec /famus QRN-<version>-COPY2-x64.msi /qn": ("ctest", "msi.two-copies"),
    "msiexec /x QRN-<version>-COPY2-x64.msi /qn": ("ctest", "msi.two-copies"),
    "openssl cms -verify -binary -inform PEM -in SHA256SUMS.sig -content SHA256SUMS "
    "-CAfile <root> -purpose any": ("ctest", "release.sign"),
    "openssl ts -verify -data SHA256SUMS.sig -in SHA256SUMS.sig.tsr -CAfile <time-stamp root>":
        ("ctest", "release.sign"),
    "openssl ts -reply -in SHA256SUMS.sig.tsr -text": ("ctest", "release.sign"),
    "openssl cms -verify -binary -inform PEM -in SHA256SUMS.sig -content SHA256SUMS "
    "-CAfile <root> -purpose any -attime <seconds>": ("ctest", "release.sign"),
    "osslsigncode remove-signature -in <signed binary> -out <unsigned binary>":
        ("ctest", "release.sign"),
    # docs/releasing.md
    "gdb -batch -ex 'set debug-file-directory <tree>/symbols' -ex 'file "
    "<tree>/BIN/QRNINSTALL_ZUDUVED364.dll' -ex 'info symbol <address>' -ex 'info line "
    "*<address>'": ("ctest", "release.symbols"),
    "x86_64-w64-mingw32-addr2line -f -i -e <tree>/symbols/.build-id/xx/<rest>.debug <address>":
        ("ctest", "release.symbols"),
    "llvm-symbolizer-16 --inlining --obj=<folder>/QRNINSTALL_ZUDUVED364.dll <address>":
        ("ctest", "release.pdb"),
}


def table_commands(source_dir, path):
    """The command cells of the tables whose header is `| what | command |`."""
    with open(os.path.join(source_dir, path), encoding="utf-8") as f:
        lines = f.read().split("\n")
    found, inside = [], False
    for number, line in enumerate(lines, 1):
        cells = [cell.strip() for cell in line.strip().strip("|").split("|")]
        if line.startswith("|") and cells[-1] == "command":
            inside = True
        elif not line.startswith("|"):
            inside = False
        elif inside and not set(cells[-1]) <= set("- "):
            command = re.fullmatch(r"`([^`]+)`", cells[-1])
            found.append(("%s:%d" % (path, number), command.group(1) if command else cells[-1]))
    return found


def shown_commands(source_dir, version, c):
    """(where, command) of every command the documents show, the version as <version>."""
    shown = []
    for path in document_paths(source_dir):
        shown += table_commands(source_dir, path)
    for block in all_blocks(source_dir):
        if block.example:
            c.ok(bool(block.lines) and ">qrninfo " in block.lines[0],
                 "%s: example %s begins with the command at its prompt" % (block.where(),
                                                                          block.example))
        elif block.kind not in NOT_TYPED:
            shown += [(block.where(), command) for command in commands_of(block)]
    return [(where, command.replace(version, "<version>")) for where, command in shown]


def test_names(source_dir):
    """The tests of the win64 build, as `ctest --preset win64 -N` lists them."""
    done = subprocess.run(["ctest", "--preset", "win64", "-N"], cwd=source_dir,
                          stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    return re.findall(r"^\s*Test\s+#\d+: (\S+)$", done.stdout, re.M)


def main():
    args = arguments(["--source-dir", "--build-dir"])
    c = Checks()
    shown = shown_commands(args.source_dir, project_version(args.build_dir), c)
    tests = test_names(args.source_dir)
    c.ok("docs.commands" in tests, "ctest --preset win64 -N lists the tests (%d)" % len(tests))

    for where, command in shown:
        c.ok(command in RUN_BY,
             "%s: the command %r is run by no test that %s knows of: run it in a test (or find "
             "where the test command runs it) and add it to RUN_BY" % (
                 where, command, os.path.relpath(__file__, args.source_dir)))
        words = command.split()
        if words[0].startswith("scripts/") and os.path.isfile(
                os.path.join(args.source_dir, words[0])):
            with open(os.path.join(args.source_dir, words[0]), encoding="utf-8") as f:
                script = f.read()
            for option in [w for w in words[1:] if re.fullmatch(r"\[?--[\w-]+", w)]:
                c.ok(re.search(r"^\s*%s\)" % re.escape(option.lstrip("[")), script, re.M),
                     "%s: %s takes %s" % (where, words[0], option.lstrip("[")))

    commands = {command for _, command in shown}
    for command, place in RUN_BY.items():
        c.ok(command in commands, "RUN_BY's %r is shown in the documents" % command)
        if place[0] == "ctest":
            c.ok(place[1] in tests, "%r: the test %s is in the build" % (command, place[1]))
        elif place[0] == "script":
            path = os.path.join(args.source_dir, place[1])
            text = open(path, encoding="utf-8").read() if os.path.isfile(path) else ""
            c.ok(place[2] in text, "%r: %s runs it (%r)" % (command, place[1], place[2]))
        else:
            c.equal(place[0], "not run", "%r: where it is run" % command)
            print("not run by a test: %s (%s)" % (command, place[1]))
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
