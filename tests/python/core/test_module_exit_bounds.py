"""How long the teardown at exit waits, and what it says it may have left.
Each connection's teardown, its close included, ends by the connection's time
limit of silence, and the connections are torn down side by side: a server that holds
its replies holds up its own connection's teardown only, and one that answers
each destroy late does not add one limit per destroy. The exit says on
standard error what the teardown itself may have left on each server:
destroys it did not see answered, and destroys it awaited that the server
refused; not a removal that Ctrl-C interrupted earlier in the script. Against
simulators that keep what a closed connection owned, as a real server does."""

import re
import signal
import subprocess
import sys
import time

import pytest
import wireclient
from wireclient import Int32, Int64, String, wait_for

# How long a script may take to exit once told to: generous, never a measure
# of speed.
EXIT_SECONDS = 120
HOLD_LIMIT_NS = int(wireclient.PATIENCE_SECONDS * 1e9)
# How long the test waits for two servers to hold a destroy each: generous,
# never a measure of speed, and a third of the connections' time limit.
BOTH_HELD_SECONDS = 30

# Ports on each server given (limit in seconds, then "host:port" pairs); then,
# when told "interrupt", a destroy of the first port that Ctrl-C interrupts;
# the script ends when the test says so on its standard input.
SCRIPT = r"""
import sys
import burstmill

limit, ports, interrupt = int(sys.argv[1]), int(sys.argv[2]), sys.argv[3] == "interrupt"
made = []
for address in sys.argv[4:]:
    host, port = address.rsplit(":", 1)
    server = burstmill.BM().ServerAdd(host, int(port), limit * 10**9)
    made.append((server, [server.PortCreate("trunk-1-1") for _ in range(ports)]))
print("ready", flush=True)
if interrupt:
    server, ports = made[0]
    try:
        server.PortDestroy(ports[0])
    except KeyboardInterrupt:
        print("interrupted", flush=True)
sys.stdin.readline()
"""

LEFT = re.compile(r"burstmill: the teardown at exit may have left (\d+) objects? \(with what (?:it holds|they hold)\) "
                  r"on (\S+): the server (.*)\n")


def start_script(simulators, limit, ports, interrupt=False):
    process = subprocess.Popen(
        [sys.executable, "-c", SCRIPT, str(limit), str(ports), "interrupt" if interrupt else "-"]
        + [f"{each.host}:{each.port}" for each in simulators],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    read_line(process, "ready")
    return process


def read_line(process, expected):
    line = process.stdout.readline()
    if line != expected + "\n":
        process.kill()
        _, errors = process.communicate()
        pytest.fail(f"the script said {line!r}, not {expected!r}: {errors}")


def finish(process, told=True):
    """Tells the script to end (unless `told`); its standard error once it exited."""
    try:
        _, errors = process.communicate("" if told else "\n", timeout=EXIT_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    return errors


def closed(control):
    own = control.connection_id()
    for connection in {entry.connection for entry in control.journal()} - {own}:
        control.wait_closed(connection)


@pytest.fixture
def keeping(start_sim):
    """Starts simulators that keep a closed connection's objects, each with
    its test controls (`ctl`) and the objects it held before (`before`)."""

    def start():
        simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
        simulator.ctl = simulator.control(simulator.connect())
        simulator.before = set(simulator.ctl.objects())
        return simulator

    return start


def test_servers_that_hold_their_replies_are_torn_down_side_by_side(keeping):
    # The limit outlasts the test's wait by far: one connection's teardown
    # after the other's would leave the second server without its destroy
    # until the first's limit ran out.
    first, second = keeping(), keeping()
    for each in (first, second):
        each.ctl.add_fault("Port.Destroy", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)], count=-1)
    process = start_script([first, second], 3 * BOTH_HELD_SECONDS, 1)
    try:
        process.stdin.write("\n")
        process.stdin.flush()
        deadline = time.monotonic() + BOTH_HELD_SECONDS
        while not (first.ctl.held_count() == 1 and second.ctl.held_count() == 1):
            assert time.monotonic() < deadline, "one server got its destroy only after the other's"
            time.sleep(0.01)
    finally:
        for each in (first, second):
            each.ctl.clear_faults()
            each.ctl.release_held()
    errors = finish(process)
    assert process.returncode == 0, errors
    assert not LEFT.findall(errors), errors
    for each in (first, second):
        closed(each.ctl)
        assert set(each.ctl.objects()) == each.before


def test_a_server_answering_each_destroy_late_is_waited_for_and_its_refusals_are_said_to_be_left(
        keeping):
    # Each destroy answered (with an error) 1.5 s late at a limit of 2 s: the
    # server is never silent for the limit, so the teardown waits for every
    # answer, and each refusal is said to be left.
    simulator = keeping()
    simulator.ctl.add_fault("Port.Destroy", "hold", [Int32(0), Int64(1_500_000_000)], count=-1)
    ports = 4
    process = start_script([simulator], 2, ports)
    errors = finish(process, told=False)
    assert process.returncode == 0, errors
    reports = LEFT.findall(errors)
    assert [(int(objects), server) for objects, server, _ in reports] == \
        [(ports, f"{simulator.host}:{simulator.port}")], errors
    assert reports[0][2] == "refused their removal", errors


def test_destroys_the_server_refuses_at_exit_are_said_to_be_left(keeping):
    simulator = keeping()
    simulator.ctl.add_fault("Port.Destroy", "exception", [String("ConfigError"), String("refused")], count=-1)
    process = start_script([simulator], 10, 2)
    errors = finish(process, told=False)
    assert process.returncode == 0, errors
    assert LEFT.findall(errors) == [("2", f"{simulator.host}:{simulator.port}", "refused their removal")], errors
    closed(simulator.ctl)
    assert {each.kind for each in set(simulator.ctl.objects()) - simulator.before} == {"port"}


def test_a_removal_ctrl_c_interrupted_earlier_is_not_said_to_be_left_by_the_teardown(keeping):
    # The interrupted destroy's reply never comes; the teardown's own
    # destroy of the other port is answered.
    simulator = keeping()
    simulator.ctl.add_fault("Port.Destroy", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)], count=1)
    process = start_script([simulator], 1, 2, interrupt=True)
    try:
        wait_for(lambda: simulator.ctl.held_count() == 1, "the held destroy")
        process.send_signal(signal.SIGINT)
        read_line(process, "interrupted")
        errors = finish(process, told=False)
    finally:
        simulator.ctl.release_held()
    assert process.returncode == 0, errors
    assert not LEFT.findall(errors), errors
