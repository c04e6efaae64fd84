"""The module imported on a thread other than the main one: SIGTERM still ends
the script with the teardown, rather than the process at once with every
object left on the server. Once the main thread runs Python code it raises
SystemExit there, as after an import on the main thread; before that (the main
thread waits for the importing thread all along) the library ends the process
itself. Against a simulator that keeps what a closed connection owned, as a
real server does."""

import signal
import subprocess
import sys

import pytest

# How long a process may take to end once signalled: generous, never a
# measure of speed.
EXIT_SECONDS = 60

# A worker imports the module and makes a port with a stream. Either the main
# thread goes on once the worker is done (and waits for its handler to be in
# place), or it waits for the worker, which waits on standard input.
SCRIPT = r"""
import signal
import sys
import threading
import time

host, port, main_goes_on = sys.argv[1], int(sys.argv[2]), sys.argv[3] == "main goes on"


def work():
    import burstmill

    server = burstmill.BM().ServerAdd(host, port, 60 * 10**9)
    server.PortCreate("trunk-1-1").TxStreamAdd()
    if not main_goes_on:
        print("ready", flush=True)
        sys.stdin.readline()


worker = threading.Thread(target=work)
worker.start()
worker.join()
deadline = time.monotonic() + float(sys.argv[4])
while signal.getsignal(signal.SIGTERM) == signal.SIG_DFL and time.monotonic() < deadline:
    time.sleep(0.001)
print("ready", flush=True)
sys.stdin.readline()
"""


@pytest.mark.parametrize("main", ["main goes on", "main waits for the worker"])
def test_sigterm_ends_a_script_that_imported_the_module_on_a_worker_with_the_teardown(start_sim, main):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = set(control.objects())
    process = subprocess.Popen(
        [sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), main, str(EXIT_SECONDS)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline()
        assert line == "ready\n", process.communicate()[1] if process.poll() is not None else line
        process.send_signal(signal.SIGTERM)
        _, errors = process.communicate(timeout=EXIT_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    assert process.returncode == 128 + signal.SIGTERM, errors
    own = control.connection_id()
    for connection in {entry.connection for entry in control.journal()} - {own}:
        control.wait_closed(connection)
    assert set(control.objects()) == before
