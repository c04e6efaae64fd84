"""Python threads and the module: other threads run while a call waits for its
reply; calls from several threads take turns and each gets its own answer; an
object destroyed while another thread's call on it waits is destroyed after
that call, never under it (a call that comes after the destroy raises
ReferenceError, as on one thread).

The simulator's hold queue keeps a reply until the test releases it, so "while
a call waits" is a state the test sees (Sim.Hold.Count), not a moment it guesses.
"""

import os
import signal
import subprocess
import sys
import threading
import time

import pytest

import wireclient
from simcontrol import SimControl
from wireclient import Int32, Int64

# A held reply nobody releases is answered with an error after this long, so a
# module that stops every thread while it waits fails the test instead of
# hanging it.
HOLD_LIMIT_NS = int(wireclient.PATIENCE_SECONDS * 1000000000)
PATIENCE = wireclient.PATIENCE_SECONDS
# How long a thread that must wait for another's call is given to show that it
# does not: the check passes at once when the module serialises the calls.
OVERTAKE_SECONDS = 0.3


def wait_until(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"waited {PATIENCE} s for {what}")
        time.sleep(0.005)


class Call(threading.Thread):
    """Runs `function` on a thread of its own; `result` or `error` afterwards."""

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


class Segment:
    """A server with an asking host and two hosts it resolves."""

    def __init__(self, bm, sim, macs, add_host):
        self.sim = sim
        self.control = SimControl(sim.connect())
        self.server = bm.BM().ServerAdd(sim.host, sim.port)
        self.macs = macs
        self.asker_port, _ = add_host(self.server, "00:00:5e:00:53:a1", "10.0.0.1/24")
        self.asker = self.asker_port.Layer3IPv4Get()
        add_host(self.server, macs["10.0.0.2"], "10.0.0.2/24")
        add_host(self.server, macs["10.0.0.3"], "10.0.0.3/24")

    def hold_next_resolve(self):
        self.control.add_fault("IPv4.ResolveIP", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])

    def resolves_sent(self):
        return sum(entry.command == "IPv4.ResolveIP" for entry in self.control.journal())


@pytest.fixture
def segments(bm, start_sim, add_host):
    made = []

    def make(macs):
        sim = start_sim("--port", "0", "--test-control", "--clock", "manual")
        made.append(Segment(bm, sim, macs, add_host))
        return made[-1]

    yield make
    for segment in made:
        if segment.control.held_count():
            segment.control.release_held()
        if segment.server in bm.BM().ServerGet():
            bm.BM().ServerRemove(segment.server)


FIRST = {"10.0.0.2": "00:00:5e:00:53:b2", "10.0.0.3": "00:00:5e:00:53:c3"}
SECOND = {"10.0.0.2": "00:00:5e:00:53:d4", "10.0.0.3": "00:00:5e:00:53:e5"}


def test_a_ticking_thread_ticks_while_a_call_waits_for_its_reply(segments):
    segment = segments(FIRST)
    segment.hold_next_resolve()
    ticks = []
    stop = threading.Event()
    # A wire connection serves one thread at a time: the ticks ask on their own.
    tick_control = SimControl(segment.sim.connect())

    def tick():
        while not stop.wait(0.01):
            ticks.append(tick_control.held_count())

    def release_after_ticks():
        # Runs only while the waiting call lets the interpreter go. A tick
        # counts once it has seen the reply held: one that asked just before
        # the hold may append its 0 after the hold began.
        wait_until(lambda: ticks.count(1) >= 5, "five ticks that saw the reply held")
        segment.control.release_held()

    ticker = threading.Thread(target=tick, daemon=True)
    ticker.start()
    releaser = Call(release_after_ticks)
    try:
        # Without the ticks this call ends only at the hold limit, with an error.
        assert segment.asker.Resolve("10.0.0.2") == FIRST["10.0.0.2"]
    finally:
        stop.set()
        ticker.join(PATIENCE)
    releaser.outcome()
    # Ticks saw the reply held, that is, they ran while the call waited.
    assert ticks.count(1) >= 5


