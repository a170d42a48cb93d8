#!/usr/bin/env python3
"""Every example output in the README and docs/ is what the program prints now.

Each block marked `<!-- example: NAME -->` is run here: the set-up of EXAMPLES[NAME] is made
in this test's own Wine prefix, the command on the block's first line is run, and the block
must read as its output, the Wine account set aside (it is the user that runs Wine, named
after the machine). With QRN_UPDATE_DOC_EXAMPLES set (scripts/update-doc-examples sets it:
"all" or the names to refresh) the blocks are written from the runs instead.
"""
import difflib
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "wine", "qrninfo"))
from checks import Checks, arguments
# The set-ups are those of the qrninfo tests, so that an example shows what they check.
import qrninfo_check as q
import check_registrations as r
from doc_blocks import all_blocks, blocks_of, replace_block

REFRESH = "scripts/update-doc-examples"
# What Wine calls the user that runs it, whose grants every tree shows under Wine: the
# machine's name and the Unix user's. The documents show it as it reads on the machine that
# wrote them.
WINE_ACCOUNT = re.compile(r"[^\s\\;:()\"]+\\[^\s\\;:()\"]+(?= \(S-1-5-21-0-0-0-1000\))")
SHOWN_ACCOUNT = "VM\\root"


# How this qrninfo.exe was built, which every JSON document gives: the block shows the build
# that last wrote it, and the comparison sets it aside.
BUILD_FACT = re.compile(r'^(\s*"(?:commit|sourceDateEpoch|time|cCompiler|cxxCompiler|linker|'
                        r'resourceCompiler)": ).*?(,?)$')


def compared(lines):
    return [BUILD_FACT.sub(r"\1...\2", line) for line in lines]


def normalised(text):
    text = WINE_ACCOUNT.sub(lambda m: SHOWN_ACCOUNT, text)
    return [line.rstrip() for line in text.rstrip("\n").split("\n")]


def is_finding_of(paragraph, codes):
    return re.match(r"(warning|note) (%s)\b" % "|".join(codes), paragraph) is not None


class Example:
    """How to make one example: set_up(wine, c) makes the set-up and returns a Run; omit names
    finding codes left out of the block, only the codes whose findings alone it shows (those
    that hold the text `holding`, where given), as its text says."""

    def __init__(self, set_up, omit=(), only=(), holding=""):
        self.set_up, self.omit, self.only, self.holding = set_up, omit, only, holding

    def shown(self, text):
        paragraphs = text.split("\n\n")
        if self.only:
            paragraphs = [p for p in paragraphs
                          if is_finding_of(p, self.only) and self.holding in p]
        if self.omit:
            paragraphs = [p for p in paragraphs if not is_finding_of(p, self.omit)]
        return "\n\n".join(paragraphs)


class Run:
    """Where the command runs (the root whose BIN holds qrninfo), its arguments, CLASSPATH and
    WINEPATH (None: not set), and what undoes the set-up."""

    def __init__(self, root, args, undo, classpath=None, winepath=None):
        self.root, self.args, self.undo = root, args, undo
        self.classpath, self.winepath = classpath, winepath


def sample(wine, c):
    """The main job's tree: the installed tree with three of the product's archives."""
    _, root = q.sample_tree(wine, "sample")
    return Run(root, ["--env", "--trace"], lambda: None)


def check_several(wine, c):
    s = q.CheckSetUp(wine, c, "several")
    q.make_several(s)
    return Run(s.root, ["--check"], s.done, s.classpath)


def json_copies(wine, c):
    """A registered tree: its copies as a script reads them."""
    s = q.CheckSetUp(wine, c, "json")
    s.register("COPY1", s.root)
    return Run(s.root, ["--copies", "--json"], s.done)


def check_stored_path(wine, c):
    """Registered; the machine's Path holds a stale copy's BIN and then this copy's."""
    s = q.StoredPathSetUp(wine, c)
    s.stored.set("machine", "PATH", s.base + [s.stale_bin, s.bin])
    return Run(s.root, ["--check"], s.done)


