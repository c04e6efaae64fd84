"""A wrong argument raises Python's own error (TypeError; OverflowError for a
number beyond what the argument holds; ValueError for None where an object is
needed) in Python's words: the method as scripts call it, the argument by its
place and name, what it takes as help() shows it, and what it was given; for a
method of several forms, those forms. No text names a C++ type."""

import inspect
import re
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent / "stale"))
# How to obtain an object of every class, and the fixture of a simulator to make them on.
from stale_objects import ROWS, SCRIPT_OWNED, STANDS_FOR  # noqa: E402
from test_published_surface import SECTIONS  # noqa: E402
from test_stale_handles import world  # noqa: E402,F401

# What a C++ spelling leaves in a text, and the wrappers' own wording.
CPP_WORDS = re.compile(r"std::|::|\bconst\b|&|\*|\blong long\b|\bunsigned\b|\bsize_t\b|\bint\d+_t\b|\bdouble\b|"
                       r"\bPy\w*Object\b|\bswig\b|\bin method\b|Wrong number|C/C\+\+|_wrap_")


def signatures(function):
    """The signature lines help() shows for `function` (a method, a module function or __init__)."""
    name = function.__name__
    lines = (line.strip() for line in (function.__doc__ or "").splitlines())
    return [line for line in lines if line.startswith(name + "(")]


def with_forms(first, function):
    """An error's text: its first line, then the forms of `function` as help() shows them."""
    return first + "; its forms:" + "".join("\n    " + line for line in signatures(function))