@pytest.mark.parametrize("servers", [1, 2])
def test_calls_from_two_threads_take_turns_and_get_their_own_answers(segments, servers):
    first = segments(FIRST)
    second = first if servers == 1 else segments(SECOND)
    first.hold_next_resolve()
    waiting = Call(lambda: first.asker.Resolve("10.0.0.2"))
    wait_until(lambda: first.control.held_count() == 1, "the first thread's reply to be held")
    sent_before = second.resolves_sent()

    later = Call(lambda: second.asker.Resolve("10.0.0.3"))
    # The second thread's call waits for the first one's: it has not even sent.
    time.sleep(OVERTAKE_SECONDS)
    assert later.is_alive()
    assert second.resolves_sent() == sent_before

    assert first.control.release_held() == 1
    assert waiting.outcome() == FIRST["10.0.0.2"]
    assert later.outcome() == second.macs["10.0.0.3"]

    # Many calls from both threads at once, each checking its own answers.
    def resolve_many(segment, address):
        return {segment.asker.Resolve(address) for _ in range(40)}

    both = [Call(lambda: resolve_many(first, "10.0.0.2")), Call(lambda: resolve_many(second, "10.0.0.3"))]
    assert [call.outcome() for call in both] == [{FIRST["10.0.0.2"]}, {second.macs["10.0.0.3"]}]


@pytest.mark.parametrize("destroy", ["ServerRemove", "PortDestroy"])
def test_destroying_an_object_while_another_threads_call_on_it_waits_waits_for_that_call(bm, segments, destroy):
    segment = segments(FIRST)
    asker, port = segment.asker, segment.asker_port
    segment.hold_next_resolve()
    waiting = Call(lambda: asker.Resolve("10.0.0.2"))
    wait_until(lambda: segment.control.held_count() == 1, "the reply to be held")

    if destroy == "ServerRemove":
        destroyer = Call(lambda: bm.BM().ServerRemove(segment.server))
    else:
        destroyer = Call(lambda: segment.server.PortDestroy(port))
    time.sleep(OVERTAKE_SECONDS)
    assert destroyer.is_alive()

    segment.control.release_held()
    assert waiting.outcome() == FIRST["10.0.0.2"]
    destroyer.outcome()
    with pytest.raises(ReferenceError):
        asker.Resolve("10.0.0.3")


def test_ctrl_c_ends_a_call_waiting_for_another_threads_call(segments):
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    segment = segments(FIRST)
    segment.hold_next_resolve()
    waiting = Call(lambda: segment.asker.Resolve("10.0.0.2"))
    wait_until(lambda: segment.control.held_count() == 1, "the reply to be held")

    def interrupt():
        time.sleep(OVERTAKE_SECONDS)
        os.kill(os.getpid(), signal.SIGINT)

    interrupter = Call(interrupt)
    with pytest.raises(KeyboardInterrupt):
        segment.asker.Resolve("10.0.0.3")
    interrupter.outcome()
    # The interrupted call ended while the other one still waited for its reply.
    assert segment.control.held_count() == 1
    segment.control.release_held()
    assert waiting.outcome() == FIRST["10.0.0.2"]
    assert segment.asker.Resolve("10.0.0.3") == FIRST["10.0.0.3"]


# A script that leaves daemon threads in calls when it ends: one whose reply the
# simulator holds, or three calling in a loop.
EXIT_WITH_DAEMONS = r"""
import sys, threading, time
import burstmill

host, port, mode = sys.argv[1], int(sys.argv[2]), sys.argv[3]
server = burstmill.BM().ServerAdd(host, port)
ports = [server.PortCreate("trunk-1-2") for _ in range(2)]
for port_, mac, address in zip(ports, ["00:00:5e:00:53:a1", "00:00:5e:00:53:b2"], ["10.0.0.1/24", "10.0.0.2/24"]):
    port_.Layer2EthIISet().AddressSet(mac)
    port_.Layer3IPv4Set().IpSet(address)
asker = ports[0].Layer3IPv4Get()

def loop():
    while True:
        asker.Resolve("10.0.0.2")
        server.InterfaceNamesGet()

for _ in range(1 if mode == "held" else 3):
    threading.Thread(target=loop, daemon=True).start()
time.sleep(0.3)
print("exiting", flush=True)
"""


@pytest.mark.parametrize("mode", ["held", "looping"])
def test_the_interpreter_exits_cleanly_while_daemon_threads_are_in_calls(sim, mode):
    if mode == "held":
        # Answered with an error a second later, long after the script ended.
        sim.ctl.add_fault("IPv4.ResolveIP", "hold", [Int32(0), Int64(1000000000)])
    result = subprocess.run([sys.executable, "-c", EXIT_WITH_DAEMONS, sim.host, str(sim.port), mode],
                            capture_output=True, text=True, timeout=PATIENCE)
    assert result.returncode == 0, result.stderr
    assert result.stdout == "exiting\n"
