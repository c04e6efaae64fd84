"""help() of each published class opens with what it is and what a script does
with it.

The build step (python/docstrings.py) takes a class's text from the comment
that heads it in its header, an error class's from the comment above its row of
the error table, and a list's, map's or pair's from one table; it refuses a
published class without a text, with one that only restates its name, or with
one naming what a script cannot look up. The module's own classes are held to
the same rule here, every class it publishes (tests/python/published_surface.txt
and what the module has beyond it); the fixtures show what the step refuses."""

import inspect
import pathlib
import pydoc
import re
import subprocess
import sys
import textwrap

import pytest

import burstmill

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(pathlib.Path(__file__).parent / "tools"))
sys.path.append(str(SOURCE / "python"))  # the build step's parts (docstrings.py)
from api_headers import read_headers  # noqa: E402
from docstring_classes import class_problems, class_texts  # noqa: E402
from docstring_errors import ErrorClasses  # noqa: E402
from docstring_lists import list_texts, with_list_texts  # noqa: E402
from docstring_names import SURFACE, Surface, foreign_names  # noqa: E402
from docstring_quality import restates_name  # noqa: E402


def _published():
    """Every class the surface lists ([classes] without a method, [containers])
    and every public class of the module besides."""
    names, section = set(), None
    for line in SURFACE.read_text().splitlines():
        line = line.strip()
        if line.startswith("["):
            section = line
        elif line and not line.startswith("#") and (section == "[containers]"
                                                     or (section == "[classes]" and "." not in line)):
            names.add(line)
    names |= {name for name, value in vars(burstmill).items()
              if inspect.isclass(value) and not name.startswith("_") and value.__module__ == burstmill.__name__}
    return sorted(names)


PUBLISHED = _published()


def _known():
    """What a script can look up: the module's names and their attributes, and Python's own."""
    import builtins

    known = set(dir(builtins))
    for name, value in vars(burstmill).items():
        known.update(name.split("_") + [name])
        if inspect.isclass(value):
            known.update(dir(value))
    return known


def test_the_surface_publishes_classes_and_lists():
    assert {"Stream", "ConfigError", "BurstmillAPIException", "StreamList", "StringList", "Int64Pair",
            "SwigPyIterator", "HTTPScheduleRequestPage"} <= set(PUBLISHED)


def test_every_published_class_says_what_it_is():
    """Not SWIG's "Proxy of C++ API::Stream class.", not nothing, not the name again."""
    silent = {}
    for name in PUBLISHED:
        text = inspect.getdoc(getattr(burstmill, name)) or ""
        if not text or text.startswith("Proxy of C++") or restates_name(name, "", text):
            silent[name] = text
    assert not silent


def test_class_help_names_only_what_a_script_can_look_up():
    known = _known()
    foreign = {name: names for name in PUBLISHED
               for names in [foreign_names(inspect.getdoc(getattr(burstmill, name)) or "", known)] if names}
    assert not foreign


def test_no_published_class_s_full_help_shows_a_cpp_type():
    """help() of the class with every method it offers, SWIG's own container
    methods and those of its Python bases included."""
    cpp = re.compile(r"\b(?:std|API|Korbalux)::")
    shown = {}
    for name in PUBLISHED:
        text = pydoc.plain(pydoc.render_doc(getattr(burstmill, name)))
        lines = [line.strip() for line in text.splitlines() if cpp.search(line)]
        if lines:
            shown[name] = lines
    assert shown == {}


def test_a_class_a_script_cannot_start_is_not_described_once_started():
    """Some classes are published without their run control (the MLD schedules
    with their constructor only): their help says what a script does with
    them, not what they would do once started."""
    run_control = ("Prepare", "Start", "ScheduleStart")
    started = re.compile(r"\b(?:once|when|after) (?:it is |they are )?started\b")
    described = [name for name in PUBLISHED
                 if not any(hasattr(getattr(burstmill, name), method) for method in run_control)
                 and started.search(inspect.getdoc(getattr(burstmill, name)) or "")]
    assert described == []


