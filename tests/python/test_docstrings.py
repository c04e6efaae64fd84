"""help() says what each published method does, in Python's terms.

Every public method of every class the module publishes has a docstring beyond
its signature lines, taken from the API headers' comments by
python/docstrings.py: a description that says more than the method's name,
what it raises, and signatures in Python types. The classes are found in the
module itself, so that a family published later is covered without a list to
extend. The module's lists, maps and their iterators are exempt: SWIG generates
their methods from the standard containers, and they behave as Python's own.

The build step that writes the docstrings refuses a header where a comment
would document a declaration it was not written for, or would show a published
method naming what a script cannot look up (an internal class or constant, a
C++ spelling, an argument the method lacks) or claiming it never raises; the
fixtures below show what it refuses and what it lets through, and the module's
own docstrings are held to the same rule against the names the module has."""

import builtins
import inspect
import pathlib
import re
import subprocess
import sys
import textwrap

import pytest

import burstmill

SOURCE = pathlib.Path(__file__).resolve().parents[2]
sys.path.insert(0, str(pathlib.Path(__file__).parent / "tools"))
sys.path.append(str(SOURCE / "python"))  # the build step's parts (docstrings.py)
import docstring_quality  # noqa: E402
from api_headers import read_headers  # noqa: E402
from docstring_errors import ErrorClasses, python_errors  # noqa: E402
from docstring_methods import check, method_docs, raises_line, sends_request  # noqa: E402
from docstring_names import SURFACE, Surface, foreign_names, name_problems  # noqa: E402
from docstring_swig import python_signature  # noqa: E402

# SWIG's container types and SWIG's own iterator, named by the module.
CONTAINERS = {"IntegerList", "UnsignedIntegerList", "Int64List", "StringList", "Buffer", "BufferList",
              "Stats", "StatsList", "StatsByTime", "Int64StringMap", "Int64Pair", "SwigPyIterator"}
# The classes a script constructs itself (the others come from the API).
CONSTRUCTIBLE = ["DataSize", "Duration", "DataRate", "MLDv1StartListening", "MLDv1StopListening",
                 "MLDv2IPMulticastListen", "CapturedFrame"]
SENDS = "the server's errors"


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
    return docstring_quality.description(method.__doc__, name)


def signatures(method, name):
    return [line.strip() for line in (method.__doc__ or "").splitlines()
            if re.match(rf"\s*{re.escape(name)}\(.*\)(\s*->.*)?\s*$", line)]


CLASSES = published_classes()
METHODS = [(cls.__name__, name, method) for cls in CLASSES for name, method in public_methods(cls)]


def test_the_module_publishes_classes_with_methods():
    assert len(CLASSES) > 50 and len(METHODS) > 500


def test_every_published_method_says_what_it_does():
    missing = [f"{cls}.{name}" for cls, name, method in METHODS if not description(method, name)]
    assert not missing, f"{len(missing)} of {len(METHODS)} methods have no description: {missing}"


def test_no_description_only_restates_its_name():
    """"Returns the rx version 2 reports." tells a script nothing its name did
    not; tests/python/tools/docstring_quality.py prints the share per family."""
    family_of = docstring_quality.families(SOURCE)
    restating = [f"{cls}.{name}: {text!r}"
                 for _, cls, name, text in docstring_quality.restating(burstmill, family_of)]
    assert not restating


@pytest.mark.parametrize("name, text, restates", [
    ("RxVersion2ListenerReportsGet", "Returns the rx version 2 listener reports.", True),
    ("RxVersion2ListenerReportsGet", "Returns the rx version 2 listener report.", True),
    ("TxStreamGet", "Returns the tx streams of this object.", True),
    ("RxVersion2ListenerReportsGet", "The MLDv2 listener reports received, as of the last refresh.", False),
    ("MDLSet", "Bytes.", False),
    ("StatusGet", "", True),
])
def test_a_description_restates_its_name_when_it_adds_no_word(name, text, restates):
    assert docstring_quality.restates_name("MLDProtocolInfo", name, text) is restates


