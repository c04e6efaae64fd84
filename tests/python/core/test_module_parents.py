"""ParentGet() hands the parent out as what it is: a script calls the parent's
own methods on it, and it is the same object as any other handle of it."""

import sys
from pathlib import Path

import pytest

sys.path.insert(0, str(Path(__file__).parent / "stale"))
# The fixture of a simulator with an object of every class.
from test_stale_handles import world  # noqa: E402,F401


def _multi_server_sample(world):
    """A sample of a multi-session server's history, whose class the library
    keeps to itself (it batches apart from a client's)."""
    server = world.own("multi-session server", world.port.ProtocolHttpMultiServerAdd)
    return world.sampled(server.ResultHistoryGet()).CumulativeLatestGet()


# (label, the child, the parent's class, what the parent's own methods tell)
PARENTS = [
    ("server -> root", lambda world: world.server, "Burstmill",
     lambda world, parent: world.server in parent.ServerGet() and parent == world.root),
    ("port -> interface", lambda world: world.port, "BurstmillInterface",
     lambda world, parent: world.port in parent.PortGet()),
    ("stream -> port", lambda world: world.stream, "BurstmillPort",
     lambda world, parent: world.stream in parent.TxStreamGet() and parent == world.port),
    ("frame -> stream", lambda world: world.frame, "Stream",
     lambda world, parent: world.frame in parent.FrameGet() and parent == world.stream),
    ("snapshot -> stream", lambda world: world.stream.ResultGet(), "Stream",
     lambda world, parent: parent.ResultGet() == world.stream.ResultGet() and parent == world.stream),
    ("Roamling -> Hubstead", lambda world: world.phone, "Hubstead",
     lambda world, parent: parent.DeviceGet("sim-phone-1") == world.phone and parent == world.hubstead),
    ("sample -> multi-session server's history", _multi_server_sample, "HTTPMultiResultHistory",
     lambda world, parent: parent.ParentGet().ResultHistoryGet() == parent),
]


@pytest.mark.parametrize("child, name, check", [row[1:] for row in PARENTS], ids=[row[0] for row in PARENTS])
def test_a_parent_comes_back_as_its_own_class(bm, world, child, name, check):
    made = child(world)
    parent = made.ParentGet()
    assert type(parent) is getattr(bm, name)
    assert check(world, parent)
    # One object with every other handle of it.
    again = made.ParentGet()
    assert again == parent and hash(again) == hash(parent)


def test_a_root_has_no_parent(bm):
    assert bm.BM().ParentGet() is None


def test_a_parent_that_is_gone_raises_reference_error(bm, world):
    stream = world.port.TxStreamAdd()
    parent = stream.FrameAdd().ParentGet()
    world.port.TxStreamRemove(stream)
    with pytest.raises(ReferenceError, match="^Stream: "):
        parent.FrameGet()
