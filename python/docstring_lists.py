"""What help() shows of the module's lists, maps and pairs: what they hold, and
which of the API's methods give or take them.

SWIG makes the containers of plain values (python/core/containers.i) and shows
each as "Proxy of C++ std::vector< int > class."; the lists of API objects
(python/core/lists.i, `%object_list`) are Python lists with no text of their
own. Each takes its text from one table (HOLDS) or, for a list of API objects,
one template, and names the methods that return it or take it, read from the
shadow module's own signature lines once they are in Python's terms. A
container the table lacks is refused, as is any published class of the module
that is left with SWIG's placeholder or no text at all (placeholder_classes).
"""

import re
import textwrap

# What each container of plain values holds, and how a script reads it.
HOLDS = {
    "IntegerList": ("list", "A list of int values"),
    "UnsignedIntegerList": ("list", "A list of int values of 0 and up"),
    "Int64List": ("list", "A list of int values (64-bit)"),
    "StringList": ("list", "A list of str values"),
    "Buffer": ("list", "A list of bytes, each an int of 0 to 255 (the API itself gives and takes bytes objects)"),
    "BufferList": ("list", "A list of Buffer values"),
    "Stats": ("map", "A map of counter names (str) to their values (int)"),
    "StatsList": ("list", "A list of Stats maps"),
    "StatsByTime": ("map", "A map of times in nanoseconds (int) to the Stats maps of counters taken then"),
    "Int64StringMap": ("map", "A map of int keys to str values"),
    "Int64Pair": ("pair", "A pair of int values, first and second"),
    "SwigPyIterator": ("iterator", "An iterator over one of the module's lists or maps, as their iterator(), begin() "
                                   "and end() give it"),
}
_READ_AS = {
    "list": "Read and changed as a Python list is (len, indexes, slices, iteration), besides its own methods.",
    "map": "Read as a Python dict is (len, a value by its key, keys(), values(), items(), iteration over the "
           "keys), besides its own methods.",
    "pair": "Read as the tuple of its two members: indexes 0 and 1, iteration and unpacking.",
    "iterator": "next() gives the item it stands at and moves on (StopIteration at the end), previous() moves "
                "back; + and - move it by a count.",
}

_CLASS = re.compile(r"^class (\w+)(?:\((.*)\))?:$")
_SWIG_PLACEHOLDER = re.compile(r'^    r"""Proxy of C\+\+ (?:std|swig)::.*"""$')
_PLACEHOLDER = re.compile(r'^    r"""Proxy of C\+\+ .*"""$')
_DOCSTRING = re.compile(r'^    r?"""')
_ELEMENT = re.compile(r"^    _element = (\w+)$")
_SIGNATURE = re.compile(r"^\s*(?:r\"\"\")?(\w+)\((.*)\)(?: -> (.+?))?(?:\"\"\")?\s*$")


def _classes(module_text):
    """[(name, base, first line of the body)] of the module's classes."""
    lines = module_text.split("\n")
    return [(match.group(1), match.group(2), lines[index + 1] if index + 1 < len(lines) else "")
            for index, match in enumerate(map(_CLASS.match, lines)) if match]


def _uses(module_text, lists):
    """({type: [Class.Method]}, {type: [Class.Method]}): the published methods
    of the module's classes but `lists` whose signature lines return, and take,
    a type ("StringList", "list of Stream"), each once, in the module's order."""
    returned, taken = {}, {}
    owner = None
    for line in module_text.split("\n"):
        if line[:1].strip():  # a class, or the module's own code and functions
            declared = re.match(r"^class (\w+)\b", line)
            owner = declared.group(1) if declared else None
            continue
        signature = _SIGNATURE.match(line)
        if not signature or owner is None or owner in lists or owner.startswith("_") \
                or signature.group(1).startswith("_"):
            continue
        name, parameters, result = signature.groups()
        method = f"{owner}.{name}"
        if result and method not in returned.setdefault(result, []):
            returned[result].append(method)
        for shown in re.findall(r":\s*((?:list of )?\w+)", parameters):
            if method not in taken.setdefault(shown, []):
                taken[shown].append(method)
    return returned, taken


def _named(methods, verb):
    """"A returns", "A and B return", "A, B and 3 more methods return"."""
    if len(methods) == 1:
        return f"{methods[0]} {verb}s"
    if len(methods) <= 3:
        return f"{', '.join(methods[:-1])} and {methods[-1]} {verb}"
    return f"{', '.join(methods[:2])} and {len(methods) - 2} more methods {verb}"


def list_text(holds, read_as, returned, taken, taken_as=""):
    """One list type's text: what it holds, as which methods return it; how a
    script reads it; which methods take it (`taken_as`: what else they take)."""
    text = holds + (f", as {_named(returned, 'return')} them" if returned else "") + ".\n\n" + read_as
    if taken:
        text += f" {_named(taken, 'take')} one{taken_as}."
    return text


def list_texts(module_text):
    """({class: text} of every list, map and pair type of the shadow module, and
    a problem line for each container of plain values HOLDS lacks)."""
    classes = _classes(module_text)
    swig = [name for name, _, body in classes if _SWIG_PLACEHOLDER.match(body)]
    objects = {name: _ELEMENT.match(body).group(1) for name, base, body in classes
               if base == "_ObjectList" and _ELEMENT.match(body)}
    returned, taken = _uses(module_text, set(swig) | set(objects))
    texts, problems = {}, []
    for name in swig:
        if name not in HOLDS:
            problems.append(f"{name}: a container of the module that HOLDS (python/docstring_lists.py) lacks; "
                            "add what it holds")
            continue
        kind, holds = HOLDS[name]
        texts[name] = list_text(holds, _READ_AS[kind], returned.get(name, []), taken.get(name, []))
    for name, element in objects.items():
        key = f"list of {element}"
        texts[name] = list_text(f"A list of {element} objects",
                                f"A Python list that holds only {element} objects (or None), with the methods "
                                "of the module's other lists besides (size, push_back, erase, ...).",
                                returned.get(key, []), taken.get(key, []), f", or any sequence of {element} objects")
    return texts, problems


def with_list_texts(module_text, texts):
    """The shadow module with each list type's text as its docstring: in place
    of SWIG's placeholder, or first in a class that has none."""
    lines = module_text.split("\n")
    out, index = [], 0
    while index < len(lines):
        out.append(lines[index])
        declared = _CLASS.match(lines[index])
        index += 1
        if declared and declared.group(1) in texts:
            if index < len(lines) and _PLACEHOLDER.match(lines[index]):
                index += 1
            out.append(textwrap.indent(f'r"""{texts[declared.group(1)]}"""', "    "))
    return "\n".join(out)


def placeholder_classes(module_text):
    """The module's published classes (no leading underscore) whose docstring is
    SWIG's placeholder ("Proxy of C++ ...") or missing."""
    return [name for name, _, body in _classes(module_text)
            if not name.startswith("_") and (_PLACEHOLDER.match(body) or not _DOCSTRING.match(body))]
