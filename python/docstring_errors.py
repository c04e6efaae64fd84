"""The library's error names as scripts catch them.

The headers' comments name the library's own error classes (a private class,
a server's error class, an enumeration's or the standard library's errors);
help() names the Python exception a script catches instead.
"""

import re
from pathlib import Path

from docstring_comments import comment_above

# How the library's own error names reach scripts (python/core/exceptions.i):
# a private class as its public base, a server's error class as the API class
# of the same name, an enumeration value outside its table as ConfigError (an
# API enumeration: the script's value) or TechnicalError (a wire enumeration:
# the server's), other standard errors as ConfigError or TechnicalError.
_EXCEPTION_TABLE = re.compile(r"BURSTMILL_(PRIVATE|PUBLIC)_EXCEPTION\((\w+),\s*(\w+)\)")
_QUALIFIED_ERROR = re.compile(r"\b(?:API::)?(?:PrivateExceptions|Korbalux::Communication)::(\w+)\b(?!::)")
_ENUM_ERROR = re.compile(r"\bInvalidEnumException(?:<((?:[^<>]|<[^<>]*>)*)>)?")
_WIRE_ENUMERATION = re.compile(r"Korbalux|Communication|packet::|Wire|HTTP::")
_STANDARD_ERRORS = {"std::out_of_range": "ConfigError", "std::invalid_argument": "ConfigError",
                    "std::runtime_error": "TechnicalError", "std::logic_error": "TechnicalError",
                    "std::bad_cast": "TechnicalError"}


class ErrorClasses:
    """The API's error classes, from the headers' exception tables
    (PublicExceptions.h, PrivateExceptions.h): each one's base, which are
    private (scripts catch them as their nearest public base), and the
    comment above each one's row, with its header and line."""

    def __init__(self, headers=()):
        self.bases, self.private, self.comments = {}, set(), {}
        for header in headers:
            lines = Path(header).read_text().splitlines()
            for index, line in enumerate(lines):
                for kind, name, base in _EXCEPTION_TABLE.findall(line):
                    if name == "Name":
                        continue  # the macro's own definition
                    self.bases[name] = base
                    if kind == "PRIVATE":
                        self.private.add(name)
                    comment, first = comment_above(lines, index)
                    self.comments[name] = (Path(header), first or index + 1, comment)

    def published(self, name):
        while name in self.private:
            name = self.bases[name]
        return name

    def name_public_classes(self, text):
        """`text` with the class a script catches after each private class it
        names, unless that class stands close by already ("InvalidConfig, nothing
        sent" becomes "InvalidConfig (a ConfigError), nothing sent"; "ConfigError
        (InvalidConfig)" stays)."""
        if not self.private:
            return text
        names = re.compile(r"\b(" + "|".join(sorted(self.private, key=len, reverse=True)) + r")\b")

        def annotated(match):
            public = self.published(match.group(1))
            nearby = text[max(0, match.start() - 30):match.end() + 30]
            if public in nearby:
                return match.group(0)
            article = "an" if public[0] in "AEIOU" else "a"
            return f"{match.group(0)} ({article} {public})"

        return names.sub(annotated, text)


def python_errors(text, errors):
    """`text` with the library's own error names as scripts catch them:
    PrivateExceptions::InvalidConfig, Korbalux::Communication::InvalidConfig
    and InvalidEnumException<LogLevel> are a ConfigError."""

    def qualified(match):
        name = match.group(1)
        return errors.published(name) if name in errors.bases else match.group(0)

    def enumeration(match):
        return "TechnicalError" if match.group(1) and _WIRE_ENUMERATION.search(match.group(1)) else "ConfigError"

    text = _QUALIFIED_ERROR.sub(qualified, text)
    text = _ENUM_ERROR.sub(enumeration, text)
    for name, shown in _STANDARD_ERRORS.items():
        text = text.replace(name, shown)
    # "InvalidConfig, a ConfigError naming the value" has become "ConfigError, a
    # ConfigError ..."; and a script's errors are raised.
    text = re.sub(r"\b(\w+Error), an? \1\b", r"\1", text)
    text = re.sub(r"\b([Tt])hrow(s?)\b", lambda m: ("R" if m.group(1) == "T" else "r") + "aise" + m.group(2), text)
    return errors.name_public_classes(text)
