"""Calls every published method on a handle whose object is gone.

The methods of a Python class are those test_surface.py reads from the API
headers for it and for each published class it derives from; the arguments of
each declaration come from the header's parameter types (tools/api_headers.py):
a number, text, list or value of the declared type (those with defaults left
out), and for an API object a handle whose object is gone too (the wrappers' overload check takes a gone
object as a fit for any class, so that the call reports it as gone). Every
call must raise ReferenceError naming the class of the handle it was made on.
"""

import re
import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent
for folder in (HERE.parents[1], HERE.parents[1] / "tools"):
    if str(folder) not in sys.path:
        sys.path.insert(0, str(folder))

import test_surface  # noqa: E402
from api_headers import ClassIndex, read_headers  # noqa: E402

# Published class -> its methods (the headers', less what the module keeps out).
CLASSES = test_surface.CLASSES
_INDEX = ClassIndex(read_headers(sorted((test_surface.SOURCE / "api").rglob("*.h"))
                                 + [test_surface.SOURCE / path for path in test_surface.VALUE_HEADERS])[0])

_INTEGERS = re.compile(r"(?:(?:unsigned|signed)\s+)?(?:char|short|int|long|long\s+long|long\s+int)"
                       r"|(?:unsigned|signed)|u?int(?:8|16|32|64)_t|size_t|ptrdiff_t")


def signatures(name, method):
    """The header declarations of `method` as published for class `name`: the
    overloads of the nearest class on its base paths that declares it."""
    declared = _INDEX.by_name[name]
    for one in [declared] + list(_INDEX.walk(declared, lambda _: False)):
        if method in one.signatures:
            return one.signatures[method]
    return []


def argument(bm, type_text, gone):
    """A value of the C++ type `type_text` as a script would pass it; `gone`
    stands for any API object."""
    bare = re.sub(r"\b(?:const|volatile|typename)\b", " ", type_text)
    bare = re.sub(r"\b(?:API|std)::", "", bare).strip()
    if bare.endswith("char*") or bare.endswith("char *"):
        return ""
    bare = bare.rstrip("&* ").strip()
    if re.match(r"(?:vector|list|set)\s*<", bare):
        return []
    if re.match(r"(?:unordered_)?map\s*<", bare):
        return {}
    if bare == "string":
        return ""
    if bare == "bool":
        return False
    if bare in ("double", "float"):
        return 0.0
    if bare == "DataSize":
        return bm.DataSize(0)
    if bare == "Duration":
        return bm.Duration(0)
    if bare == "DataRate":
        return bm.DataRate(bm.DataSize(0), bm.Duration(1))
    if _INTEGERS.fullmatch(bare):
        return 0
    if bare in _INDEX.by_name or re.search(r"[&*]\s*$", type_text):
        return gone  # an API object (by reference or pointer)
    return 0  # an enumeration


def methods(bm, python_class):
    """[(published class, method)] for a handle of `python_class`: its own
    methods and those of every published class it derives from."""
    found = {}
    for owner in python_class.__mro__:
        for method in CLASSES.get(owner.__name__, ()):
            found.setdefault(method, owner.__name__)
    return [(owner, method) for method, owner in found.items()]


def calls(bm, handle, gone):
    """(label, bound method, arguments) of every call the sweep makes on `handle`."""
    for owner, method in methods(bm, type(handle)):
        declared = signatures(owner, method)
        if declared and all(one.static for one in declared):
            continue  # the class's, not the object's
        overloads = [one for one in declared if not one.static] or [None]
        for number, signature in enumerate(overloads):
            # Parameters with defaults are left out: the module may offer the
            # default alone (a snapshot's Clear keeps its interval in C++ only).
            parameters = [one for one in signature.parameters if not one.has_default] if signature else []
            arguments = [argument(bm, parameter.type, gone) for parameter in parameters]
            label = f"{type(handle).__name__}.{method}" + (f" (overload {number + 1})" if len(overloads) > 1 else "")
            yield label, getattr(handle, method), arguments


def refused_as_gone(bm, handle, label, outcome):
    """None when `outcome` (the exception raised, or the call's result) is the
    ReferenceError of a handle whose object is gone, naming its class; else
    what went wrong."""
    if isinstance(outcome, ReferenceError):
        if str(outcome).startswith(type(handle).__name__ + ":"):
            return None
        return f"{label}: ReferenceError about another object: {outcome}"
    if isinstance(outcome, BaseException):
        return f"{label}: {type(outcome).__name__}: {outcome}"
    return f"{label}: returned {outcome!r}"


def sweep(bm, handle, gone, judge=refused_as_gone):
    """Makes every call on `handle`, whose object is gone; returns what the
    judge found wrong with the calls' outcomes (an empty list when nothing)."""
    problems = []
    # What Python itself asks of any object works on a gone one too.
    try:
        shown = repr(handle)
        hash(handle), handle == handle, handle != gone
        if judge is refused_as_gone and shown != f"<burstmill.{type(handle).__name__}, gone: its owner destroyed it>":
            problems.append(f"{type(handle).__name__}: shown as {shown}, not as gone")
    except BaseException as error:  # noqa: B902 - the finding
        problems.append(f"{type(handle).__name__}: repr, hash or == raised {type(error).__name__}: {error}")
    for label, method, arguments in calls(bm, handle, gone):
        try:
            outcome = method(*arguments)
        except BaseException as error:  # noqa: B902 - judged below
            outcome = error
        problem = judge(bm, handle, label, outcome)
        if problem:
            problems.append(problem)
    return problems