def test_methods_of_api_objects_say_what_they_raise():
    api = [(cls, name, method) for cls, name, method in METHODS
           if issubclass(getattr(burstmill, cls), burstmill.AbstractObject)]
    silent = [f"{cls}.{name}" for cls, name, method in api
              if not re.search(r"(^|\n)(Also raises|Raises) ReferenceError", description_with_raises(method))]
    assert not silent


def description_with_raises(method):
    return "\n".join(line.strip() for line in (method.__doc__ or "").splitlines())


def test_a_method_says_once_what_it_raises():
    """The generic line does not repeat a "Raises" the comment already has: it
    says "Also raises" after one."""
    doubled = [f"{cls}.{name}" for cls, name, method in METHODS
               if len(re.findall(r"(?m)^\s*Raises\b", method.__doc__ or "")) > 1]
    assert not doubled
    assert "Also raises ReferenceError" in burstmill.HTTPClient.RequestUriSet.__doc__


def test_signatures_show_python_types():
    cpp = re.compile(r"std::|API::|\bconst\b|[&*]|\blong long\b|\bunsigned\b|\bsize_t\b|\bPyObject\b")
    spelled = [f"{cls}.{name}: {line}" for cls, name, method in METHODS for line in signatures(method, name)
               if cpp.search(line)]
    assert not spelled


@pytest.mark.parametrize("cls, name, signature", [
    ("Hubstead", "DeviceListGet", "DeviceListGet(self) -> list of Roamling"),
    ("Burstmill", "ServerAdd",
     "ServerAdd(self, host: str, port: int = 9002, timeout: int = 10000000000) -> BurstmillServer"),
    ("Burstmill", "RoamlingsPrepare", "RoamlingsPrepare(self, roamlings: list of Roamling)"),
    ("AbstractObject", "DescriptionGet",
     "DescriptionGet(self, format: DescriptionFormat = DescriptionFormat_PlainText) -> str"),
    ("HTTPClient", "RequestStartTypeGet", "RequestStartTypeGet(self) -> HTTPClient_RequestStartType"),
    ("CapturedFrame", "BufferGet", "BufferGet(self) -> bytes"),
    ("CapturedFrame", "__init__", "__init__(self, parent: AbstractObject, timestampNs: int, bytes: bytes)"),
    ("BurstmillAPIException", "__init__", "__init__(self)"),
])
def test_signature_names_the_python_type(cls, name, signature):
    assert signature in signatures(getattr(getattr(burstmill, cls), name), name)


@pytest.mark.parametrize("name", CONSTRUCTIBLE)
def test_classes_scripts_construct_say_what_the_constructor_makes(name):
    constructor = getattr(burstmill, name).__init__
    assert signatures(constructor, "__init__") and description(constructor, "__init__")


SETTER = re.compile(r"^(?:\w+Set|Set\w+|\w+Enable)$")
# What a setter may do with its value: send it, keep it, make, replace or
# restore something with it, or send nothing.
SETTER_ACTS = re.compile(r"\b(?:[Ss]etter|[Ss]ends?|[Ss]ent|[Kk]eeps?|[Kk]ept|[Ss]tored?|[Ss]ets|[Mm]akes|[Hh]as the|"
                         r"[Ll]ets|[Aa]ppl(?:ies|ied)|[Rr]estores|[Ff]ixes|[Tt]akes|[Cc]reates|[Rr]eplaces|"
                         r"[Ff]orwards)\b")


def test_every_setter_says_what_it_does_with_the_value():
    """A setter showing only what the value is and how its getter reads it
    ("asked of the server once while unknown", "the getter sends nothing")
    leaves a script guessing whether the value went anywhere."""
    silent = [f"{cls}.{name}" for cls, name, method in METHODS if SETTER.match(name)
              if not SETTER_ACTS.search(re.sub(r"\b[Tt]he getter[^.;]*", "", description(method, name)))]
    assert not silent


