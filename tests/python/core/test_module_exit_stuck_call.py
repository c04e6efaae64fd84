"""A script that ends while a daemon thread's call runs Python code that never
returns: a warning handler writing to a pipe nobody reads, called for the
warning a refused removal gives, also one that is part of a port's or a
server's removal. The exit waits for that call a few seconds, then tears down
without it, saying so, and exits, leaving nothing of what the script made; a
signal during that wait ends the process as its default action does. Against a
simulator that keeps what a closed connection owned, as a real server does."""

import signal
import subprocess
import sys
import time

import pytest
from wireclient import String

# How long a script may take to exit once it was told to: generous, never a
# measure of speed.
EXIT_SECONDS = 120

# Two ports with a stream each, the first with its IGMP totals; a daemon
# thread removes the totals, the first port or the server, and the server
# refuses the totals' removal; the warning that gives runs a handler that
# blocks for good. The script ends when the test says so on its standard input.
SCRIPT = r"""
import os
import sys
import threading
import warnings
import burstmill

host, port, removed = sys.argv[1], int(sys.argv[2]), sys.argv[3]
root = burstmill.BM()
server = root.ServerAdd(host, port, 60 * 10**9)
port = server.PortCreate("trunk-1-1")
port.Layer2EthIISet().AddressSet("00:00:5e:00:53:a1")
protocol = port.Layer3IPv4Set().ProtocolIgmpGet()
refused = protocol.ProtocolInfoGet()
port.TxStreamAdd()
server.PortCreate("trunk-1-2").TxStreamAdd()
removals = {"the totals": lambda: protocol.ProtocolInfoDestroy(refused),
            "their port": lambda: server.PortDestroy(port),
            "their server": lambda: root.ServerRemove(server)}
nobody_reads, unread = os.pipe()


def blocking_handler(message, category, filename, lineno, file=None, line=None):
    print("the handler blocks", flush=True)
    while True:
        os.write(unread, b"x" * 65536)


warnings.showwarning = blocking_handler
threading.Thread(target=removals[removed], daemon=True).start()
sys.stdin.readline()
"""

GOES_AHEAD = "the teardown at exit goes ahead without it"


def started_with_its_handler_blocked(simulator, control, removed="the totals"):
    """The script, its daemon thread blocked in the warning handler, the
    server's refusal withdrawn again."""
    control.add_fault("IGMP.ProtocolInfo.Destroy", "exception", [String("ConfigError"), String("refused")])
    process = subprocess.Popen([sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), removed],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if line != "the handler blocks\n":
        process.kill()
        _, errors = process.communicate()
        pytest.fail(f"the script said {line!r}: {errors}")
    control.clear_faults()
    return process


def signal_disposition(pid, number):
    """"ignored", "caught" or "default", as the kernel has it for the process."""
    masks = {}
    with open(f"/proc/{pid}/status") as status:
        for line in status:
            name, _, value = line.partition(":")
            if name in ("SigIgn", "SigCgt"):
                masks[name] = int(value, 16)
    bit = 1 << (number - 1)
    return "ignored" if masks["SigIgn"] & bit else "caught" if masks["SigCgt"] & bit else "default"


def finished(process):
    try:
        return process.communicate(timeout=EXIT_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()


@pytest.fixture
def simulator(start_sim):
    simulator = start_sim("--port", "0", "--test-control", "--clock", "manual", "--keep-closed-objects")
    simulator.ctl = simulator.control(simulator.connect())
    return simulator


@pytest.mark.parametrize("removed", ["the totals", "their port", "their server"])
def test_an_exit_tears_down_without_a_call_whose_python_code_never_returns(simulator, removed):
    control = simulator.ctl
    before = set(control.objects())
    process = started_with_its_handler_blocked(simulator, control, removed)
    process.stdin.write("\n")
    process.stdin.flush()
    _, errors = finished(process)
    assert process.returncode == 0, errors
    assert GOES_AHEAD in errors
    assert "Sanitizer" not in errors and "Fatal Python error" not in errors, errors
    own = control.connection_id()
    for connection in {entry.connection for entry in control.journal()} - {own}:
        control.wait_closed(connection)
    # The totals go with their port, whose removal the server took.
    left = set(control.objects()) - before
    assert not left, sorted(left)


@pytest.mark.parametrize("number", [signal.SIGTERM, signal.SIGINT, signal.SIGHUP], ids=lambda number: number.name)
def test_a_signal_while_the_exit_waits_for_another_threads_call_ends_the_process_by_default(simulator, number):
    # The wait lasts a few seconds: should the test not see it in time on a
    # busy machine, it tries again.
    for _ in range(3):
        process = started_with_its_handler_blocked(simulator, simulator.ctl)
        process.stdin.write("\n")
        process.stdin.flush()
        # Caught (the module's or Python's handler) until the exit, then
        # ignored, at the default only while the exit waits.
        deadline = time.monotonic() + EXIT_SECONDS
        while process.poll() is None and signal_disposition(process.pid, number) != "default":
            if time.monotonic() > deadline:
                break
            time.sleep(0.001)
        if process.poll() is None:
            process.send_signal(number)
        _, errors = finished(process)
        if GOES_AHEAD not in errors:
            break
    assert process.returncode == -number, errors
    assert "Sanitizer" not in errors and "Fatal Python error" not in errors, errors
