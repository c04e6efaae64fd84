"""A script whose standard error is a pipe nobody reads (a parent's
Popen(stderr=PIPE), then wait()) and full. However it ends (an exception,
Ctrl-C, sys.exit with a text, or Ctrl-C ending Python's wait for a non-daemon
worker in a call), Python writes what ended it there before any exit function
runs, and that write waits for ever; a SystemExit raised by a signal handler
then is dropped. A termination signal still ends the process, with the
teardown and its status: one that finds the script's code ended, and one that
comes while a worker's call waits, in the script's code or in Python's wait for
the worker. Against a simulator that keeps what a closed connection owned, as
a real server does, so that what the teardown missed stays in its object
table."""

import signal
import subprocess
import sys
from pathlib import Path

import pytest
import wireclient
from wireclient import Int32, Int64, wait_for

# How long a process may take to end once signalled: generous, never a
# measure of speed.
EXIT_SECONDS = 60
HOLD_LIMIT_NS = int(wireclient.PATIENCE_SECONDS * 1e9)

# A port with a stream and, for a worker, a non-daemon thread whose call's
# reply the simulator holds (Python's exit waits for that thread, saying
# "joining" first); standard error filled; then the script ends as the test
# says on its standard input, or by the signal the test sends.
SCRIPT = r"""
import os
import sys
import threading
import burstmill

host, port, worker = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "worker"
server = burstmill.BM().ServerAdd(host, port, 60 * 10**9)
made = server.PortCreate("trunk-1-1")
made.TxStreamAdd()
if worker:
    threading.Thread(target=made.MDLGet).start()
    threading._register_atexit(lambda: print("joining", flush=True))
os.set_blocking(2, False)
try:
    while True:
        os.write(2, b"x" * 4096)
except BlockingIOError:
    pass
os.set_blocking(2, True)
print("ready", flush=True)
how = sys.stdin.readline()
if how == "raise\n":
    raise RuntimeError("the script failed")
if how == "exit\n":
    sys.exit("the script gave up")
"""

# How the script's code ends: what the test writes or the signal it sends,
# then the signal that ends Python's wait for the worker (None: no worker).
ENDINGS = {
    "an exception": ("raise\n", None),
    "Ctrl-C": (signal.SIGINT, None),
    "sys.exit with a text": ("exit\n", None),
    "Ctrl-C ending the wait for a worker": ("\n", signal.SIGINT),
}

STUCK = [("an exception", signal.SIGTERM), ("Ctrl-C", signal.SIGTERM), ("sys.exit with a text", signal.SIGHUP),
         ("Ctrl-C ending the wait for a worker", signal.SIGTERM)]


def status_of(number):
    """The exit status of a process the library ends for signal `number`."""
    return -number if number == signal.SIGINT else 128 + number


def writing_to_a_full_pipe(pid):
    """Whether the process's main thread waits in a write to a full pipe."""
    return "pipe_write" in Path(f"/proc/{pid}/wchan").read_text()


def read_line(process, expected):
    line = process.stdout.readline()
    if line != expected + "\n":
        process.kill()
        _, errors = process.communicate()
        pytest.fail(f"the script said {line!r}, not {expected!r}: {errors[-2000:]}")


def end(process, how):
    if isinstance(how, str):
        process.stdin.write(how)
        process.stdin.flush()
    else:
        process.send_signal(how)


@pytest.fixture
def simulator(start_sim):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    simulator.ctl = simulator.control(simulator.connect())
    simulator.before = set(simulator.ctl.objects())
    # The worker's call waits until the test releases its reply.
    simulator.ctl.add_fault("Port.GetMDL", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])
    yield simulator
    simulator.ctl.clear_faults()
    simulator.ctl.release_held()


def run(simulator, worker, steps):
    """The script, up to its "ready" line, then `steps(process)`; returns the
    process once it ended (killed after EXIT_SECONDS)."""
    process = subprocess.Popen(
        [sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), "worker" if worker else "-"],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        read_line(process, "ready")
        if worker:
            wait_for(lambda: simulator.ctl.held_count() == 1, "the worker's call")
        steps(process)
        process.wait(EXIT_SECONDS)
    except subprocess.TimeoutExpired:
        pass
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    return process


def left_on(simulator):
    own = simulator.ctl.connection_id()
    for connection in {entry.connection for entry in simulator.ctl.journal()} - {own}:
        simulator.ctl.wait_closed(connection)
    return set(simulator.ctl.objects()) - simulator.before


@pytest.mark.parametrize("ending, number", STUCK, ids=[f"{ending}, then {number.name}" for ending, number in STUCK])
def test_a_termination_signal_ends_a_script_stuck_writing_what_ended_it_and_tears_down(simulator, ending, number):
    how, join_ender = ENDINGS[ending]

    def steps(process):
        end(process, how)
        if join_ender is not None:
            read_line(process, "joining")
            process.send_signal(join_ender)
        wait_for(lambda: writing_to_a_full_pipe(process.pid), "the script writing to its full standard error")
        process.send_signal(number)

    process = run(simulator, join_ender is not None, steps)
    assert process.returncode == status_of(number)
    assert not left_on(simulator)


# A termination signal while the script's code runs, or while Python waits
# for the worker once it ended: the process ends at once, without waiting for
# the worker's call, as the signal's default action would end it.
ONE = [("\n", signal.SIGTERM), ("\n", signal.SIGHUP), (signal.SIGTERM, None), (signal.SIGHUP, None)]


@pytest.mark.parametrize("how, number", ONE,
                         ids=[f"{number.name} in the wait" if number else f"{how.name} in the script's code"
                              for how, number in ONE])
def test_one_termination_signal_ends_a_script_whose_worker_waits_in_a_call_and_tears_down(simulator, how, number):
    def steps(process):
        end(process, how)
        if number is not None:
            read_line(process, "joining")
            process.send_signal(number)

    process = run(simulator, True, steps)
    assert process.returncode == status_of(number or how)
    assert not left_on(simulator)
