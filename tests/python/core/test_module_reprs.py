"""What repr() and print() show of the module's objects: lists as Python lists,
maps as dicts, pairs as tuples, values as a script builds them, errors with
their message, and an API object as its class and what tells it apart (its
server's id, a connection's host and port, or its owner's), read without
asking any server. (A handle whose object is gone says so: the stale sweep
checks that for every class, stale/stale_sweep.py.)"""

import re
import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent / "stale"))
import stale_objects  # noqa: E402
# world: the fixture of a simulator with an object of every class.
from test_stale_handles import obtain, world  # noqa: E402,F401


# (type, items as Python data, what repr() shows)
CONTAINERS = [
    ("StringList", ["a", "b'c"], "['a', \"b'c\"]"),
    ("IntegerList", [-1, 2], "[-1, 2]"),
    ("UnsignedIntegerList", [], "[]"),
    ("Int64List", [2**40], "[1099511627776]"),
    ("Buffer", [0, 255], "[0, 255]"),
    ("BufferList", [[1], []], "[[1], []]"),
    ("StatsList", [{"b": 2, "a": 1}], "[{'a': 1, 'b': 2}]"),
    ("Stats", {"b": 2, "a": 1}, "{'a': 1, 'b': 2}"),
    ("StatsByTime", {5: {"x": 1}}, "{5: {'x': 1}}"),
    ("Int64StringMap", {3: "c", -1: "a"}, "{-1: 'a', 3: 'c'}"),
    ("StreamList", [None], "[None]"),
]


@pytest.mark.parametrize("name, items, shown", CONTAINERS, ids=[row[0] for row in CONTAINERS])
def test_a_list_or_map_shows_its_items_as_python_shows_them(bm, name, items, shown):
    value = getattr(bm, name)(items)
    assert repr(value) == str(value) == shown


def test_a_pair_shows_as_a_tuple(bm):
    assert repr(bm.Int64Pair(-1, 2)) == "(-1, 2)"


@pytest.mark.parametrize("value, shown, printed", [
    ("DataSize(1536)", "DataSize(1536)", "1.50 KiB"),
    ("Duration(-5)", "Duration(-5)", None),
    ("DataRate(DataSize(125000000), Duration(1000000000))", "<burstmill.DataRate {}>", None),
])
def test_a_value_shows_as_a_script_builds_it_and_prints_its_text(bm, value, shown, printed):
    built = eval(value, vars(bm))
    assert repr(built) == shown.format(built.toString())
    assert str(built) == (printed or built.toString())


def test_an_error_shows_its_class_and_message(bm):
    error = bm.ConfigError("port 0")
    assert repr(error) == "ConfigError('Config error: port 0')"


def requests(world):
    """The library's requests the simulator has served so far."""
    return [entry.command for entry in world.sim.control.journal() if not entry.command.startswith("Sim.")]


SHOWN = re.compile(r"<burstmill\.(\w+)(?: (.+))?>$")


def test_every_api_object_shows_its_class_and_identity_without_asking_a_server(bm, world):
    handles = {name: obtain(bm, world, name) for name in sorted(stale_objects.ROWS)}
    before = requests(world)
    shown = {name: repr(handle) for name, handle in handles.items()}
    assert requests(world) == before
    wrong = [f"{name}: {text}" for name, text in shown.items()
             if not (SHOWN.match(text) and SHOWN.match(text).group(1) == name and str(handles[name]) == text)]
    assert wrong == []
    # Only the root has nothing to tell it apart; everything else is its own
    # identity or its owner's.
    assert [name for name, text in shown.items() if SHOWN.match(text).group(2) is None] == ["Burstmill"]
    assert shown["BurstmillServer"] == f"<burstmill.BurstmillServer {world.sim.host}:{world.sim.port}>"
    assert shown["Hubstead"] == f"<burstmill.Hubstead {world.sim.host}:{world.sim.hubstead_port}>"
    assert re.fullmatch(r"<burstmill\.Stream id \d+>", shown["Stream"])
    assert shown["StreamResultSnapshot"] == "<burstmill.StreamResultSnapshot of Stream %s>" % (
        SHOWN.match(shown["Stream"]).group(2))
    # An object the server gives no id, one of several of its class beside it
    # (or alone with nothing above to name): its place among them.
    port = SHOWN.match(shown["BurstmillPort"]).group(2)
    assert shown["Capability"] == f"<burstmill.Capability #1 of BurstmillPort {port}>"
    assert repr(world.port.CapabilityListGet()[1]) == f"<burstmill.Capability #2 of BurstmillPort {port}>"
    groups = world.root.ScheduleGroupGet()
    assert shown["ScheduleGroup"] == f"<burstmill.ScheduleGroup #{groups.index(handles['ScheduleGroup']) + 1}>"


def test_two_objects_of_a_class_show_apart_and_two_handles_of_one_object_alike(bm, world):
    first, second = world.port.TxStreamAdd(), world.port.TxStreamAdd()
    assert repr(first) != repr(second)
    assert repr(world.port.TxStreamGet()[-1]) == repr(second)


# Every class of a history's samples, beside its history's row.
SAMPLES = sorted(name for name in stale_objects.ROWS
                 if name.endswith("ResultData") and name.replace("ResultData", "ResultHistory") in stale_objects.ROWS)


@pytest.mark.parametrize("name", SAMPLES)
def test_a_history_sample_shows_its_list_and_its_place_there(bm, world, name):
    sample = obtain(bm, world, name)
    history = obtain(bm, world, name.replace("ResultData", "ResultHistory"))
    owner = SHOWN.match(repr(history)).group(2)
    lists = [(kind, getattr(history, method)()) for kind, method in (("cumulative", "CumulativeGet"),
                                                                    ("interval", "IntervalGet"))
             if hasattr(history, method)]
    shown = [repr(held) for _, samples in lists for held in samples]
    assert shown == [f"<burstmill.{name} {kind} #{place} of {type(history).__name__} {owner}>"
                     for kind, samples in lists for place in range(1, len(samples) + 1)]
    assert repr(sample) in shown and len(shown) >= 2


def test_a_sample_names_its_history_by_the_class_a_script_knows(bm, sim, clocked_server, add_host):
    """A multi-session server's history is a class of the library's own beside
    a client's; its samples name it as a script sees it, as the history does."""
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpMultiServerAdd()
    server.Start()
    flow = a.ProtocolHttpMultiClientAdd()
    flow.RemoteAddressSet("10.0.0.2")
    flow.RemotePortSet(80)
    flow.SessionSizeSet(10 * 1460)
    flow.CumulativeConnectionLimitSet(1)
    flow.Start()
    sim.ctl.advance_clock(2 * 10**9)
    history = server.ResultHistoryGet()
    owner = SHOWN.match(repr(history)).group(2)
    samples = history.IntervalGet()
    assert len(samples) >= 1
    assert [repr(sample) for sample in samples] == [
        f"<burstmill.HTTPMultiResultData interval #{place} of {type(history).__name__} {owner}>"
        for place in range(1, len(samples) + 1)]
