"""help() says what each published method does: every public method of every
class the module publishes has a docstring beyond its signature lines (which
SWIG writes from the declaration), taken from the API headers' comments
(python/docstrings.py). The classes are found in the module itself, so that a
family published later is covered without a list to extend.

The module's lists, maps and their iterators are exempt: SWIG generates their
methods from the standard containers, and they behave as Python's own."""

import inspect
import pathlib
import re

import pytest

import burstmill

# SWIG's container types and SWIG's own iterator, named by the module.
CONTAINERS = {"IntegerList", "UnsignedIntegerList", "Int64List", "StringList", "Buffer", "BufferList",
              "Stats", "StatsList", "StatsByTime", "Int64StringMap", "Int64Pair", "SwigPyIterator"}


def published_classes():
    found = []
    for name, value in vars(burstmill).items():
        if not inspect.isclass(value) or name.startswith("_") or value.__module__ != burstmill.__name__:
            continue
        if name in CONTAINERS or issubclass(value, list):  # the named lists of API objects are Python lists
            continue
        found.append(value)
    return found


def public_methods(cls):
    return [(name, value) for name, value in vars(cls).items()
            if not name.startswith("_") and inspect.isfunction(value)]


def description(method, name):
    """The docstring without the signature lines SWIG writes: `Name(...)` or `Name(...) -> type`."""
    lines = (method.__doc__ or "").strip().splitlines()
    return "\n".join(line for line in lines if not re.match(rf"\s*{re.escape(name)}\(.*\)(\s*->.*)?\s*$", line)).strip()


CLASSES = published_classes()
METHODS = [(cls.__name__, name, method) for cls in CLASSES for name, method in public_methods(cls)]


def test_the_module_publishes_classes_with_methods():
    assert len(CLASSES) > 50 and len(METHODS) > 500


def test_every_published_method_says_what_it_does():
    missing = [f"{cls}.{name}" for cls, name, method in METHODS if not description(method, name)]
    assert not missing, f"{len(missing)} of {len(METHODS)} methods have no description: {missing}"


def test_methods_of_api_objects_say_what_they_raise():
    api = [(cls, name, method) for cls, name, method in METHODS
           if issubclass(getattr(burstmill, cls), burstmill.AbstractObject)]
    silent = [f"{cls}.{name}" for cls, name, method in api if "Raises ReferenceError" not in description(method, name)]
    assert not silent


@pytest.mark.parametrize("cls, name, unit", [
    ("Stream", "InterFrameGapSet", "nanoseconds"),
    ("BurstmillServer", "TimestampGet", "nanoseconds"),
    ("BurstmillInterface", "SpeedGet", "bits per second"),
    ("LatencyBasicResultData", "LatencyAverageGet", "nanoseconds"),
    ("BurstmillPort", "MDLSet", "bytes"),
])
def test_units_are_stated(cls, name, unit):
    assert unit in description(getattr(getattr(burstmill, cls), name), name).lower()


def test_interface_files_leave_docstrings_to_the_headers():
    """A docstring written in an interface file replaces the one the header's
    comment gives, and with it the line saying what the method raises."""
    python_dir = pathlib.Path(__file__).resolve().parents[2] / "python"
    written = [str(path.relative_to(python_dir)) for path in python_dir.rglob("*.i")
               if '%feature("docstring")' in path.read_text()]
    assert not written
