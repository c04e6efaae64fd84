"""What help() may name: what a script can look up.

A docstring speaks to a script's author, who can look up the module's names
and the method's own parameters, nothing else. A name of the library's inside
(a class template, a trait, a constant such as `kNewestIntervalRuns`, a C++
spelling such as `Detail::Owner`) tells them nothing; the text says it in
words, with the value where a constant was meant.
"""

import re
from pathlib import Path

from api_headers import ClassIndex
from docstring_errors import ErrorClasses
from docstring_methods import GONE, LOST, MENTIONS_RAISING, NEVER_RAISES, SERVER_ERRORS, documented

SURFACE = Path(__file__).resolve().parent.parent / "tests" / "python" / "published_surface.txt"

# What reads as a program's name rather than a word, once the texts in double
# quotes are set aside (the system's own: messages, command and attribute
# names): whatever stands in backticks; a scoped name (`Detail::Owner`, always
# C++'s spelling); a constant (`kMaxTagPosition`); a camel-case name with a
# capital after two small letters (`TcpKept`, `fallbackNs`) or after a small
# letter and digits (`IPv4Address`), which leaves IPv4, PPPoE, WiFi and dBm to
# be words; and a name with an underscore (`no_state`, `FIN_WAIT_1`).
_QUOTED = re.compile(r'"[^"\n]*"')
# What no script meets: a C++ type's spelling (`long long`, `unsigned int`,
# `int64_t`) and the compiler a note about the build names.
_CPP_WORDS = re.compile(r"\blong long\b|\bunsigned (?:char|short|int|long)\b|\b(?:u?int(?:8|16|32|64)_t|size_t)\b"
                        r"|\b(?:clang|gcc)\b")
_BACKTICKED = re.compile(r"`([^`\n]+)`")
_SCOPED = re.compile(r"\b[A-Za-z_]\w*(?:::~?[A-Za-z_]\w*)+")
_NAME = re.compile(r"\bk[A-Z]\w*|\b\w*[a-z]{2}[A-Z]\w*|\b\w*[a-z]\d+[A-Z][a-z]\w*|\b[A-Za-z]\w*_\w+")
_WORD = re.compile(r"[A-Za-z_]\w*")


def foreign_names(text, known):
    """The names in `text` a script cannot look up, in order: C++ type
    spellings and compilers (_CPP_WORDS), every scoped name, and the other
    names (see _NAME; in backticks, every word) that `known` lacks."""
    text = _QUOTED.sub(" ", text)
    found = _CPP_WORDS.findall(text)
    text = _CPP_WORDS.sub(" ", text)
    found += [word for quoted in _BACKTICKED.findall(text) for word in _WORD.findall(quoted) if word not in known]
    text = _BACKTICKED.sub(" ", text)
    found += _SCOPED.findall(text)
    found += [name for name in _NAME.findall(_SCOPED.sub(" ", text)) if name not in known]
    return list(dict.fromkeys(found))


class Surface:
    """The published surface (SURFACE): its classes, the methods it lists on
    each, and every name a script can look up there: the classes, methods,
    functions, lists and constants, and an enumeration constant's value also
    without its enumeration (`SYN_RECEIVED` of `TCPConnectionState_SYN_RECEIVED`)."""

    def __init__(self, text):
        self.classes, self.methods, self.names = set(), {}, set()
        section = None
        for line in text.splitlines():
            line = line.strip()
            if not line or line.startswith("#"):
                continue
            if line.startswith("["):
                section = line
                continue
            parts = line.split(".")
            self.names.update(parts)
            if section == "[classes]":
                if len(parts) == 1:
                    self.classes.add(line)
                else:
                    self.methods.setdefault(parts[0], set()).add(parts[1])
            words = line.split("_")
            self.names.update("_".join(words[start:]) for start in range(1, len(words)))
            self.names.update("_".join(words[:end]) for end in range(1, len(words)))


# Why a text naming what a script cannot look up is refused.
FOREIGN_NAMES_REASON = "which scripts cannot look up; say it in words (a constant's value, a published name)"


def known_names(classes, surface, errors=None):
    """What a script can look up: the surface's names, the headers' public
    methods of its classes, Python's own names and the library's error classes
    (each shown with the class a script catches: ErrorClasses.name_public_classes)."""
    import builtins

    index = ClassIndex(classes)
    errors = errors or ErrorClasses()
    # The names the lines added here use (ReferenceError, BurstmillAPIException, ...) are the module's.
    added = " ".join([GONE, SERVER_ERRORS] + list(LOST.values()))
    known = set(surface.names) | set(dir(builtins)) | set(errors.bases) | set(_WORD.findall(added))
    for name in surface.classes:
        declared = index.by_name.get(name)
        if declared is not None:
            known.update(index.methods(declared, lambda _: False))
    return known


def name_problems(classes, surface, errors=None):
    """One line per comment that gives a published method a docstring naming
    what a script cannot look up (foreign_names, against known_names and the
    method's parameters), or saying it never raises beside what it raises:
    `path:line: Class::Method: why`, the first such method in name order, and
    how many more classes show the same text.

    Published here are the methods the surface lists on the class or on a
    published class it derives from (the module's further methods are checked
    against the module itself by tests/python/test_docstrings.py)."""
    index = ClassIndex(classes)
    errors = errors or ErrorClasses()
    known = known_names(classes, surface, errors)
    published = {}
    for name in surface.classes:
        declared = index.by_name.get(name)
        if declared is None:
            continue
        lineage = [declared] + list(index.walk(declared, lambda _: False))
        published[name] = set().union(*[surface.methods.get(one.name, set()) for one in lineage])
    shown = {}
    for one in sorted(documented(classes, errors), key=lambda one: (one.owner, one.method)):
        if one.method not in published.get(one.owner, ()):
            continue
        why = []
        names = foreign_names(one.text, known | one.parameters)
        if names:
            why.append(f"names {', '.join(names)}, {FOREIGN_NAMES_REASON}")
        never = NEVER_RAISES.search(one.text)
        if never and MENTIONS_RAISING.search(NEVER_RAISES.sub(" ", one.text)):
            why.append(f"says \"{never.group(0)}\" beside what it raises; say what it raises, and when")
        for reason in why:
            shown.setdefault((str(one.path), one.line, reason), []).append(f"{one.owner}::{one.method}")
    problems = []
    for (path, line, reason), methods in sorted(shown.items()):
        more = f" (and {len(methods) - 1} more {'class' if len(methods) == 2 else 'classes'})" \
            if len(methods) > 1 else ""
        problems.append(f"{path}:{line}: {methods[0]}{more}: {reason}")
    return problems
