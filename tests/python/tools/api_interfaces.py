"""What the interface files (python/**/*.i) declare for the module, read by
regular expressions: the named lists of API objects, made by `%object_list`.

What is published is not decided here (see tests/python/test_surface.py)."""

import re
from pathlib import Path

_COMMENTS = re.compile(r"//[^\n]*|/\*.*?\*/", re.S)
_OBJECT_LIST = re.compile(r"^[ \t]*%object_list\(\s*(\w+)\s*,\s*(\w+)\s*\)", re.M)


def read_object_lists(paths):
    """{list name: element class} of every `%object_list(NAME, ELEMENT)` use
    outside comments; the macro's own `%define` is no use of it. A name made
    twice raises ValueError naming both files."""
    lists, where = {}, {}
    for path in paths:
        text = _COMMENTS.sub(" ", Path(path).read_text())
        for name, element in _OBJECT_LIST.findall(text):
            if name in lists:
                raise ValueError(f"{name} is made in {where[name]} and again in {path}")
            lists[name], where[name] = element, path
    return lists
