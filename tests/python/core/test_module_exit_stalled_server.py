"""A script that ends while one of its two servers no longer answers: stopped
(SIGSTOP), or taking every request without ever replying. The teardown at exit
waits for that server no longer than the connection's time limit, destroys what
the script made on the other, exits, and says on standard error how many
objects it may have left on the one that did not answer: on a server that ran
none of the removals, every object the script made there. Against simulators
that keep what a closed connection owned, as a real server does."""

import re
import signal
from pathlib import Path

import pytest
from childscript import ToldScript
from wireclient import wait_for

# The script's connection time limit, which bounds each wait of the teardown:
# long enough for the set-up on a busy machine.
TIME_LIMIT_SECONDS = 5
# How long the script may take to exit: generous, never a measure of speed.
EXIT_SECONDS = 120
STREAMS = 40

# On each server, in turn: a port with streams, a capture whose result the
# script read (the teardown clears it, awaiting the reply) and an IGMP session
# with its information (whose removal awaits its reply); the script ends when
# the test says so.
SCRIPT = r"""
import sys
import burstmill

limit, streams, host = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3]
kept = []
for port in sys.argv[4:]:
    server = burstmill.BM().ServerAdd(host, int(port), limit * 10**9)
    port = server.PortCreate("trunk-1-1")
    port.Layer2EthIISet().AddressSet("00:00:5e:00:53:a1")
    ipv4 = port.Layer3IPv4Set()
    ipv4.IpSet("192.0.2.1/24")
    kept.append(ipv4.ProtocolIgmpGet().SessionV2Add("239.1.1.1").SessionInfoGet())
    kept.append(port.RxCaptureBasicAdd().ResultGet())
    kept += [port.TxStreamAdd() for _ in range(streams)]
print("ready", flush=True)
sys.stdin.readline()
"""

LEFT = re.compile(r"burstmill: the teardown at exit may have left (\d+) objects \(with what they hold\) on (\S+): "
                  r"the server did not answer their removal\n")


def all_threads_stopped(pid):
    states = []
    for task in Path(f"/proc/{pid}/task").iterdir():
        # The state follows the command name, which is in parentheses.
        states.append((task / "stat").read_text().rpartition(")")[2].split()[0])
    return all(state in ("T", "t") for state in states)


def stall(simulator, control, how):
    if how == "stopped":
        simulator.process.send_signal(signal.SIGSTOP)
        # A signal stops the threads one by one as the system gets to them.
        wait_for(lambda: all_threads_stopped(simulator.process.pid), "the simulator stopped")
    else:
        control.add_fault("*", "no-reply", count=-1)


@pytest.mark.parametrize("how", ["stopped", "answering nothing"])
def test_an_exit_against_a_server_that_stopped_answering_ends_and_says_what_it_left(bm, start_sim, how):
    # The stalled one first, so that the other's teardown comes after the stall.
    simulator, answering = (start_sim("--port", "0", "--test-control", "--keep-closed-objects") for _ in range(2))
    control, other = (each.control(each.connect()) for each in (simulator, answering))
    before, other_before = set(control.objects()), set(other.objects())
    try:
        with ToldScript(SCRIPT, [TIME_LIMIT_SECONDS, STREAMS, simulator.host, simulator.port,
                                 answering.port]) as process:
            made = set(control.objects()) - before
            assert set(other.objects()) != other_before
            stall(simulator, control, how)
            process.go()
            _, errors = process.finish(EXIT_SECONDS)
    finally:
        simulator.process.send_signal(signal.SIGCONT)
    assert process.returncode == 0, errors
    reports = LEFT.findall(errors)
    assert [server for _, server in reports] == [f"{simulator.host}:{simulator.port}"], errors
    reported = int(reports[0][0])

    control.clear_faults()
    for each in (control, other):
        own = each.connection_id()
        for connection in {entry.connection for entry in each.journal()} - {own}:
            each.wait_closed(connection)
    assert set(other.objects()) == other_before
    left = set(control.objects()) & made
    # A port's layer 3 configuration has no removal of its own: it goes with
    # its port, whose report counts it.
    removed_on_their_own = {each for each in left if each.kind != "ipv4"}
    if how == "answering nothing":
        # Nothing ran: every object the script made is there, each counted.
        assert left == made
        assert reported == len(removed_on_their_own)
    else:
        # What reached the stopped server before the close ran once it went on.
        assert reported > 0 and len(removed_on_their_own) <= reported


# A worker thread removes the connection while the server is stopped; the
# script ends during that removal, which the exit gives up on.
WORKER_SCRIPT = r"""
import sys
import threading
import time
import burstmill

limit, streams, host, port = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3], int(sys.argv[4])
root = burstmill.BM()
server = root.ServerAdd(host, port, limit * 10**9)
made = server.PortCreate("trunk-1-1")
for _ in range(streams):
    made.TxStreamAdd()
print("ready", flush=True)
sys.stdin.readline()
removing = threading.Event()

def remove():
    removing.set()
    root.ServerRemove(server)

threading.Thread(target=remove, daemon=True).start()
removing.wait()
# Into its wait for the stopped server.
time.sleep(0.5)
"""


def test_another_threads_removal_the_exit_gives_up_is_in_the_teardowns_report(bm, start_sim):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = set(control.objects())
    streams = 2
    try:
        with ToldScript(WORKER_SCRIPT, [TIME_LIMIT_SECONDS, streams, simulator.host, simulator.port]) as process:
            script = control.journal()[-1].connection
            stall(simulator, control, "stopped")
            process.go()
            _, errors = process.finish(EXIT_SECONDS)
    finally:
        simulator.process.send_signal(signal.SIGCONT)
    assert process.returncode == 0, errors
    # The port and its streams: none answered by the stopped server.
    assert LEFT.findall(errors) == [(str(streams + 1), f"{simulator.host}:{simulator.port}")], errors
    # What the removal sent reached the server once it went on.
    control.wait_closed(script)
    assert set(control.objects()) == before
