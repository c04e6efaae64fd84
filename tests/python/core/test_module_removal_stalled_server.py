"""A removal that waits for its server (a port's destroy, a server's removal)
against a server that stopped answering (SIGSTOP): its waits, the close of a
removed connection included, end after the connection's time limit, the rest
of the removal goes out without waiting, the object is gone for the script,
and a BurstmillWarning at the line of the call says what may be left there,
in the words of the teardown at exit. What went out reaches the server once it
goes on. Against a simulator that keeps what a closed connection owned, as a
real server does."""

import re
import signal
import threading
import time

import pytest
from childscript import ToldScript
from simcontrol import hubstead_port
from test_module_exit_stalled_server import all_threads_stopped
from wireclient import wait_for

# The connection's time limit: the shortest there is.
TIME_LIMIT_SECONDS = 1
# How long the test lets a removal wait before it lets the server go on:
# generous, never a measure of speed.
RESUME_SECONDS = 60
STREAMS = 2

# What the call removes, the class its warning names, and how many destroys
# it sends that the stopped server leaves unanswered: the port's and its
# streams' (a server's removal also sends nothing else that destroys).
REMOVALS = {
    "PortDestroy": (lambda root, server, port: server.PortDestroy(port), "BurstmillPort"),
    "ServerRemove": (lambda root, server, port: root.ServerRemove(server), "BurstmillServer"),
}


def left_pattern(removed, objects, server):
    noun = "object \\(with what it holds\\)" if objects == 1 else "objects \\(with what they hold\\)"
    whose = "its" if objects == 1 else "their"
    return (f"^{removed}: its removal may have left {objects} {noun} on {re.escape(server)}: "
            f"the server did not answer {whose} removal$")


@pytest.mark.parametrize("call", list(REMOVALS))
def test_a_removal_on_a_stopped_server_ends_after_the_time_limit_and_warns_what_it_may_have_left(
        bm, start_sim, call):
    remove, removed = REMOVALS[call]
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = set(control.objects())
    root = bm.BM()
    server = root.ServerAdd(simulator.host, simulator.port, TIME_LIMIT_SECONDS * 10**9)
    port = server.PortCreate("trunk-1-1")
    for _ in range(STREAMS):
        port.TxStreamAdd()
    script = control.journal()[-1].connection

    simulator.process.send_signal(signal.SIGSTOP)
    resumed = threading.Event()

    def resume():
        resumed.set()
        simulator.process.send_signal(signal.SIGCONT)

    watchdog = threading.Timer(RESUME_SECONDS, resume)
    watchdog.start()
    try:
        wait_for(lambda: all_threads_stopped(simulator.process.pid), "the simulator stopped")
        with pytest.warns(bm.BurstmillWarning) as seen:
            remove(root, server, port)
        assert not resumed.is_set(), "the removal waited until the server went on"
    finally:
        watchdog.cancel()
        resume()
        if server in root.ServerGet():
            root.ServerRemove(server)

    assert [each.filename for each in seen] == [__file__]
    pattern = left_pattern(removed, STREAMS + 1, f"{simulator.host}:{simulator.port}")
    assert [str(each.message) for each in seen if re.match(pattern, str(each.message))], \
        [str(each.message) for each in seen]
    with pytest.raises(ReferenceError):
        port.MDLGet()
    # What the removal sent reached the server: it ran once it went on.
    control.wait_closed(script)
    assert set(control.objects()) == before


def packet_dump_only(bm, simulator):
    """A traffic server holding only a packet dump: its removal awaits no reply."""
    root = bm.BM()
    server = root.ServerAdd(simulator.host, simulator.port, TIME_LIMIT_SECONDS * 10**9)
    server.PacketDumpCreate("nontrunk-2")
    return (lambda: root.ServerRemove(server)), "BurstmillServer", 1, f"{simulator.host}:{simulator.port}"


def hubstead_with_its_roamlings(bm, simulator):
    """A Hubstead connection with the Roamlings it listed: its removal awaits no reply."""
    root = bm.BM()
    port = hubstead_port(simulator)
    hubstead = root.HubsteadAdd(simulator.host, port, TIME_LIMIT_SECONDS * 10**9)
    devices = len(hubstead.DeviceListGet())
    return (lambda: root.HubsteadRemove(hubstead)), "Hubstead", devices, f"{simulator.host}:{port}"


@pytest.mark.parametrize("holding", [packet_dump_only, hubstead_with_its_roamlings])
def test_a_removal_that_awaits_no_reply_on_a_stopped_server_warns_what_it_may_have_left(bm, start_sim, holding):
    simulator = start_sim("--port", "0", "--hubstead-port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    remove, removed, objects, server = holding(bm, simulator)
    script = control.journal()[-1].connection

    simulator.process.send_signal(signal.SIGSTOP)
    try:
        wait_for(lambda: all_threads_stopped(simulator.process.pid), "the simulator stopped")
        with pytest.warns(bm.BurstmillWarning) as seen:
            remove()
    finally:
        simulator.process.send_signal(signal.SIGCONT)

    assert [str(each.message) for each in seen if re.match(left_pattern(removed, objects, server),
                                                            str(each.message))], \
        [str(each.message) for each in seen]
    # What the removal sent reached the server once it went on.
    control.wait_closed(script)
    assert len([each for each in control.journal() if each.connection == script and "Destroy" in each.command]) \
        == objects


# Removes its connection once told to; the connection's time limit is the
# first argument.
SIGNALLED_SCRIPT = r"""
import sys
import burstmill

root = burstmill.BM()
server = root.ServerAdd(sys.argv[2], int(sys.argv[3]), int(sys.argv[1]) * 10**9)
server.PortCreate("trunk-1-1").TxStreamAdd()
print("ready", flush=True)
sys.stdin.readline()
root.ServerRemove(server)
"""
# Long enough that a second one added would stand out on a busy machine.
SIGNALLED_LIMIT_SECONDS = 5
SIGNAL_PAIRS = [(signal.SIGTERM, signal.SIGTERM), (signal.SIGINT, signal.SIGTERM), (signal.SIGTERM, signal.SIGHUP)]


@pytest.mark.parametrize("first, second", SIGNAL_PAIRS, ids=[f"{a.name}, {b.name}" for a, b in SIGNAL_PAIRS])
def test_two_signals_during_a_removal_against_a_stopped_server_end_it_within_one_time_limit(
        bm, start_sim, first, second):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    try:
        with ToldScript(SIGNALLED_SCRIPT, [SIGNALLED_LIMIT_SECONDS, simulator.host, simulator.port]) as script:
            simulator.process.send_signal(signal.SIGSTOP)
            wait_for(lambda: all_threads_stopped(simulator.process.pid), "the simulator stopped")
            start = time.monotonic()
            script.go()
            for number in (first, second):
                time.sleep(0.5)
                script.process.send_signal(number)
            _, errors = script.finish(RESUME_SECONDS)
            took = time.monotonic() - start
    finally:
        simulator.process.send_signal(signal.SIGCONT)
    assert script.returncode == 128 + second, errors
    # One limit of the server's silence, not one per signal.
    assert took < 2 * SIGNALLED_LIMIT_SECONDS, errors
