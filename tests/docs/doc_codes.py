#!/usr/bin/env python3
"""Each finding code's section in docs/qrninfo.md is what qrninfo --explain CODE prints.

The page holds, under "### Each finding code", a section `#### CODE` per code that --help
lists (the retired one too), in --help's order; its paragraphs must be --explain's, words
and order alike (line breaks and spaces aside: the page wraps as Markdown does, the program
for a console). With QRN_UPDATE_DOC_CODES set (scripts/update-doc-examples sets it) the
sections are written from the program instead.
"""
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "support"))
sys.path.insert(0, os.path.join(HERE, "..", "wine", "qrninfo"))
from checks import Checks, arguments
import qrninfo_check as q

PAGE = os.path.join("docs", "qrninfo.md")
HEADING = "### Each finding code"
REFRESH = "scripts/update-doc-examples"


def paragraphs(text):
    return [" ".join(p.split()) for p in re.split(r"\n\s*\n", text) if p.strip()]


def wrapped(paragraph, width=92):
    lines, line = [], ""
    for word in paragraph.split(" "):
        if line and len(line) + 1 + len(word) > width:
            lines.append(line)
            line = word
        else:
            line = word if not line else line + " " + word
    return lines + ([line] if line else [])


def sections(page):
    """{code: its paragraphs} of the part under HEADING, and where that part starts and ends."""
    start = page.find("\n" + HEADING + "\n")
    if start < 0:
        return None, len(page), len(page)
    body_start = start + len(HEADING) + 2
    end = re.search(r"^#{1,3} ", page[body_start:], re.M)
    end = body_start + end.start() if end else len(page)
    found = {}
    parts = re.split(r"^#### `?([A-Z][A-Z0-9_]*)`?\s*$", page[body_start:end], flags=re.M)
    for code, text in zip(parts[1::2], parts[2::2]):
        found[code] = paragraphs(text)
    return found, start, end


def main():
    args = arguments(["--source-dir", "--wine-run", "--tool"])
    c = Checks()
    wine = q.Wine(args)
    rc, out, _ = wine.run(args.tool, ["--help"])
    c.equal(rc, 0, "--help")
    listed = re.findall(r"^  ([A-Z][A-Z0-9_]+) ", out, re.M)
    listed += [code for code in re.findall(r"^  \(([A-Z][A-Z0-9_]+) is retired", out, re.M)]
    explained = {}
    for code in listed:
        rc, text, err = wine.run(args.tool, ["--explain", code])
        c.equal((rc, err), (0, ""), "--explain " + code)
        # The first line is the code and its family, which the heading and the page say.
        explained[code] = paragraphs(text.replace("\r\n", "\n").split("\n", 1)[1])
    path = os.path.join(args.source_dir, PAGE)
    with open(path, encoding="utf-8") as f:
        page = f.read()
    if os.environ.get("QRN_UPDATE_DOC_CODES"):
        found, start, end = sections(page)
        intro = ("\n" + HEADING + "\n\nWhat `qrninfo --explain CODE` prints for each code, word for "
                 "word (the test docs.codes compares them; %s writes them from the program).\n"
                 % REFRESH)
        text = intro + "".join("\n#### %s\n\n%s" % (code, "\n\n".join(
            "\n".join(wrapped(p)) for p in explained[code]) + "\n") for code in listed)
        page = page[:start] + text + ("\n" + page[end:] if end < len(page) else "")
        with open(path, "w", encoding="utf-8") as f:
            f.write(page)
        print("written: the codes' sections of %s" % PAGE)
        return c.summary()
    found, _, _ = sections(page)
    if not c.ok(found is not None, "%s has a part %r" % (PAGE, HEADING)):
        return c.summary()
    c.equal(list(found), listed, "%s: a section for each code, in --help's order" % PAGE)
    for code in listed:
        c.equal(found.get(code), explained[code],
                "%s: %s reads as qrninfo --explain %s (refresh with %s)" % (PAGE, code, code,
                                                                          REFRESH))
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
