"""Handles whose objects are gone, for every published class: destroyed by
their owner, with a whole branch (a port, a connection, a Hubstead), or with
the root (DestroyInstance), every method called on a kept handle raises
ReferenceError and the interpreter lives on. Lists of the module's list types
keep such handles without harm.

The classes come from the headers (test_surface.py) and from the module itself;
stale_objects.py says how to obtain and destroy an object of each, and a class
without a row fails here, so that a new class is swept as soon as it has one."""

import json
import subprocess
import sys
from pathlib import Path

import pytest

import stale_objects
import stale_sweep
import test_surface
import wireclient
from simcontrol import SimControl, hubstead_port
from stale_objects import ROWS, SCRIPT_OWNED, STANDS_FOR, VALUES

PATIENCE_NS = int(wireclient.PATIENCE_SECONDS * 1e9)
CONTAINERS = (set(test_surface.OBJECT_LISTS) | {row[0] for row in test_surface.VALUE_LISTS}
              | set(test_surface.MAPS) | set(test_surface.OTHER_CONTAINERS))


def module_classes(bm):
    """The classes of API objects the module itself offers: its SWIG classes
    that are no container."""
    return {name for name, value in vars(bm).items()
            if isinstance(value, type) and hasattr(value, "thisown") and not issubclass(value, BaseException)
            and not name.startswith("_") and name not in CONTAINERS}


class Simulator:
    """What a World needs of a simulator: its ports and its manual clock."""

    def __init__(self, process):
        self.host, self.port = process.host, process.port
        self.control = SimControl(process.connect())
        self.hubstead_port = hubstead_port(process)

    def advance(self, ns):
        self.control.advance_clock(ns)


@pytest.fixture
def world(bm, start_sim):
    process = start_sim("--port", "0", "--hubstead-port", "0", "--test-control", "--clock", "manual")
    made = stale_objects.World(bm, Simulator(process), PATIENCE_NS)
    yield made
    root = bm.BM()
    for server in root.ServerGet():
        root.ServerRemove(server)
    for hubstead in root.HubsteadGet():
        root.HubsteadRemove(hubstead)


@pytest.fixture
def gone(bm, world):
    """A handle of a gone object, passed wherever a method takes an API object."""
    other = bm.BM().ServerAdd(world.sim.host, world.sim.port, PATIENCE_NS)
    interface = other.InterfaceGetByName("trunk-1-1")
    bm.BM().ServerRemove(other)
    return interface


def test_every_published_class_has_a_row(bm):
    published = set(test_surface.CLASSES) | module_classes(bm)
    rows = set(ROWS) | set(SCRIPT_OWNED) | set(STANDS_FOR) | VALUES
    assert sorted(published - rows) == []
    assert sorted(rows - published) == []
    assert [name for name, concrete in STANDS_FOR.items()
            if concrete not in ROWS or not issubclass(getattr(bm, concrete), getattr(bm, name))] == []
    # A value is Python's own, no API object.
    assert [name for name in VALUES if issubclass(getattr(bm, name), bm.AbstractObject)] == []


def obtain(bm, world, name, rows=ROWS):
    handle = rows[name].make(world)
    assert type(handle) is getattr(bm, name)
    return handle


OWNED = sorted(name for name, row in ROWS.items() if row.destroy is not None)


@pytest.mark.parametrize("name", OWNED)
def test_a_handle_its_owner_destroyed_raises_reference_error_on_every_method(bm, world, gone, name):
    handle = obtain(bm, world, name)
    ROWS[name].destroy(world, handle)
    assert stale_sweep.sweep(bm, handle, gone) == []
    # Destroying it again: the owner refuses the gone object, or has nothing left to destroy.
    try:
        ROWS[name].destroy(world, handle)
    except ReferenceError:
        pass


def detached(bm, handle, label, outcome):
    """A getter keeps answering; anything else raises ConfigError."""
    if label.split(".")[1].endswith("Get") and not isinstance(outcome, BaseException):
        return None
    if isinstance(outcome, bm.ConfigError) and "no longer exists" in str(outcome):
        return None
    return f"{label}: {outcome!r}"


@pytest.mark.parametrize("name", sorted(SCRIPT_OWNED))
def test_a_schedule_the_script_owns_is_detached_when_its_session_goes(bm, world, gone, name):
    handle = obtain(bm, world, name, SCRIPT_OWNED)
    SCRIPT_OWNED[name].destroy(world, handle)
    assert stale_sweep.sweep(bm, handle, gone, detached) == []


