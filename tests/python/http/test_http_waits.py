"""An HTTP client's waits beside the script's other threads: while a wait
sleeps between its polls, or waits for a poll's reply, other threads' calls
run (a call otherwise waits for the one before it to end), and one that
removes the client ends the wait with ReferenceError. Against a simulator whose
clock moves only when the test says, so that a request runs until the test
lets it end; the test ends it whatever happened, so that a wait that holds
every other call fails the test instead of hanging it."""

import threading
import time

import pytest

import wireclient
from wireclient import Int32, Int64

MS = 10**6
SECOND_NS = 10**9
PATIENCE = wireclient.PATIENCE_SECONDS
HOLD_LIMIT_NS = int(PATIENCE * SECOND_NS)
# Far beyond the test: the wait ends by the request's end or not at all.
ENDLESS_NS = 10**15


class Call(threading.Thread):
    """Runs `function` on a thread of its own; `outcome()` returns or raises what it did."""

    def __init__(self, function):
        super().__init__(daemon=True)
        self.function, self.result, self.error = function, None, None
        self.start()

    def run(self):
        try:
            self.result = self.function()
        except BaseException as error:  # noqa: B902 - handed to the test thread
            self.error = error

    def outcome(self):
        self.join(PATIENCE)
        assert not self.is_alive(), "the call did not end"
        if self.error is not None:
            raise self.error
        return self.result


def wait_for(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"waited {PATIENCE} s for {what}")
        time.sleep(0.005)


def end_the_request(sim):
    """Lets every wait end: held replies leave, the clock passes the request's end."""
    sim.ctl.release_held()
    sim.ctl.advance_clock(2 * SECOND_NS)


def status_polls(sim):
    return sum(entry.command == "HTTP.Client.GetRequestStatus" for entry in sim.ctl.journal())


@pytest.fixture
def download(sim, clocked_server, add_host):
    """A client on one port fetching for a second from a server on another,
    running (`port`: the client's port)."""
    a = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")[0]
    b = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")[0]
    server = b.ProtocolHttpServerAdd()
    server.PortSet(8080)
    server.Start()
    client = a.ProtocolHttpClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(8080)
    client.RequestDurationSet(SECOND_NS)
    client.RequestStart()
    client.port = a
    return client


@pytest.mark.parametrize("wait", ["WaitUntilFinished", "WaitUntilConnected"])
@pytest.mark.parametrize("phase", ["between its polls", "for a poll's reply"])
def test_other_threads_calls_run_while_a_wait_waits(bm, sim, download, wait, phase):
    client = download
    if wait == "WaitUntilConnected":
        # Connected only once the clock moves: address resolution and the
        # handshake take a round trip each.
        sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(0), Int32(0))
        client = download.port.ProtocolHttpClientAdd()
        client.RemoteAddressSet("10.0.0.2")
        client.RemotePortSet(8080)
        client.RequestDurationSet(SECOND_NS)
        client.RequestStart()
        assert client.RequestStatusGet() == bm.HTTPRequestStatus_Connecting
    if phase == "for a poll's reply":
        sim.ctl.add_fault("HTTP.Client.GetRequestStatus", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])
    polls = status_polls(sim)
    waiting = Call(lambda: getattr(client, wait)(ENDLESS_NS))
    if phase == "for a poll's reply":
        wait_for(lambda: sim.ctl.held_count() == 1, "the poll's held reply")
    else:
        wait_for(lambda: status_polls(sim) >= polls + 2, "the wait's second poll")

    try:
        # One call that sends nothing, one that asks the server, one on the
        # client's connection that names no client.
        others = Call(lambda: (client.RequestDurationGet(), client.RequestUriGet(), download.port.MDLGet()))
        assert others.outcome()[0] == SECOND_NS
        assert waiting.is_alive()
    finally:
        end_the_request(sim)
    assert waiting.outcome() is True


def test_removing_the_client_while_its_wait_waits_ends_the_wait_with_reference_error(sim, download):
    client, port = download, download.port
    polls = status_polls(sim)
    waiting = Call(lambda: client.WaitUntilFinished(ENDLESS_NS))
    wait_for(lambda: status_polls(sim) >= polls + 2, "the wait's second poll")

    try:
        Call(lambda: port.ProtocolHttpClientRemove(client)).outcome()
    finally:
        end_the_request(sim)
    with pytest.raises(ReferenceError, match="WaitUntilFinished"):
        waiting.outcome()
    assert list(port.ProtocolHttpClientGet()) == []
    with pytest.raises(ReferenceError):
        client.RequestStatusGet()