def test_run_control_says_what_it_waits_for():
    run_control = re.compile(r"^(?:Prepare|Start|Stop|RequestStart|RequestStop|EchoLoopStart|EchoLoopStop|"
                             r"PortsStart|PortsStop|PortsStartAll|PortsStopAll|DevicesStart|DevicesStartAll|"
                             r"RoamlingsPrepare|RoamlingsStart)$")
    vague = [f"{cls}.{name}" for cls, name, method in METHODS
             if run_control.match(name) and "wait" not in description(method, name).lower()]
    assert not vague


@pytest.mark.parametrize("cls, name, unit", [
    ("Stream", "InterFrameGapSet", "nanoseconds"),
    ("BurstmillServer", "TimestampGet", "nanoseconds"),
    ("BurstmillInterface", "SpeedGet", "bits per second"),
    ("LatencyBasicResultData", "LatencyAverageGet", "nanoseconds"),
    ("BurstmillPort", "MDLSet", "bytes"),
    ("HTTPResultSnapshot", "RxTimestampLastGet", "nanoseconds"),
])
def test_units_are_stated(cls, name, unit):
    assert unit in description(getattr(getattr(burstmill, cls), name), name).lower()


# Texts that once belonged to another method (a neighbour's comment, a setter's
# on its getter, another family's on a shared name) or claimed the wrong unit.
@pytest.mark.parametrize("cls, name, absent", [
    ("HTTPClient", "RequestPageSet", "Bytes per second"),
    ("HTTPClient", "RequestStartTypeGet", "destroys the client's schedules"),
    ("HTTPResultHistory", "CumulativeLengthGet", "newest"),
    ("HTTPResultHistory", "IntervalLengthGet", "newest"),
    ("HTTPResultSnapshot", "RxTimestampLastGet", "SYN"),
    ("Hubstead", "DeviceListLengthGet", "bytes"),
    ("DeviceInfo", "OsVersionGet", "InvalidEnumException"),
])
def test_a_method_shows_no_text_of_another(cls, name, absent):
    assert absent not in getattr(getattr(burstmill, cls), name).__doc__


def _module_names():
    """What a script can look up: the module's names (an enumeration constant
    also by its value's name, `SYN_RECEIVED`, and its enumeration's), every
    published class's attributes, Python's own names, and the library's error
    classes, which help() shows with the class a script catches."""
    known = set(dir(builtins)) | set(ERRORS.bases)
    for name, value in vars(burstmill).items():
        words = name.split("_")
        known.update("_".join(words[start:]) for start in range(len(words)))
        known.update("_".join(words[:end]) for end in range(1, len(words)))
        if inspect.isclass(value):
            known.update(dir(value))
    return known


def _parameters(method, name):
    return {parameter for line in signatures(method, name) for parameter in re.findall(r"(\w+)\s*:", line)}


def test_help_names_only_what_a_script_can_look_up():
    """No internal class, constant or C++ spelling, and no argument the Python
    method lacks (a C++ default argument the module leaves out)."""
    known = _module_names()
    calls = METHODS + [(name, "__init__", getattr(burstmill, name).__init__) for name in CONSTRUCTIBLE]
    foreign = [f"{cls}.{name}: {names}" for cls, name, method in calls
               for names in [foreign_names(_text_without_signatures(method, name),
                                                      known | _parameters(method, name))] if names]
    assert not foreign


def _text_without_signatures(method, name):
    shown = set(signatures(method, name))
    return "\n".join(line for line in (method.__doc__ or "").splitlines() if line.strip() not in shown)