# (label, the call, the error's class, its text, or what makes it from the module).
WRONG_ARGUMENTS = [
    ("a text where a number goes",
     lambda world, bm: world.root.ServerAdd("localhost", "9002"), TypeError,
     lambda bm: with_forms("Burstmill.ServerAdd() argument 2 (port) must be int, not str", bm.Burstmill.ServerAdd)),
    ("a number where a text goes",
     lambda world, bm: world.port.Layer2EthIIGet().AddressSet(5), TypeError,
     "EthernetConfiguration.AddressSet() argument 1 (mac) must be str, not int"),
    ("a float where an integer goes", lambda world, bm: bm.DataSize(1.5), TypeError,
     "DataSize() argument 1 (bytes) must be int, not float"),
    ("a number where a switch goes", lambda world, bm: ROWS["VLANTag"].make(world).DropEligibleSet(1), TypeError,
     "VLANTag.DropEligibleSet() argument 1 (enable) must be bool, not int"),
    ("an object of another class", lambda world, bm: world.port.TxStreamRemove(world.server), TypeError,
     "BurstmillPort.TxStreamRemove() argument 1 (stream) must be Stream, not BurstmillServer"),
    ("None where an object goes", lambda world, bm: world.port.TxStreamRemove(None), ValueError,
     "BurstmillPort.TxStreamRemove() argument 1 (stream) must be Stream, not None"),
    ("an object that is no list of objects", lambda world, bm: world.root.ResultsRefresh(world.stream), TypeError,
     "Burstmill.ResultsRefresh() argument 1 (results) must be list of AbstractRefreshableResult, not Stream"),
    ("a text where an enumeration goes",
     lambda world, bm: world.port.ProtocolHttpClientAdd().RequestStartTypeSet("Direct"), TypeError,
     "HTTPClient.RequestStartTypeSet() argument 1 (type) must be HTTPClient_RequestStartType, not str"),
    ("a value of another enumeration",
     lambda world, bm: world.port.ProtocolHttpClientAdd().TcpCongestionAvoidanceAlgorithmSet(bm.LinkStatus_Online),
     TypeError, "HTTPClient.TcpCongestionAvoidanceAlgorithmSet() argument 1 (algorithm) must be "
                "TCPCongestionAvoidanceAlgorithm, not LinkStatus_Online, a value of LinkStatus"),
    ("a call on an object of another class",
     lambda world, bm: bm.Burstmill.ServerRemove(world.server, world.server), TypeError,
     "Burstmill.ServerRemove() argument self must be Burstmill, not BurstmillServer"),
    # Numbers beyond what the argument holds: the form is the right one, so no
    # forms are listed.
    ("a number beyond 32 bits", lambda world, bm: world.root.ServerAdd("localhost", 2 ** 31), OverflowError,
     "Burstmill.ServerAdd() argument 2 (port) must be an int in -2147483648..2147483647, not 2147483648"),
    ("a number beyond 64 bits", lambda world, bm: world.root.ServerAdd("localhost", 9002, -2 ** 63 - 1),
     OverflowError, "Burstmill.ServerAdd() argument 3 (timeout) must be an int in "
                    "-9223372036854775808..9223372036854775807, not -9223372036854775809"),
    ("a negative number where an unsigned one goes", lambda world, bm: bm.UnsignedIntegerList().append(-1),
     OverflowError, "UnsignedIntegerList.append() argument 1 (x) must be an int in 0..4294967295, not -1"),
    ("a number beyond a byte", lambda world, bm: bm.Buffer().push_back(256), OverflowError,
     "Buffer.push_back() argument 1 (x) must be an int in 0..255, not 256"),
    # Methods of several forms.
    ("too many arguments for any form", lambda world, bm: world.root.ServerAdd("localhost", 9002, 1, 2), TypeError,
     lambda bm: with_forms("Burstmill.ServerAdd() has no form taking (str, int, int, int)", bm.Burstmill.ServerAdd)),
    ("no argument where every form takes one", lambda world, bm: world.server.PortCreate(), TypeError,
     lambda bm: with_forms("BurstmillServer.PortCreate() has no form taking no arguments",
                           bm.BurstmillServer.PortCreate)),
    ("an argument no form of its count takes", lambda world, bm: world.server.PortCreate(7), TypeError,
     lambda bm: with_forms("BurstmillServer.PortCreate() argument 1 must be BurstmillInterface or str, not int",
                           bm.BurstmillServer.PortCreate)),
    ("a wrong argument of a constructor", lambda world, bm: bm.ConfigError(7), TypeError,
     lambda bm: with_forms("ConfigError() argument 1 (info) must be str, not int", bm.ConfigError.__init__)),
    # Module functions, static methods, attributes and the lists' own methods.
    ("a text where a module function takes an enumeration", lambda world, bm: bm.ConvertLinkStatusToString("up"),
     TypeError, "ConvertLinkStatusToString() argument 1 (status) must be LinkStatus, not str"),
    ("a text where a static method takes a number",
     lambda world, bm: bm.TimeConvertor.MillisecondsIntToNanoseconds("5"), TypeError,
     "TimeConvertor.MillisecondsIntToNanoseconds() argument 1 (milliseconds) must be int, not str"),
    ("a text set as a pair's member", lambda world, bm: setattr(bm.Int64Pair(), "first", "5"), TypeError,
     "Int64Pair.first must be int, not str"),
    ("a number where a map's lookup takes a key", lambda world, bm: bm.Stats().find(5), TypeError,
     "Stats.find() argument 1 (key) must be str, not int"),
    ("a number where a list takes its iterator", lambda world, bm: bm.StringList(["a"]).insert(5, "b"), TypeError,
     lambda bm: with_forms("StringList.insert() argument 1 (position) must be SwigPyIterator, not int",
                           bm.StringList.insert)),
]


@pytest.mark.parametrize("call, error, text", [row[1:] for row in WRONG_ARGUMENTS],
                         ids=[row[0] for row in WRONG_ARGUMENTS])
def test_a_wrong_argument_is_named_in_python_terms(bm, world, call, error, text):
    with pytest.raises(error) as caught:
        call(world, bm)
    assert type(caught.value) is error
    assert str(caught.value) == (text if isinstance(text, str) else text(bm))
    assert not CPP_WORDS.search(str(caught.value))


# ---------------------------------------------------------------------------
# The whole module: every published method, each argument in turn of a type no
# method takes.

class Impossible:
    """A value of a type no method takes."""


