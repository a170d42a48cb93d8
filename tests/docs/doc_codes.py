#!/usr/bin/env python3
"""Each finding code's section in docs/qrninfo.md says what qrninfo --explain CODE prints.

Each code that --help lists (the retired one too) has its section `#### CODE` there, and in it
the text between `<!-- explain: CODE -->` and `<!-- /explain -->`, which must be --explain's
paragraphs, words and order alike (line breaks aside: the page wraps for Markdown, the
program for a console). With QRN_UPDATE_DOC_CODES set (scripts/update-doc-examples sets it)
the marked texts are written from the program instead.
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
REFRESH = "scripts/update-doc-examples"
MARKED = re.compile(r"^<!-- explain: ([A-Z][A-Z0-9_]*) -->\n(.*?)^<!-- /explain -->$", re.M | re.S)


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


def main():
    args = arguments(["--source-dir", "--wine-run", "--tool"])
    c = Checks()
    wine = q.Wine(args)
    rc, out, _ = wine.run(args.tool, ["--help"])
    c.equal(rc, 0, "--help")
    listed, retired = q.help_codes(out)
    explained = {}
    for code in sorted(listed | retired):
        rc, text, err = wine.run(args.tool, ["--explain", code])
        c.equal((rc, err), (0, ""), "--explain " + code)
        # The first line is the code and its family, which the section's heading and place say.
        explained[code] = paragraphs(text.replace("\r\n", "\n").split("\n", 1)[1])
    path = os.path.join(args.source_dir, PAGE)
    with open(path, encoding="utf-8") as f:
        page = f.read()
    marked = MARKED.findall(page)
    codes = [code for code, _ in marked]
    c.equal(sorted(codes), sorted(explained), "%s: each code's text, once" % PAGE)
    sections = re.findall(r"^#### ([A-Z][A-Z0-9_]*)\n(.*?)(?=^#{1,4} |\Z)", page, re.M | re.S)
    for code, body in sections:
        c.equal(re.findall(r"<!-- explain: ([A-Z0-9_]+) -->", body), [code],
                "%s: section %s holds its own code's text" % (PAGE, code))
    if os.environ.get("QRN_UPDATE_DOC_CODES"):
        page = MARKED.sub(lambda m: "<!-- explain: %s -->\n%s\n<!-- /explain -->" % (
            m.group(1), "\n\n".join("\n".join(wrapped(p)) for p in explained.get(m.group(1), []))),
            page)
        with open(path, "w", encoding="utf-8") as f:
            f.write(page)
        print("written: the codes' texts in %s" % PAGE)
        return c.summary()
    for code, text in marked:
        c.equal(paragraphs(text), explained.get(code),
                "%s: the text of %s is what qrninfo --explain %s prints (if the program's is "
                "meant, %s writes it here)" % (PAGE, code, code, REFRESH))
    return c.summary()


if __name__ == "__main__":
    sys.exit(main())