def test_no_method_says_it_never_raises_beside_what_it_raises():
    claims = [f"{cls}.{name}" for cls, name, method in METHODS
              if re.search(r"never raises|raises nothing", method.__doc__ or "", re.I)]
    assert not claims
    assert burstmill.TelnetClient.Close.__doc__.strip().endswith("Raises ReferenceError once the object is destroyed.")


def test_errors_are_named_as_scripts_catch_them():
    """Header comments name the library's C++ classes; help() names the Python
    exceptions a script catches."""
    cpp = re.compile(r"RuntimeError|std::\w+|PrivateExceptions::|Korbalux::|InvalidEnumException|\bthrows?\b")
    named = [f"{cls}.{name}: {cpp.search(method.__doc__).group()}" for cls, name, method in METHODS
             if cpp.search(method.__doc__ or "")]
    assert not named


def test_hubstead_objects_name_the_hubstead_connection_error():
    assert "HubsteadUnreachable" in burstmill.Roamling.Start.__doc__
    assert "BurstmillServerUnreachable" not in burstmill.Roamling.Start.__doc__
    assert "BurstmillServerUnreachable" in burstmill.Stream.Start.__doc__


def test_interface_files_leave_docstrings_to_the_headers():
    """A docstring written in an interface file replaces the one the header's
    comment gives, and with it the line saying what the method raises."""
    python_dir = SOURCE / "python"
    written = [str(path.relative_to(python_dir)) for path in python_dir.rglob("*.i")
               if '%feature("docstring")' in path.read_text()]
    assert not written


# ---------------------------------------------------------------------------
# What help() says a method sends, against what it sends


def _calls_without_arguments(obj):
    """(qualified name, bound method, whether its help says it may send) of the
    public methods of `obj` that take no argument: those whose help says they
    send nothing, and the getters whose help says they may."""
    found = []
    for name, function in inspect.getmembers(type(obj), inspect.isfunction):
        if name.startswith("_"):
            continue
        sends = SENDS in (function.__doc__ or "")
        if sends and not re.match(r"^(?:\w+Get|(?:Is|Has)[A-Z]\w*)$", name):
            continue  # Start, Destroy, Refresh, ...: not called blind
        if any(re.fullmatch(rf"{name}\(self\)( -> .*)?", line) for line in signatures(function, name)):
            found.append((f"{type(obj).__name__}.{name}", getattr(obj, name), sends))
    return found


# A getter that asks the server only the first time, or only while it does not
# know the value, may send nothing on a given call; its help says when it asks.
CONDITIONAL = re.compile(r"first call|while unknown|on its first")


def test_help_says_whether_a_method_sends_and_it_does(bm, sim, tmp_path):
    """A method whose help says it sends nothing sends nothing; a getter whose
    help names the server's errors asks the server, unless its help says when
    it does not."""
    root = bm.BM()
    connection = root.ServerAdd(sim.host, sim.port)
    try:
        port = connection.PortCreate(connection.InterfaceNamesGet()[0])
        port.Layer2EthIISet()
        port.Layer3IPv4Set()
        stream = port.TxStreamAdd()
        frame = stream.FrameAdd()
        client = port.ProtocolHttpClientAdd()
        capture = port.RxCaptureBasicAdd()
        trigger = port.RxTriggerBasicAdd()
        latency = port.RxLatencyBasicAdd()
        objects = [connection, connection.ServiceInfoGet(), port, port.Layer2EthIIGet(), port.Layer3IPv4Get(),
                   stream, frame, frame.FrameTagTimeGet(), stream.ResultGet(), stream.ResultHistoryGet(),
                   client, capture, capture.ResultGet(), trigger, trigger.ResultGet(), latency,
                   latency.ResultGet(), bm.CapturedFrame(port, 5, b"\x01\x02")]
        objects += [interface for interface in connection.PhysicalInterfacesGet()]
        calls = [call for obj in objects for call in _calls_without_arguments(obj)]
        own = sim.ctl.connection_id()
        wrong = []
        for name, call, sends in calls:
            before = len([entry for entry in sim.ctl.journal() if entry.connection != own])
            try:
                call()
            except bm.BurstmillAPIException:
                pass  # a counter the last refresh lacked, say: still nothing sent
            after = [entry.command for entry in sim.ctl.journal() if entry.connection != own][before:]
            if after and not sends:
                wrong.append(f"{name} sent {after}")
            if sends and not after and not CONDITIONAL.search(call.__doc__):
                wrong.append(f"{name} sent nothing, yet names the server's errors")
        shown = {name for name, _, _ in calls}
        assert {"Stream.NumberOfFramesGet", "StreamResultSnapshot.PacketCountGet", "CapturedFrame.BufferGet",
                "BurstmillPort.Layer3IPv4Get", "Stream.StatusGet"} <= shown
        assert not wrong
    finally:
        root.ServerRemove(connection)