class Objects:
    """An object of each class, made on first use: API objects from the
    stale-handle rows, values and containers as scripts build them."""

    def __init__(self, bm, world):
        self.bm, self.world, self.made = bm, world, {}

    def of(self, name):
        if name not in self.made:
            self.made[name] = self._make(name)
        return self.made[name]

    def _make(self, name):
        bm = self.bm
        cls = getattr(bm, name)
        for rows in (ROWS, SCRIPT_OWNED):
            if name in rows:
                return rows[name].make(self.world)
        if name in STANDS_FOR:
            return self.of(STANDS_FOR[name])
        if issubclass(cls, BaseException):
            return cls("made by the test")
        values = {"DataSize": lambda: bm.DataSize(1), "Duration": lambda: bm.Duration(1),
                  "DataRate": lambda: bm.DataRate(bm.DataSize(1), bm.Duration(1)),
                  "LeakChecker": lambda: bm.LeakChecker.Instance(),
                  "SwigPyIterator": lambda: bm.StringList(["a"]).iterator()}
        return values[name]() if name in values else cls()

    def argument(self, type_name):
        """A value of the Python type `type_name` the wrappers take, or None
        when there is none to make."""
        plain = {"str": "", "int": 0, "bool": False, "float": 0.0, "bytes": b"", "slice": slice(0, 0)}
        if type_name in plain:
            return plain[type_name]
        if type_name.startswith("list of "):
            return []
        shown = getattr(self.bm, type_name, None)
        if isinstance(shown, type) and issubclass(shown, int):
            return 0  # an enumeration
        if isinstance(shown, type):
            try:
                return self.of(type_name)
            except Exception:  # noqa: B902 - no object of that class to pass
                return None
        return None


def _parameters(line):
    """[(name, type, has a default)] of a signature line, `self` left out."""
    inside = line[line.index("(") + 1:line.rindex(")")]
    found = []
    for part in re.split(r", (?=\w+(?::|$))", inside) if inside else []:
        if part == "self":
            continue
        declared, _, default = part.partition(" = ")
        name, _, type_name = declared.partition(": ")
        found.append((name, type_name, bool(default)))
    return found


def _takes_arguments(documented):
    return any(_parameters(line) for line in signatures(documented))


def _calls(objects, label, function, shown, documented=None):
    """(label, the call's label, function, arguments, what the text must name)
    of each call that gives one argument of `function` an Impossible value, the
    others plain values of their types (those after it only as far as the form
    needs them). `documented` holds the forms where `function` does not (a
    class: its __init__)."""
    for line in signatures(documented or function):
        parameters = _parameters(line)
        for position, (name, type_name, _) in enumerate(parameters):
            if type_name == "object":
                continue  # takes any value
            before = [objects.argument(type_name) for _, type_name, _ in parameters[:position]]
            if any(value is None for value in before):
                continue
            after = [None for _, _, defaulted in parameters[position + 1:] if not defaulted]
            yield label, f"{label} ({line}, {name})", function, before + [Impossible()] + after, shown


def _published(bm):
    """(label, what it is called on or as, its name, the function holding its
    forms) of every published method, constructor and module function that
    takes an argument: the published classes' methods, every method of the
    containers, the module functions."""
    for name in SECTIONS["classes"]:
        if "." in name:
            owner, method = name.split(".")
            cls = getattr(bm, owner)
            static = isinstance(inspect.getattr_static(cls, method), staticmethod)
            yield f"{owner}.{method}", None if static else owner, method, getattr(cls, method)
    for owner in SECTIONS["containers"]:
        cls = getattr(bm, owner)
        for method in sorted(vars(cls)):
            if method == "__init__":
                yield f"{owner}()", None, owner, cls.__init__
            elif callable(getattr(cls, method)) and not method.startswith("__swig") and \
                    (not method.startswith("_") or method.startswith("__")):
                yield f"{owner}.{method}", owner, method, getattr(cls, method)
    for function in SECTIONS["functions"]:
        yield function, None, function, getattr(bm, function)


def test_no_argument_error_of_the_module_names_a_cpp_type(bm, world):
    objects = Objects(bm, world)
    problems, swept, taking = [], set(), []
    for label, owner, name, documented in _published(bm):
        if not _takes_arguments(documented):
            continue
        taking.append(label)
        if label.endswith("()"):
            function = getattr(bm, name)
        elif owner is None:
            function = documented
        else:
            function = getattr(objects.of(owner), name)
        for method, call, function, arguments, shown in _calls(objects, label, function, name + "()", documented):
            swept.add(method)
            try:
                function(*arguments)
                continue
            except Exception as raised:  # noqa: B902 - judged below
                error = raised
            text = f"{type(error).__name__}: {error}"
            if CPP_WORDS.search(text):
                problems.append(f"{call}: {text}")
            elif isinstance(error, (TypeError, ValueError, OverflowError)) and \
                    (shown not in text or "Impossible" not in text):
                problems.append(f"{call}: does not name the method and what it was given: {text}")
    assert problems == []
    # Each was called with an Impossible argument at least once.
    assert [label for label in taking if label not in swept] == []