@pytest.mark.parametrize("name, opening", [
    ("Stream", "A transmit stream of a port, as BurstmillPort.TxStreamAdd makes it"),
    ("ConfigError", "A setting or argument refused"),
    ("BurstmillAPIException", "The root of every error the API raises"),
    ("StreamList", "A list of Stream objects, as BurstmillPort.TxStreamGet returns them."),
    ("RoamlingList", "A list of Roamling objects, as Hubstead.DeviceListGet returns them."),
    ("StringList", "A list of str values, as "),
    ("Int64Pair", "A pair of int values, first and second, as LatencyDistribution.RangeGet and "),
])
def test_help_opens_with_the_class_text_then_its_methods(name, opening):
    shown = pydoc.plain(pydoc.render_doc(getattr(burstmill, name)))
    assert opening in shown and shown.index(opening) < shown.index("(self")


def test_a_list_of_api_objects_names_what_takes_one():
    assert "Burstmill.RoamlingsPrepare" in burstmill.RoamlingList.__doc__
    assert "or any sequence of Roamling objects" in burstmill.RoamlingList.__doc__


# ---------------------------------------------------------------------------
# The build step on small headers

# The surface of the fixtures: published classes Client and Session, and the
# method Client.Start.
FIXTURE_SURFACE = Surface("[classes]\nClient\nClient.Start\nSession\n")


def _classes(tmp_path, text, name="Client.h"):
    path = tmp_path / "api" / "fixture" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(textwrap.dedent(text))
    return path, read_headers([path])[0]


@pytest.mark.parametrize("comment, refused", [
    ("", "no comment heads it"),
    ("// The client.\n", "only restates its name"),
    ("// A client that keeps kMaxRequests open.\n", "names kMaxRequests, which scripts cannot look up"),
    ("// A client, as Session::Start makes it.\n", "names Session::Start"),
    # What a script can look up, and the first paragraph only: the rest is the
    # C++ reader's.
    ("// An HTTP client of a session, as Session makes it: Start sends its request.\n"
     "//\n// Owned by a Detail::Owner<Client>; kMaxRequests at most.\n", None),
])
def test_a_published_class_without_a_text_of_its_own_is_refused(tmp_path, comment, refused):
    path, classes = _classes(tmp_path, "#pragma once\n\n" + comment + textwrap.dedent("""
        namespace API {
        class Client {
        public:
            // Sends the request.
            void Start();
        };
        }
        """))
    problems = class_problems(classes, FIXTURE_SURFACE)
    lines = path.read_text().splitlines()
    line = 1 + next(index for index, text in enumerate(lines) if text.startswith("//" if comment else "class"))
    assert [problem.split(": ", 2)[:2] for problem in problems] == ([[f"{path}:{line}", "Client"]] if refused else [])
    assert all(refused in problem for problem in problems)


def test_a_class_takes_the_comment_above_it_else_its_header_s_opening_one(tmp_path):
    _, classes = _classes(tmp_path, """\
        #pragma once

        // A client of a session: Start sends its request.

        #include <string>

        namespace API {
        // A session a client runs over.
        class Session {};
        class Client {};
        class Helper {};
        }
        """)
    texts = class_texts(classes)
    assert texts["Client"].text == "A client of a session: Start sends its request."
    assert texts["Session"].text == "A session a client runs over."
    assert texts["Helper"].text == ""


def test_an_error_class_takes_the_comment_above_its_row(tmp_path):
    path, classes = _classes(tmp_path, """\
        namespace API {
        // The connection to the server was lost; every later call raises it too.
        BURSTMILL_PUBLIC_EXCEPTION(LinkLost, DomainError);
        BURSTMILL_PUBLIC_EXCEPTION(Quiet, DomainError);
        }
        """, "Errors.h")
    errors = ErrorClasses([path])
    texts = class_texts(classes, errors)
    assert texts["LinkLost"].text == "The connection to the server was lost; every later call raises it too."
    assert class_problems(classes, Surface("[classes]\nLinkLost\nQuiet\n"), errors) == [
        f"{path}:4: Quiet: no comment heads it; write what it is and what a script does with it"]


