"""Reading the API headers' comments as help() shows them."""

import re
from pathlib import Path

_COMMENT_LINE = re.compile(r"^\s*//+ ?")


def paragraphs(lines):
    """A comment's lines as text: the lines of a paragraph joined, an empty
    comment line between paragraphs; an indented line (a table's row) keeps
    its own line and indentation."""
    out = []
    for line in lines:
        if not line.strip():
            out.append("\n\n")
        elif line[:1].isspace() or (out and out[-1].startswith("\n  ")):
            out.append("\n" + line.rstrip() if line[:1].isspace() else "\n" + line.strip())
        else:
            out.append((" " if out and not out[-1].endswith("\n") else "") + line.strip())
    return re.sub(r"\n{3,}", "\n\n", "".join(out)).strip()


def first_paragraph(lines):
    """The text of a comment's lines up to its first empty line."""
    end = next((index for index, line in enumerate(lines) if not line.strip()), len(lines))
    return paragraphs(lines[:end])


def comment_above(lines, index):
    """(comment lines without their `//`, 1-based line of the first) of the
    `//` block right above `lines[index]`; ([], 0) when another line comes first."""
    start = index
    while start > 0 and lines[start - 1].strip().startswith("//"):
        start -= 1
    return [_COMMENT_LINE.sub("", line.rstrip()) for line in lines[start:index]], start + 1 if start < index else 0


def opening_comment(path):
    """(lines, first line) of the `//` block that opens a header, after its
    `#pragma once` and blank lines; ([], 0) when code comes first."""
    lines = Path(path).read_text().splitlines()
    index = 0
    while index < len(lines) and (not lines[index].strip() or lines[index].strip() == "#pragma once"):
        index += 1
    end = index
    while end < len(lines) and lines[end].strip().startswith("//"):
        end += 1
    return comment_above(lines, end) if end > index else ([], 0)


def heading_comment(declared):
    """(lines, first line) of the comment that heads a class (api_headers.HeaderClass):
    the `//` block right above its declaration, else, for the class its header
    is named after, the block that opens the header; ([], 0) when neither."""
    if declared.comment:
        return declared.comment, declared.line - len(declared.comment)
    if Path(declared.path).stem == declared.name:
        return opening_comment(declared.path)
    return [], 0
