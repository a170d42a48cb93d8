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
from doc_blocks import all_blocks, blocks_of, replace_block

REFRESH = "scripts/update-doc-examples"
# What Wine calls the user that runs it, whose grants every tree shows under Wine: the
# machine's name and the Unix user's. The documents show it as it reads on the machine that
# wrote them.
WINE_ACCOUNT = re.compile(r"[^\s\\;:()\"]+\\[^\s\\;:()\"]+(?= \(S-1-5-21-0-0-0-1000\))")
SHOWN_ACCOUNT = "VM\\root"


def normalised(text):
    text = WINE_ACCOUNT.sub(lambda m: SHOWN_ACCOUNT, text)
    return [line.rstrip() for line in text.rstrip("\n").split("\n")]


def without_findings(text, codes):
    """The text report without the findings of the codes given (a paragraph each)."""
    kept = [p for p in text.split("\n\n")
            if not re.match(r"(warning|note) (%s)\b" % "|".join(codes), p)]
    return "\n\n".join(kept)


class Example:
    """How to make one example: set_up(wine, c) makes the set-up and returns (root, the
    arguments, CLASSPATH or None, what undoes it); omit names finding codes left out of the
    block, as its text says."""

    def __init__(self, set_up, omit=()):
        self.set_up, self.omit = set_up, omit


def sample(wine, c):
    """The main job's tree: the installed tree with three of the product's archives."""
    _, root = q.sample_tree(wine, "sample")
    return root, ["--env", "--trace"], None, lambda: None


def check_several(wine, c):
    s = q.CheckSetUp(wine, c, "several")
    q.make_several(s)
    return s.root, ["--check"], s.classpath, s.done


def check_stored_path(wine, c):
    """Registered; the machine's Path holds a stale copy's BIN and then this copy's."""
    s = q.StoredPathSetUp(wine, c)
    s.stored.set("machine", "PATH", s.base + [s.stale_bin, s.bin])
    return s.root, ["--check"], None, s.done


EXAMPLES = {
    "report-sample": Example(sample),
    "check-several": Example(check_several),
    "check-stored-path": Example(check_stored_path, omit=("SEARCH_PATH_WRITABLE",)),
}


def no_copies_registered(wine, c):
    """The copies' key there and empty, whatever an earlier run left in the prefix."""
    wine.run("reg", ["delete", q.COPIES_KEY, "/f"])
    rc, out, err = wine.run("reg", ["add", q.COPIES_KEY, "/f"])
    c.equal(rc, 0, "reg add %s: %r %r" % (q.COPIES_KEY, out, err))


def prompt(root, args):
    return "%s\\BIN>qrninfo %s" % (root, " ".join(args))


def run_example(wine, c, example):
    """The block's lines as the program writes them now."""
    no_copies_registered(wine, c)
    root, args, classpath, undo = example.set_up(wine, c)
    try:
        rc, out, err = wine.run(q.tool_in(root), args, classpath=classpath,
                                cwd=os.path.join(wine.drive_c, *root[3:].split("\\"), "BIN"))
    finally:
        undo()
    c.ok(rc in (0, 3) and not err, "%s ran: exit code %d, stderr %r" % (prompt(root, args), rc, err))
    if example.omit:
        out = without_findings(out, example.omit)
    return [prompt(root, args)] + normalised(out)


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
        now = run_example(wine, c, example)
        # Looked up again: a refresh above may have moved it in its file.
        path = [b for b in marked if b.example == name][0].path
        block = [b for b in blocks_of(args.source_dir, path) if b.example == name][0]
        if update:
            if block.lines != now:
                replace_block(args.source_dir, block, now)
                print("refreshed: example %s, %s" % (name, block.where()))
            c.ok(True, "example %s written" % name)
            continue
        diff = "\n".join(difflib.unified_diff(
            block.lines, now, "%s, example %s (the block)" % (block.where(), name),
            "what %s prints now (the Wine account set aside)" % now[0], lineterm=""))
        c.ok(block.lines == now,
             "%s: example %s is not what the program prints now" % (block.where(), name),
             diff + "\n\nIf the program's new output is meant, refresh the block from it:\n"
             "  %s %s\n(or %s alone, for every example), then read git diff %s and mend\n"
             "the text around the block, which says what the set-up is and what to see in it.\n"
             "The set-ups are in EXAMPLES, %s." % (REFRESH, name, REFRESH, block.path,
                                                   os.path.relpath(__file__, args.source_dir)))
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
