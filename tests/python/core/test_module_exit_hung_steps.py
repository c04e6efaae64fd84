"""A script whose exit hangs for good in a step of Python's own exit: logging's
shutdown waiting for a daemon thread blocked inside a logging handler (a
thread that never called the library), or an exit function the script
registered before importing the module showing a warning on a standard error
that nobody reads, which a thread of the script filled. The library's teardown
at exit runs before those steps, so that what the script made goes from its
server, and a signal then ends the hung process as its default action does.
Against a simulator that keeps what a closed connection owned, as a real
server does."""

import fcntl
import signal
import subprocess
import sys
import termios

import pytest
from wireclient import wait_for

# How long a process may take to end once signalled: generous, never a
# measure of speed.
EXIT_SECONDS = 120

# A port with a stream; a daemon thread that blocks as the case says; the
# script ends when the test says so on its standard input.
SCRIPT = r"""
import atexit
import sys
import threading
import warnings

case = sys.argv[3]
if case == "logging imported before the module":
    import logging
elif case == "a warning shown at exit on a full standard error":
    atexit.register(warnings.warn, "shown at exit")
import burstmill
import logging

host, port = sys.argv[1], int(sys.argv[2])
server = burstmill.BM().ServerAdd(host, port, 60 * 10**9)
server.PortCreate("trunk-1-1").TxStreamAdd()


entered = threading.Event()


class NeverReturns(logging.Handler):
    def emit(self, record):
        entered.set()
        threading.Event().wait()


def blocks():
    if "standard error" in case:
        warnings.warn("x" * 2**20)
    else:
        logger = logging.getLogger("script")
        logger.addHandler(NeverReturns())
        logger.warning("the handler blocks")


threading.Thread(target=blocks, daemon=True).start()
if "logging" in case:
    entered.wait()
print("ready", flush=True)
sys.stdin.readline()
"""

CASES = ["logging imported before the module", "logging imported after the module",
         "a warning shown at exit on a full standard error"]


def unread_bytes(pipe):
    return int.from_bytes(fcntl.ioctl(pipe, termios.FIONREAD, b"\0\0\0\0"), sys.byteorder)


@pytest.mark.parametrize("case", CASES)
def test_a_thread_blocking_pythons_exit_steps_leaves_the_teardown_done_and_the_process_to_a_signal(bm, start_sim, case):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = set(control.objects())
    process = subprocess.Popen([sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), case],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline()
        assert line == "ready\n", process.stderr.read() if process.poll() is not None else line
        if "standard error" in case:
            capacity = fcntl.fcntl(process.stderr, fcntl.F_GETPIPE_SZ)
            wait_for(lambda: unread_bytes(process.stderr) == capacity, "a full standard error")
        assert set(control.objects()) != before
        process.stdin.write("\n")
        process.stdin.flush()
        wait_for(lambda: set(control.objects()) == before, "the teardown at exit")
        # Hung in an exit step after the teardown: it does not end by itself
        # (a second's look), but the signal ends it.
        with pytest.raises(subprocess.TimeoutExpired):
            process.wait(1)
        process.send_signal(signal.SIGTERM)
        process.wait(EXIT_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == -signal.SIGTERM