# ---------------------------------------------------------------------------
# The build step on small headers


def _header(tmp_path, text, name="Fixture.h"):
    path = tmp_path / "api" / "fixture" / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(textwrap.dedent(text))
    return path


def _problems(tmp_path, text):
    classes, _ = read_headers([_header(tmp_path, text)])
    return check(classes)


@pytest.mark.parametrize("body, refused", [
    # A getter without a comment of its own under its setter's, which says
    # what the setter does.
    ("""
     // Nothing when unchanged; Direct destroys the client's schedules, then
     // sends the start type.
     void StartTypeSet(int type);
     int StartTypeGet() const;
     """, "StartTypeGet"),
    # A declaration added under its neighbour's run.
    ("""
     // Bytes per second; 0: no limit.
     void RateLimitSet(long long bytesPerSecond);
     long long RateLimitGet() const;
     void PageSet(const std::string& page);
     """, "PageSet"),
    # A run of getters under a comment meant for the first alone.
    ("""
     // The newest cumulative sample.
     Data* CumulativeLatestGet() const;
     std::size_t CumulativeLengthGet() const;
     """, "CumulativeLengthGet"),
    # The same through inline and multi-line bodies.
    ("""
     // The newest cumulative sample.
     Data* CumulativeLatestGet() const { return fLatest; }
     std::size_t CumulativeLengthGet() const
     {
         return fLength;
     }
     """, "CumulativeLengthGet"),
    # A blocking form that shares a comment naming only its asynchronous twin.
    ("""
     // Sends the request without waiting.
     void PrepareAsync();
     void Prepare();
     """, "Prepare"),
    # One comment over an overload set.
    ("""
     // Creates a port on the interface named or given.
     Port* PortCreate(Interface& interface);
     Port* PortCreate(const std::string& name);
     """, None),
    # A setting's getter and setter under a comment on the value.
    ("""
     // The TCP port it listens on, 1 and up; sent as set, asked every time.
     void PortSet(int port);
     int PortGet() const;
     """, None),
    # A run whose comment names what sets each apart.
    ("""
     // ns time stamps of the first and last packet sent and received.
     long long TxTimestampFirstGet() const { return At(1); }
     long long TxTimestampLastGet() const { return At(2); }
     long long RxTimestampFirstGet() const { return At(3); }
     long long RxTimestampLastGet() const { return At(4); }
     """, None),
    # A blank line ends the run: the later declaration has no comment, rather
    # than its neighbour's.
    ("""
     // Bytes per second; 0: no limit.
     void RateLimitSet(long long bytesPerSecond);

     void PageSet(const std::string& page);
     """, None),
])
def test_a_comment_carried_over_to_another_declaration_is_refused(tmp_path, body, refused):
    text = "namespace API {\nclass Client {\npublic:\n" + textwrap.indent(textwrap.dedent(body), "    ") + "};\n}\n"
    problems = _problems(tmp_path, text)
    assert [problem.split(": ")[1] for problem in problems] == ([f"Client::{refused}"] if refused else [])