def test_the_build_step_fails_naming_the_class(tmp_path):
    surface = tmp_path / "surface.txt"
    surface.write_text("[classes]\nClient\nClient.Start\n")
    header, _ = _classes(tmp_path, """\
        namespace API {
        class Client {
        public:
            // Sends the request.
            void Start();
        };
        }
        """)
    result = subprocess.run([sys.executable, str(SOURCE / "python" / "docstrings.py"), "--surface", str(surface),
                             str(tmp_path / "out.i"), str(header)], capture_output=True, text=True)
    assert result.returncode != 0
    assert f"{header}:2: Client: no comment heads it" in result.stderr
    assert not (tmp_path / "out.i").exists()


def test_the_api_headers_give_every_published_class_a_text():
    paths = sorted((SOURCE / "api").rglob("*.h")) + [SOURCE / "common" / name for name in (
        "DataSize.h", "Duration.h", "DataRate.h", "InstanceCounter.h")]
    classes, _ = read_headers(paths)
    assert class_problems(classes, Surface(SURFACE.read_text()), ErrorClasses(paths)) == []


# ---------------------------------------------------------------------------
# The lists, maps and pairs: one table, one template

SHADOW = '''\
class Port(object):
    r"""A port."""

    def StreamsGet(self):
        r"""StreamsGet(self) -> list of Stream"""

    def Start(self, streams):
        r"""Start(self, streams: list of Stream)"""

    def NamesGet(self):
        r"""NamesGet(self) -> StringList"""
def StreamsGetAll():
    r"""StreamsGetAll() -> list of Stream"""
class StringList(object):
    r"""Proxy of C++ std::vector< std::string > class."""

    def pop(self):
        r"""pop(self) -> StringList"""
class StreamList(_ObjectList):
    _element = Stream
'''


def test_a_list_says_what_it_holds_and_which_methods_give_and_take_it():
    texts, problems = list_texts(SHADOW)
    assert problems == []
    assert texts["StreamList"].startswith("A list of Stream objects, as Port.StreamsGet returns them.\n\n")
    assert texts["StreamList"].endswith("Port.Start takes one, or any sequence of Stream objects.")
    # Its own methods and the module's functions are not what gives it to a script.
    assert texts["StringList"].startswith("A list of str values, as Port.NamesGet returns them.")
    shown = with_list_texts(SHADOW, texts)
    assert "Proxy of C++" not in shown
    assert 'class StreamList(_ObjectList):\n    r"""A list of Stream objects' in shown


def test_a_container_the_table_lacks_is_refused(tmp_path):
    module = tmp_path / "burstmill.py"
    module.write_text(SHADOW + 'class WeightList(object):\n    r"""Proxy of C++ std::vector< double > class."""\n')
    assert list_texts(module.read_text())[1] == [
        "WeightList: a container of the module that HOLDS (python/docstring_lists.py) lacks; add what it holds"]
    result = subprocess.run([sys.executable, str(SOURCE / "python" / "docstrings.py"), "--signatures", str(module)],
                            capture_output=True, text=True)
    assert result.returncode != 0 and "class WeightList" in result.stderr
    assert not module.exists()  # so that the next build makes it again


def test_a_published_class_swig_left_without_a_text_is_refused(tmp_path):
    module = tmp_path / "burstmill.py"
    module.write_text(SHADOW + 'class Session(object):\n    r"""Proxy of C++ API::Session class."""\n'
                      'class _Hidden(object):\n    r"""Proxy of C++ bmpy::Hidden class."""\n')
    result = subprocess.run([sys.executable, str(SOURCE / "python" / "docstrings.py"), "--signatures", str(module)],
                            capture_output=True, text=True)
    assert result.returncode != 0
    assert f"{module}: class Session: shows no text of its own" in result.stderr
    assert "_Hidden" not in result.stderr