# The findings one at a time, each in a set-up of the --check tests that gives it: the name
# of the set-up in the table of qrninfo_check.check_setups ("check"), of
# check_registrations.setups ("registrations") or of qrninfo_check.stored_path_setups
# ("stored", in the stored Path's set-up).
def set_up_named(c, table, name, where):
    """The change of the set-up of that name in a table of the --check tests."""
    found = [entry[1] for entry in table if entry[0] == name]
    if not c.ok(found, "the set-up %s is in %s: name the one that now gives the finding in "
                "FINDINGS" % (name, where)):
        raise LookupError(name)
    return found[0]


def check_args(s):
    return ["--check"] + (["--dll", s.dll] if s.dll else [])


def from_check_setups(name):
    def set_up(wine, c):
        change = set_up_named(c, q.check_setups(wine), name, "qrninfo_check.check_setups")
        s = q.CheckSetUp(wine, c, name)
        s.register("QRNCHECK_TREE", s.root)
        change(s)
        return Run(s.root, check_args(s), s.done, s.classpath, s.winepath)
    return set_up


def from_registration_setups(name):
    def set_up(wine, c):
        change = set_up_named(c, r.setups(wine), name, "check_registrations.setups")
        s = r.SetUp(wine, c, name)
        change(s)
        return Run(s.root, check_args(s), s.done, s.classpath, s.winepath)
    return set_up


def from_stored_setups(name):
    def set_up(wine, c):
        s = q.StoredPathSetUp(wine, c)
        change = set_up_named(c, q.stored_path_setups(s), name, "qrninfo_check.stored_path_setups")
        change()

        def undo():
            for leftover in (q.LIBRARY, q.SERVICE):
                path = os.path.join(wine.drive_c, "windows", "system32", leftover)
                if os.path.exists(path):
                    os.remove(path)
            s.stored.restore()
            s.unregister()
            s.done()
        return Run(s.root, ["--check"], undo, s.classpath, s.winepath)
    return set_up


FROM = {"check": from_check_setups, "registrations": from_registration_setups,
        "stored": from_stored_setups}
FINDINGS = [
    # (the code, the table of set-ups, the set-up[, a text of the finding shown, where the
    # set-up gives more than one of the code])
    ("LIBRARY_NOT_LOADABLE", "registrations", "renamed-library"),
    ("TRACE_LIBRARY_NOT_LOADABLE", "registrations", "empty-trace-library"),
    ("MODULE_PATH_UNREADABLE", "check", "outside-code-page"),
    ("COPY_AT_DRIVE_ROOT", "registrations", "drive-root"),
    ("ROOT_UNSAFE_IN_LIST", "check", "semicolon"),
    ("ROOT_PREFIX_AS_TEXT", "check", "prefix-as-text"),
    ("SYSTEM_FOLDER_COPY", "stored", "system-folder"),
    ("OTHER_COPY_FIRST", "stored", "registered-first"),
    ("MIXED_COPIES", "stored", "mixed"),
    ("PATH_AT_LIMIT", "check", "path-little-room"),
    ("SEARCH_PATH_WRITABLE", "check", "writable-by-everyone", "Everyone"),
    ("FUNCTION_MISSING", "check", "function-missing"),
    ("REPEATED_ENTRY", "check", "repeated"),
    ("ROOT_NOT_REGISTERED", "check", "not-registered"),
    ("ROOT_IN_SEVERAL_COPIES", "check", "registered-twice"),
    ("REGISTRATION_HOLDS_OTHERS", "registrations", "parent-folder"),
    ("REGISTRATION_MOVED", "registrations", "moved"),
    ("LOOKUP_STOPS_EARLY", "registrations", "no-value-first"),
    ("REGISTRATION_NOT_READ", "registrations", "view-32"),
    ("REGISTRATION_MISSPELT", "registrations", "quotes"),
    ("REGISTERED_PATH_MISSING", "check", "path-missing"),
    ("CLASSPATH_OTHER_COPY", "stored", "classpath-other-copy"),
    ("CLASSPATH_AT_LIMIT", "stored", "classpath-at-limit"),
    ("JAVA_ARCHIVES_MISSING", "check", "no-java"),
]