def test_the_build_step_fails_naming_file_line_and_method(tmp_path):
    header = _header(tmp_path, """\
        namespace API {
        class Client {
        public:
            // Bytes per second; 0: no limit.
            void RateLimitSet(long long bytesPerSecond);
            void PageSet(const std::string& page);
        };
        }
        """)
    result = subprocess.run([sys.executable, str(SOURCE / "python" / "docstrings.py"), str(tmp_path / "out.i"),
                             str(header)], capture_output=True, text=True)
    assert result.returncode != 0
    assert f"{header}:6: Client::PageSet: the comment over RateLimitSet (line 5)" in result.stderr
    assert not (tmp_path / "out.i").exists()


def test_the_api_headers_pass_the_build_step():
    paths = sorted((SOURCE / "api").rglob("*.h")) + [SOURCE / "common" / name for name in (
        "DataSize.h", "Duration.h", "DataRate.h", "InstanceCounter.h")]
    classes, _ = read_headers(paths)
    assert check(classes) == []
    assert name_problems(classes, Surface(SURFACE.read_text()),
                                    ErrorClasses(paths)) == []


# The surface of the fixtures below: a class `Client` whose Stop is published,
# a class Session, and an enumeration constant.
FIXTURE_SURFACE = Surface("""
[classes]
Client
Client.Stop
Session
[constants]
TCPConnectionState_SYN_RECEIVED
""")


@pytest.mark.parametrize("comment, refused", [
    # The library's inside: a trait, a constant, a parameter of another
    # method, an underscored name, a C++ spelling (even of published names).
    ("Kept as the class's rule says (TcpKept).", "TcpKept"),
    ("At most kMaxListedDevices.", "kMaxListedDevices"),
    ("Falls back to fallbackNs.", "fallbackNs"),
    ("Raises on no_state.", "no_state"),
    ("As Session::Stop does.", "Session::Stop"),
    ("With `keptIntervalNs`, keeps the interval.", "keptIntervalNs"),
    ("Longer than MaxRecordBytes.", "MaxRecordBytes"),
    ("Sends the IPv6Address as given.", "IPv6Address"),
    ("At most the largest long long.", "long long"),
    ("An unsigned int of bytes.", "unsigned int"),
    ("Kept as an int64_t.", "int64_t"),
    ("(Spelled so for clang 14.)", "clang"),
    # What a script can look up or reads as words: a published class and
    # method, an enumeration's value and its enumeration, the method's own
    # parameter, Python's and the library's errors, the system's own texts in
    # quotes, technical words with an inner capital.
    ("Like Session and Client.Stop; see TCPConnectionState, SYN_RECEIVED.", None),
    ("Within `limitBytes` (limitBytes, bytes).", None),
    ("Raises ReferenceError, KeyboardInterrupt or InvalidConfig.", None),
    ('Sends "Client.SetRateLimit" and describes "TCP.MaximumSegmentSize".', None),
    ("Over IPv4, IPv6, PPPoE or WiFi, at -61 dBm; IGMPv3 and MLDv2.", None),
])
def test_a_published_text_naming_what_scripts_cannot_look_up_is_refused(tmp_path, comment, refused):
    header = _header(tmp_path, f"""\
        namespace API {{
        class Client {{
        public:
            // {comment}
            void Stop(long long limitBytes);
        }};
        }}
        """)
    classes, _ = read_headers([header])
    errors = ErrorClasses([SOURCE / "api" / "core" / "PublicExceptions.h",
                                      SOURCE / "api" / "core" / "PrivateExceptions.h"])
    problems = name_problems(classes, FIXTURE_SURFACE, errors)
    assert problems == ([f"{header}:5: Client::Stop: names {refused}, which scripts cannot look up; say it in "
                         "words (a constant's value, a published name)"] if refused else [])