def object_lists(bm, handles):
    """The module's lists that the handles' argument-free getters return."""
    found = []
    for handle in handles:
        for owner, method in stale_sweep.methods(bm, type(handle)):
            if not method.endswith("Get") or any(one.parameters for one in stale_sweep.signatures(owner, method)):
                continue
            try:
                result = getattr(handle, method)()
            except Exception:  # noqa: B902 - a getter with nothing to give, or a snapshot a later ResultGet replaced
                continue
            if isinstance(result, bm._ObjectList) and len(result):
                found.append(result)
    return found


BRANCHES = {
    # branch -> (the rows beneath it, how it goes)
    "port": (["port"], lambda world: [world.server.PortDestroy(port) for port in world.server.PortGet()]),
    "server": (["port", "server"], lambda world: world.root.ServerRemove(world.server)),
    "hubstead": (["hubstead"], lambda world: world.root.HubsteadRemove(world.hubstead)),
}


@pytest.mark.parametrize("branch", sorted(BRANCHES))
def test_the_objects_beneath_a_destroyed_branch_and_lists_of_them_raise_reference_error(bm, world, gone, branch):
    beneath, destroy = BRANCHES[branch]
    handles = [obtain(bm, world, name) for name, row in sorted(ROWS.items()) if row.under in beneath]
    lists = object_lists(bm, handles)
    assert lists
    destroy(world)
    problems = [problem for handle in handles for problem in stale_sweep.sweep(bm, handle, gone)]
    assert problems == []
    for items in lists:
        # A list keeps its gone handles: it counts, compares and finds them.
        kept = list(items)
        assert len(items) == len(kept) and items == kept and all(item in items for item in kept)
        assert items.index(kept[-1]) == kept.index(kept[-1])
        assert {hash(item) for item in items} == {hash(item) for item in kept}
        assert [problem for item in items for problem in stale_sweep.sweep(bm, item, gone)] == []


# Root methods that take a list of objects: (method, element class, list type).
LIST_CALLS = [
    ("PortsStart", "BurstmillPort", "BurstmillPortList"),
    ("PortsStop", "BurstmillPort", "BurstmillPortList"),
    ("ResultsRefresh", "BurstmillPortResultSnapshot", "AbstractRefreshableResultList"),
    ("SchedulesStart", "HTTPScheduleRequestPage", "ScheduleList"),
    ("SchedulesStop", "HTTPScheduleRequestPage", "ScheduleList"),
    ("RoamlingsPrepare", "Roamling", "RoamlingList"),
    ("RoamlingsStart", "Roamling", "RoamlingList"),
]


@pytest.mark.parametrize("method, element, list_type", LIST_CALLS, ids=[row[0] for row in LIST_CALLS])
def test_a_list_holding_a_gone_object_is_refused_by_the_calls_that_take_lists(bm, world, method, element, list_type):
    handle = obtain(bm, world, element)
    ROWS[element].destroy(world, handle)
    for items in ([handle], getattr(bm, list_type)([handle])):
        with pytest.raises(ReferenceError, match=f"^{type(handle).__name__}:"):
            getattr(bm.BM(), method)(items)


# Makes an object of every row on a simulator of its own, destroys the root,
# then sweeps every handle; prints the problems as JSON.
DESTROY_INSTANCE = r"""
import json, sys
sys.path[:0] = sys.argv[1:3]
import burstmill
import stale_objects, stale_sweep, wireclient
from simcontrol import SimControl, hubstead_port

host, port, hubstead_port = sys.argv[3], int(sys.argv[4]), int(sys.argv[5])

class Simulator:
    def __init__(self):
        self.host, self.port, self.hubstead_port = host, port, hubstead_port
        self.control = SimControl(wireclient.WireClient(host, port))

    def advance(self, ns):
        self.control.advance_clock(ns)

world = stale_objects.World(burstmill, Simulator(), int(wireclient.PATIENCE_SECONDS * 1e9))
handles = {name: row.make(world) for name, row in sorted(stale_objects.ROWS.items())}
other = burstmill.BM().ServerAdd(host, port)
gone = other.InterfaceGetByName("trunk-1-1")
burstmill.Burstmill.DestroyInstance()
problems = {name: stale_sweep.sweep(burstmill, handle, gone) for name, handle in handles.items()}
print(json.dumps({name: found for name, found in problems.items() if found}))
"""


def test_every_handle_raises_reference_error_after_destroy_instance(bm, start_sim):
    process = start_sim("--port", "0", "--hubstead-port", "0", "--test-control", "--clock", "manual")
    simulator = Simulator(process)
    here = Path(__file__).resolve().parent
    result = subprocess.run(
        [sys.executable, "-c", DESTROY_INSTANCE, str(here), str(here.parents[1]), simulator.host,
         str(simulator.port), str(simulator.hubstead_port)],
        capture_output=True, text=True, timeout=wireclient.PATIENCE_SECONDS)
    assert result.returncode == 0, result.stderr
    assert json.loads(result.stdout) == {}
    assert result.stderr == ""
