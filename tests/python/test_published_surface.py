"""Every name the module promises scripts (published_surface.txt) is there, and
every class the module publishes is among them.

test_surface.py derives the surface from the API headers, so a method missing
from both a header and its interface file passes there; this list is written
down apart from the code and catches that. A class the module gained without a
line here would never be looked up by the checks of what is listed: the list
must name every class, so that it stays the whole contract."""

import inspect
import re
from pathlib import Path

import pytest

import burstmill

LIST = Path(__file__).with_name("published_surface.txt")


def _read_sections():
    sections, current = {}, None
    for line in LIST.read_text().splitlines():
        line = line.strip()
        if not line or line.startswith("#"):
            continue
        heading = re.fullmatch(r"\[(\w+)\]", line)
        if heading:
            current = sections.setdefault(heading.group(1), [])
        else:
            current.append(line)
    return sections


SECTIONS = _read_sections()


def test_the_list_has_its_sections_and_no_name_twice():
    assert sorted(SECTIONS) == ["classes", "constants", "containers", "cvar", "functions"]
    names = [name for section in SECTIONS.values() for name in section]
    assert sorted({name for name in names if names.count(name) > 1}) == []
    # A method's class has its own line, so that a class counts once.
    classes = {name for name in SECTIONS["classes"] if "." not in name}
    assert sorted({name.split(".")[0] for name in SECTIONS["classes"]} - classes) == []


def _missing_classes():
    return [name for name in SECTIONS["classes"] if "." not in name
            and not isinstance(getattr(burstmill, name, None), type)]


def _missing_methods():
    missing = []
    for name in SECTIONS["classes"]:
        if "." in name:
            owner, method = name.split(".")
            if not callable(getattr(getattr(burstmill, owner, None), method, None)):
                missing.append(name)
    return missing


def test_every_class_is_published():
    assert _missing_classes() == []


def test_every_class_the_module_publishes_is_listed():
    """Its lists, its error and warning classes and a list type's other name included."""
    listed = {name for name in SECTIONS["classes"] if "." not in name} | set(SECTIONS["containers"])
    published = {name for name, value in vars(burstmill).items() if inspect.isclass(value) and not name.startswith("_")}
    assert sorted(published - listed) == []


def test_every_method_is_callable_on_its_class():
    assert _missing_methods() == []


def test_every_container_is_a_class():
    assert [name for name in SECTIONS["containers"] if not isinstance(getattr(burstmill, name, None), type)] == []


def test_every_module_function_is_callable():
    assert [name for name in SECTIONS["functions"] if not callable(getattr(burstmill, name, None))] == []


def test_every_constant_is_an_integer():
    assert [name for name in SECTIONS["constants"] if not isinstance(getattr(burstmill, name, None), int)] == []


def test_every_cvar_variable_is_an_integer():
    assert [name for name in SECTIONS["cvar"] if not isinstance(getattr(burstmill.cvar, name, None), int)] == []


# Arguments a script may leave out, with the defaults the wrapper's help shows.
@pytest.mark.parametrize(
    "method, defaults",
    [
        ("Burstmill.ServerAdd", ["port: int = 9002", "timeout: int = 10000000000"]),
        ("Burstmill.HubsteadAdd", ["port: int = 9101", "timeout: int = 10000000000"]),
        ("AbstractObject.DescriptionGet", ["format: DescriptionFormat = DescriptionFormat_PlainText"]),
        ("HTTPClient.CaptureEnable", ["enabled: bool = True"]),
        ("HTTPClient.LatencyEnable", ["enabled: bool = True"]),
        ("HTTPClientMobile.LatencyEnable", ["enabled: bool = True"]),
    ],
)
def test_default_argument(method, defaults):
    owner, name = method.split(".")
    signature = getattr(getattr(burstmill, owner), name).__doc__.strip().splitlines()[0]
    assert [default for default in defaults if default not in signature] == []