def test_an_optional_argument_scripts_never_pass_is_no_name_a_text_may_use(tmp_path):
    """The module passes no std::optional: such an argument is the C++ API's
    alone, and neither its name nor its unit reaches help()."""
    header = _header(tmp_path, """\
        namespace API {
        class Client {
        public:
            // Forgets the record. With `keptNs`, keeps that interval.
            void Stop(std::optional<long long> keptNs = std::nullopt);
        };
        }
        """)
    classes, _ = read_headers([header])
    assert [problem.split(": ")[2] for problem in name_problems(classes, FIXTURE_SURFACE)] == [
        "names keptNs, which scripts cannot look up; say it in words (a constant's value, a published name)"]
    assert "nanoseconds" not in method_docs(classes)[("Client", "Stop")]


def test_a_text_of_a_method_not_published_is_left_to_the_cpp_reader(tmp_path):
    header = _header(tmp_path, """\
        namespace API {
        class Client {
        public:
            // One request (RefreshMakesFetchedChildren).
            void RefreshImpl();
        };
        class Hidden {
        public:
            // See TcpKept.
            void Stop();
        };
        }
        """)
    classes, _ = read_headers([header])
    assert name_problems(classes, FIXTURE_SURFACE) == []


@pytest.mark.parametrize("comment, refused", [
    ("Ends the session, not awaited; never raises.", True),
    ("Ends the session; raises nothing.", True),
    ("Ends the session: sends the close without waiting for the server's answer, and reports no error of the "
     "server or the connection.", False),
])
def test_a_method_that_says_it_never_raises_is_refused(tmp_path, comment, refused):
    header = _header(tmp_path, f"""\
        namespace API {{
        class Client {{
        public:
            // {comment}
            void Stop();
        }};
        }}
        """)
    classes, _ = read_headers([header])
    problems = name_problems(classes, FIXTURE_SURFACE)
    assert [problem.split(": ")[1] for problem in problems] == (["Client::Stop"] if refused else [])
    assert all("beside what it raises" in problem for problem in problems)


@pytest.mark.parametrize("comment, raises", [
    ("Ends the session.", "Raises ReferenceError once the object is destroyed, the server's errors as API "
                          "exceptions (BurstmillAPIException) and BurstmillServerUnreachable once the connection "
                          "is lost."),
    ("Ends the session: sends the close without waiting, and reports no error of the server or the connection.",
     "Raises ReferenceError once the object is destroyed."),
])
def test_a_method_that_reports_no_server_error_raises_only_for_its_object(comment, raises):
    assert raises_line(comment, "server", sends=True) == raises


def test_the_build_step_fails_naming_file_line_and_method_of_an_internal_name(tmp_path):
    surface = tmp_path / "surface.txt"
    surface.write_text("[classes]\nClient\nClient.Stop\n")
    header = _header(tmp_path, """\
        namespace API {
        class Client {
        public:
            // Waits at most kStopWaitNs.
            void Stop();
        };
        }
        """)
    result = subprocess.run([sys.executable, str(SOURCE / "python" / "docstrings.py"), "--surface", str(surface),
                             str(tmp_path / "out.i"), str(header)], capture_output=True, text=True)
    assert result.returncode != 0
    assert f"{header}:5: Client::Stop: names kStopWaitNs" in result.stderr
    assert not (tmp_path / "out.i").exists()


def test_a_method_takes_its_own_class_comment_never_another_family_s(tmp_path):
    """Two families' counters both have RxTimestampLastGet; each class shows its
    own comment, and one without a comment shows none rather than the other's."""
    path = _header(tmp_path, """\
        namespace API {
        class TcpCounters {
        public:
            // ns time stamps of the last segment, of the SYN and of the FIN.
            long long RxTimestampLastGet() const;
        };
        class HttpCounters {
        public:
            long long RxTimestampLastGet() const;
        };
        class HttpSnapshot : public Snapshot<HttpCounters> {};
        template <typename Counters>
        class Snapshot : public Counters {
        public:
            // One request, awaited.
            void Refresh();
        };
        }
        """)
    classes, _ = read_headers([path])
    docs = method_docs(classes)
    assert "SYN" in docs[("TcpCounters", "RxTimestampLastGet")]
    assert "SYN" not in docs[("HttpSnapshot", "RxTimestampLastGet")]
    assert docs[("HttpSnapshot", "Refresh")].startswith("One request, awaited.")


