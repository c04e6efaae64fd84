"""How much of what help() shows says more than a method's name.

A description restates its name when every word it has is a word of the
method's name, of its class's name, or filler ("Returns the rx version 2
listener reports." for RxVersion2ListenerReportsGet): it tells a script nothing
the name did not. Words compare without their inflection (reports, reported
and report are one word).

Run as a script with the built module on PYTHONPATH, it prints the share of
such descriptions per family (the folder under api/ that declares the class),
over all published methods and over the getters:

    PYTHONPATH=build/python /usr/bin/python3 tests/python/tools/docstring_quality.py [FAMILY]

With a family, it lists that family's restating descriptions too.
"""

import inspect
import re
import sys
from pathlib import Path

# Words that carry no meaning of their own in a one-line description.
FILLER = {"the", "a", "an", "of", "this", "that", "its", "it", "is", "are", "be", "to", "for", "returns", "return",
          "gets", "get", "sets", "set", "given", "and", "or", "whether", "by", "held", "object", "objects",
          "creates", "create", "destroys", "destroy", "new", "from", "in", "on", "as", "with", "value", "values",
          "current", "clears", "clear", "here", "one", "all", "each", "list", "number", "count"}

# The paragraphs docstrings.py adds after the comment: units and errors.
_ADDED = re.compile(r"^(?:(?:Also )?[Rr]aises ReferenceError|(?:Times|Sizes|Rates) in )")


def name_words(name):
    return re.findall(r"[A-Z]+(?=[A-Z][a-z]|\d|$)|[A-Z]?[a-z]+|\d+|[A-Z]+", name)


def stem(word):
    word = word.lower()
    for ending in ("ies", "ing", "ed", "es", "s", "e"):
        if word.endswith(ending) and len(word) - len(ending) >= 3:
            return word[:-len(ending)]
    return word


def description(doc, name):
    """A docstring without SWIG's signature lines and the paragraphs
    docstrings.py adds (units, what it raises): the header's own words."""
    lines = (doc or "").strip().splitlines()
    text = "\n".join(line for line in lines
                     if not re.match(rf"\s*{re.escape(name)}\(.*\)(\s*->.*)?\s*$", line)).strip()
    paragraphs = [part.strip() for part in re.split(r"\n\s*\n", text)]
    return "\n\n".join(part for part in paragraphs if part and not _ADDED.match(part))


def restates_name(class_name, method, text):
    """Whether `text` holds no word beyond the method's and class's names and filler."""
    known = {stem(word) for word in name_words(method) + name_words(class_name)} | {stem(word) for word in FILLER}
    said = {stem(part) for token in re.findall(r"[A-Za-z]+|\d+", text) for part in (name_words(token) or [token])}
    return not (said - known)


def families(source):
    """{class name: its folder under api/} for the classes the headers declare."""
    sys.path.insert(0, str(Path(__file__).resolve().parent))
    from api_headers import read_headers

    classes, _ = read_headers(sorted((source / "api").rglob("*.h")))
    return {one.name: one.path.parent.name for one in classes if not one.nested}


def published_methods(module, family_of):
    """[(family, class, method, function)] of every published class's own methods."""
    found = []
    for class_name, value in sorted(vars(module).items()):
        if not inspect.isclass(value) or class_name not in family_of:
            continue
        for method, function in sorted(vars(value).items()):
            if not method.startswith("_") and inspect.isfunction(function):
                found.append((family_of[class_name], class_name, method, function))
    return found


def restating(module, family_of):
    """[(family, class, method, description)] of the descriptions that restate their name."""
    return [(family, class_name, method, description(function.__doc__, method))
            for family, class_name, method, function in published_methods(module, family_of)
            if restates_name(class_name, method, description(function.__doc__, method))]


def main(arguments):
    import burstmill

    family_of = families(Path(__file__).resolve().parents[3])
    methods = published_methods(burstmill, family_of)
    bad = {(family, class_name, method) for family, class_name, method, _ in restating(burstmill, family_of)}
    print(f"{'family':12} {'methods':>16} {'getters':>16}")
    for family in sorted({one[0] for one in methods}):
        mine = [one for one in methods if one[0] == family]
        getters = [one for one in mine if one[2].endswith("Get")]

        def share(group):
            hit = sum((one[0], one[1], one[2]) in bad for one in group)
            return f"{hit:4}/{len(group):4} {100 * hit / len(group) if group else 0:5.1f}%"

        print(f"{family:12} {share(mine):>16} {share(getters):>16}")
    for family, class_name, method, text in restating(burstmill, family_of):
        if family in arguments:
            print(f"{class_name}.{method}: {text}")


if __name__ == "__main__":
    main(sys.argv[1:])
