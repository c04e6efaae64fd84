"""Reading the API headers' comments as help() shows them."""

import re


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
