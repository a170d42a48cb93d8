"""The fenced blocks of the README and of docs/, as the documents tests read them.

A block is one of:
- an example: the line before its fence is `<!-- example: NAME -->`; its first line is the
  command as typed at a prompt (`C:\\...\\BIN>qrninfo --check`) and the rest is what the
  program printed, which docs.examples compares with a run of it (tests/docs/doc_examples.py);
- code or a listing, not typed: its fence names the kind (```cmake, ```layout);
- commands, every other block: each line a command as typed (a `\\` at the end continues
  it; a comment after two spaces, `# ...` or `(...)`, is the reader's and not part of it),
  which docs.commands finds in its table of where each is run.
"""
import glob
import os
import re

NOT_TYPED = {"cmake", "layout"}
MARKER = re.compile(r"^\s*<!--\s*example:\s*([\w.-]+)\s*-->\s*$")
FENCE = re.compile(r"^(\s*)```(\w*)\s*$")
# A reader's note after a command: two spaces or more, then `# ...` or `(...)`.
NOTE = re.compile(r"\s{2,}(#.*|\(.*\))$")


class Block:
    def __init__(self, path, line, indent, kind, example, lines):
        self.path = path        # relative to the source folder
        self.line = line        # of the opening fence, from 1
        self.indent = indent    # the fence's indentation, which every line of it carries
        self.kind = kind        # the fence's word, "" for none
        self.example = example  # the example's name, or None
        self.lines = lines      # without the indentation

    def where(self):
        return "%s:%d" % (self.path, self.line)


def document_paths(source_dir):
    """README.md and the pages of docs/, relative to the source folder."""
    pages = sorted(os.path.relpath(p, source_dir)
                   for p in glob.glob(os.path.join(source_dir, "docs", "*.md")))
    return ["README.md"] + pages


def blocks_of(source_dir, path):
    with open(os.path.join(source_dir, path), encoding="utf-8") as f:
        text = f.read().split("\n")
    found, number = [], 0
    while number < len(text):
        opening = FENCE.match(text[number])
        if not opening:
            number += 1
            continue
        indent, kind = opening.group(1), opening.group(2)
        before = [t for t in text[:number] if t.strip()]
        marker = MARKER.match(before[-1]) if before else None
        end = number + 1
        while end < len(text) and text[end].rstrip() != indent + "```":
            end += 1
        lines = [t[len(indent):] if t.startswith(indent) else t.lstrip()
                 for t in text[number + 1:end]]
        found.append(Block(path, number + 1, indent, kind,
                           marker.group(1) if marker else None, lines))
        number = end + 1
    return found


def all_blocks(source_dir):
    return [b for path in document_paths(source_dir) for b in blocks_of(source_dir, path)]


def commands_of(block):
    """The commands of a command block, each on one line, the reader's notes taken off."""
    commands, pending = [], ""
    for line in block.lines:
        line = NOTE.sub("", line.rstrip())
        if not line.strip() and not pending:
            continue
        if line.endswith("\\"):
            pending += line[:-1].strip() + " "
            continue
        commands.append(" ".join((pending + line.strip()).split()))
        pending = ""
    return commands


def replace_block(source_dir, block, lines):
    """Writes lines in place of the block's content, with the block's indentation."""
    full = os.path.join(source_dir, block.path)
    with open(full, encoding="utf-8") as f:
        text = f.read().split("\n")
    start = block.line  # the content's first line, from 0
    end = start + len(block.lines)
    text[start:end] = [(block.indent + l) if l else l for l in lines]
    with open(full, "w", encoding="utf-8") as f:
        f.write("\n".join(text))