EXAMPLES = {
    "report-sample": Example(sample),
    "check-several": Example(check_several),
    "check-stored-path": Example(check_stored_path, omit=("SEARCH_PATH_WRITABLE",)),
    "json-copies": Example(json_copies),
}
EXAMPLES.update(("finding-" + code, Example(FROM[table](name), only=(code,), holding="".join(text)))
                for code, table, name, *text in FINDINGS)


def no_copies_registered(wine, c):
    """The copies' key there and empty, whatever an earlier run left in the prefix."""
    wine.run("reg", ["delete", q.COPIES_KEY, "/f"])
    rc, out, err = wine.run("reg", ["add", q.COPIES_KEY, "/f"])
    c.equal(rc, 0, "reg add %s: %r %r" % (q.COPIES_KEY, out, err))


def prompt(run):
    return "%s\\BIN>qrninfo %s" % (run.root, " ".join(run.args))


def run_example(wine, c, name, example):
    """The block's lines as the program writes them now."""
    no_copies_registered(wine, c)
    run = example.set_up(wine, c)
    try:
        rc, out, err = wine.run(q.tool_in(run.root), run.args, classpath=run.classpath,
                                winepath=run.winepath,
                                cwd=os.path.join(wine.drive_c, *run.root[3:].split("\\"), "BIN"))
    finally:
        run.undo()
    c.ok(rc in (0, 2, 3), "%s: %s ran: exit code %d, stderr %r" % (name, prompt(run), rc, err))
    shown = example.shown(out)
    c.ok(shown.strip(), "%s: the block shows something of %r" % (name, out))
    return [prompt(run)] + normalised(shown)


def main():
    args = arguments(["--source-dir", "--cmake", "--build-dir", "--wine-run",
                      "--outside-program"])
    c = Checks()
    wine = q.Wine(args)
    update = os.environ.get("QRN_UPDATE_DOC_EXAMPLES", "")
    wanted = None if update in ("", "all") else set(update.replace(",", " ").split())

    marked = [b for b in all_blocks(args.source_dir) if b.example]
    names = [b.example for b in marked]
    for name in sorted(set(names) - set(EXAMPLES)):
        c.ok(False, "example %s in %s has no set-up: add it to EXAMPLES in %s" % (
            name, [b.where() for b in marked if b.example == name], __file__))
    for name in EXAMPLES:
        c.equal(names.count(name), 1, "example %s stands once in the documents" % name)
    if wanted:
        c.equal(sorted(wanted - set(EXAMPLES)), [], "the examples named to refresh exist")

    q.install_tree(wine, c)
    for name, example in EXAMPLES.items():
        if wanted is not None and name not in wanted or name not in names:
            continue
        try:
            now = run_example(wine, c, name, example)
        except LookupError:
            continue
        # Looked up again: a refresh above may have moved it in its file.
        path = [b for b in marked if b.example == name][0].path
        block = [b for b in blocks_of(args.source_dir, path) if b.example == name][0]
        if update:
            if compared(block.lines) != compared(now):
                replace_block(args.source_dir, block, now)
                print("refreshed: example %s, %s" % (name, block.where()))
            c.ok(True, "example %s written" % name)
            continue
        diff = "\n".join(difflib.unified_diff(
            compared(block.lines), compared(now), "%s, example %s (the block)" % (block.where(), name),
            "what %s prints now (the Wine account and the build set aside)" % now[0],
            lineterm=""))
        c.ok(compared(block.lines) == compared(now),
             "%s: example %s is not what the program prints now" % (block.where(), name),
             diff + "\n\nIf the program's new output is meant, refresh the block from it:\n"
             "  %s %s\n(or %s alone, for every example), then read git diff %s and mend\n"
             "the text around the block, which says what the set-up is and what to see in it.\n"
             "The set-ups are in EXAMPLES, %s." % (REFRESH, name, REFRESH, block.path,
                                                   os.path.relpath(__file__, args.source_dir)))
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