@pytest.mark.parametrize("comment, name, sends", [
    ("The port; sends nothing.", "PortGet", False),
    ("The port; no request.", "PortGet", False),
    ("Sends nothing when destroyed.", "Close", True),
    ("The flow label; no request to read.", "FlowLabelGet", True),
    ("The setter sends it and waits; the getter sends nothing.", "FlowLabelGet", False),
    ("The setter sends it and waits; the getter sends nothing.", "FlowLabelSet", True),
    ("Kept here only, never sent. Sends nothing.", "TypeSet", False),
    ("An empty list sends nothing.", "PortsStart", True),
    ("Adding while one is held raises ConfigError and sends nothing.", "ModifierAdd", True),
])
def test_what_a_comment_says_a_method_sends(comment, name, sends):
    assert sends_request(name, comment) is sends


@pytest.mark.parametrize("line, shown", [
    ("PortCreate(BurstmillServer self, std::string const & interfaceName) -> BurstmillPort",
     "PortCreate(self, interfaceName: str) -> BurstmillPort"),
    ("TxStreamGet(BurstmillPort self) -> std::vector< API::Stream *,std::allocator< API::Stream * > >",
     "TxStreamGet(self) -> list of Stream"),
    ("ServerAdd(Burstmill self, std::string const & host, int port=9002, long long timeout=10000000000LL)"
     " -> BurstmillServer",
     "ServerAdd(self, host: str, port: int = 9002, timeout: int = 10000000000) -> BurstmillServer"),
    ("StatusGet(Roamling self) -> API::DeviceStatus", "StatusGet(self) -> DeviceStatus"),
    ("ErrorSourceGet(StreamRuntimeStatus self) -> API::StreamRuntimeStatus::transmit_error_source",
     "ErrorSourceGet(self) -> StreamRuntimeStatus_transmit_error_source"),
    ("Enable(TelnetClient self, bool enabled=True)", "Enable(self, enabled: bool = True)"),
    ("KbpsGet(DataRate self) -> double", "KbpsGet(self) -> float"),
    ("Not a signature line.", None),
])
def test_swig_signatures_are_shown_in_python_terms(line, shown):
    assert python_signature(line) == shown


ERRORS = ErrorClasses([SOURCE / "api" / "core" / "PublicExceptions.h",
                                  SOURCE / "api" / "core" / "PrivateExceptions.h"])


@pytest.mark.parametrize("text, shown", [
    ("PrivateExceptions::InvalidConfig, a ConfigError naming the value", "ConfigError naming the value"),
    ("throws Korbalux::Communication::UnsupportedConfig", "raises ConfigError"),
    ("InvalidEnumException<LogLevel> for any other value", "ConfigError for any other value"),
    ("InvalidEnumException<Korbalux::Communication::HTTP::RequestStatus>.", "TechnicalError."),
    ('std::runtime_error "There is no server"', 'TechnicalError "There is no server"'),
    ("InvalidConfig, nothing sent", "InvalidConfig (a ConfigError), nothing sent"),
    ("ConfigAttemptedDuringRun while started", "ConfigAttemptedDuringRun (an InProgressError) while started"),
    ("Raises ConfigError (UnknownMobileDevice) for a device", "Raises ConfigError (UnknownMobileDevice) for a device"),
    ("the request's RequestType, as sent", "the request's RequestType, as sent"),
])
def test_errors_are_named_as_a_script_catches_them(text, shown):
    assert python_errors(text, ERRORS) == shown
