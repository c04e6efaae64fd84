"""A termination signal ends a connected script, with the teardown and the
signal's status, wherever the script's main thread is when it comes: in a
"burstmill" logging handler given a record of a library thread (one that
blocks, or logging's default output on a standard error nobody reads),
writing a traceback to such a standard error after Ctrl-C, in Python's wait
for the script's non-daemon threads or in an exit function, and after the
main thread unwound while a non-daemon thread runs on, and during the
teardown at exit itself, which it does not cut short. Against a simulator
that keeps what a closed connection owned, as a real server does, so that
whatever the teardown missed stays in its object table."""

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

# A port with a stream, then the case's set-up; "ready" once the main thread
# is where the test's signal must find it (for a record, once its handler
# runs).
SCRIPT = r"""
import atexit
import logging
import os
import socket
import sys
import threading
import time
import burstmill

host, port, case = sys.argv[1], int(sys.argv[2]), sys.argv[3]
server = burstmill.BM().ServerAdd(host, port, 60 * 10**9)
server.PortCreate("trunk-1-1").TxStreamAdd()


def fill_standard_error():
    os.set_blocking(2, False)
    try:
        while True:
            os.write(2, b"x" * 4096)
    except BlockingIOError:
        pass
    os.set_blocking(2, True)


def tunnel_thread_logs():
    # Nobody listens on port 9 of the second port: the tunnel's thread logs
    # that it could not connect.
    ports = []
    for mac, address in (("00:00:5e:00:53:a1", "10.0.0.1/24"), ("00:00:5e:00:53:b2", "10.0.0.2/24")):
        made = server.PortCreate("trunk-1-2")
        made.Layer2EthIISet().AddressSet(mac)
        made.Layer3IPv4Set().IpSet(address)
        ports.append(made)
    tunnel = ports[0].TunnelTcpAdd()
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        local_port = probe.getsockname()[1]
    tunnel.LocalPortSet(local_port)
    tunnel.RemoteAddressSet("10.0.0.2")
    tunnel.RemotePortSet(9)
    tunnel.Start()
    return socket.create_connection(("127.0.0.1", local_port))


def python_code_runs():
    while True:
        time.sleep(0.01)


if case == "a blocking handler":
    class Blocks(logging.Handler):
        def emit(self, record):
            print("ready", flush=True)
            threading.Event().wait()

    logging.getLogger("burstmill").addHandler(Blocks())
    connection = tunnel_thread_logs()
    python_code_runs()
elif case == "logging's default output":
    fill_standard_error()
    connection = tunnel_thread_logs()
    print("ready", flush=True)
    python_code_runs()
elif case == "a traceback after Ctrl-C":
    fill_standard_error()
    print("ready", flush=True)
    raise RuntimeError("the script failed")
elif case == "the wait for a worker":
    threading.Thread(target=threading.Event().wait).start()
    threading._register_atexit(lambda: print("ready", flush=True))
elif case == "the wait for an executor's task":
    import concurrent.futures
    concurrent.futures.ThreadPoolExecutor().submit(threading.Event().wait)
    threading._register_atexit(lambda: print("ready", flush=True))
elif case == "an exit function":
    atexit.register(threading.Event().wait)
    atexit.register(lambda: print("ready", flush=True))
elif case == "the teardown at exit":
    print("ready", flush=True)
elif case == "a worker running on":
    threading.Thread(target=threading.Event().wait).start()
    print("ready", flush=True)
    python_code_runs()
"""

TERMINATIONS = [signal.SIGTERM, signal.SIGHUP]


def status_of(number):
    """The exit status of a process ended by signal `number`: as Python has
    it after Ctrl-C (the signal itself), as a shell reports it otherwise."""
    return -number if number == signal.SIGINT else 128 + number


def writing_to_a_full_pipe(pid):
    """Whether the process's main thread waits in a write to a full pipe."""
    return "pipe_write" in Path(f"/proc/{pid}/wchan").read_text()


@pytest.fixture
def simulator(start_sim):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    simulator.ctl = simulator.control(simulator.connect())
    simulator.before = set(simulator.ctl.objects())
    return simulator


def run(simulator, case, steps):
    """The script in `case`, up to its "ready" line, then `steps(process)`;
    returns the process once it ended (killed after EXIT_SECONDS)."""
    process = subprocess.Popen([sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), case],
                               stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline()
        if line != "ready\n":
            process.kill()
            pytest.fail(f"the script said {line!r}: {process.communicate()[1][-2000:]}")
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


# Ctrl-C on logging's default output raises KeyboardInterrupt, whose traceback
# then waits on the full standard error as it would without the module.
RECORDS = [("a blocking handler", number) for number in (*TERMINATIONS, signal.SIGINT)] + \
    [("logging's default output", number) for number in TERMINATIONS]


@pytest.mark.parametrize("case, number", RECORDS, ids=[f"{case}, {number.name}" for case, number in RECORDS])
def test_a_signal_during_a_library_records_hand_over_ends_the_script(simulator, case, number):
    def steps(process):
        if case == "logging's default output":
            wait_for(lambda: writing_to_a_full_pipe(process.pid), "the record written to the full standard error")
        process.send_signal(number)

    process = run(simulator, case, steps)
    assert process.returncode == status_of(number)
    assert not left_on(simulator)


def system_call(pid):
    """The system call the process's main thread is in, with its arguments."""
    return Path(f"/proc/{pid}/syscall").read_text()


@pytest.mark.parametrize("number", TERMINATIONS, ids=lambda number: number.name)
def test_a_termination_signal_after_ctrl_c_ends_a_script_writing_its_traceback_to_a_full_standard_error(
        simulator, number):
    def steps(process):
        wait_for(lambda: writing_to_a_full_pipe(process.pid), "the traceback written to the full standard error")
        traceback = system_call(process.pid)
        process.send_signal(signal.SIGINT)
        # Python gives the traceback up for KeyboardInterrupt's, and waits in
        # another write to the full standard error.
        wait_for(lambda: system_call(process.pid) != traceback and writing_to_a_full_pipe(process.pid),
                 "the next write to the full standard error")
        process.send_signal(number)

    process = run(simulator, "a traceback after Ctrl-C", steps)
    assert process.returncode == status_of(number)
    assert not left_on(simulator)


ENDED = [(case, number) for case in ("the wait for a worker", "the wait for an executor's task", "an exit function")
         for number in TERMINATIONS]


@pytest.mark.parametrize("case, number", ENDED, ids=[f"{case}, {number.name}" for case, number in ENDED])
def test_a_termination_signal_after_the_scripts_code_ended_gives_the_signals_status(simulator, case, number):
    process = run(simulator, case, lambda process: process.send_signal(number))
    assert process.returncode == status_of(number)
    assert not left_on(simulator)


@pytest.mark.parametrize("number", TERMINATIONS, ids=lambda number: number.name)
def test_one_termination_signal_ends_a_script_whose_worker_runs_on(simulator, number):
    process = run(simulator, "a worker running on", lambda process: process.send_signal(number))
    assert process.returncode == status_of(number)
    assert not left_on(simulator)


@pytest.mark.parametrize("number", [*TERMINATIONS, signal.SIGINT], ids=lambda number: number.name)
def test_a_signal_during_the_teardown_at_exit_ends_the_process_with_its_status_once_the_teardown_ended(
        simulator, number):
    # The teardown waits for the port's destroy, which the server holds.
    simulator.ctl.add_fault("Port.Destroy", "hold", [Int32(0), Int64(int(wireclient.PATIENCE_SECONDS * 1e9))],
                            count=-1)

    def steps(process):
        try:
            wait_for(lambda: simulator.ctl.held_count() == 1, "the teardown's destroy held")
            process.send_signal(number)
        finally:
            simulator.ctl.clear_faults()
            simulator.ctl.release_held()

    process = run(simulator, "the teardown at exit", steps)
    assert process.returncode == status_of(number), process.stderr.read()
    assert not left_on(simulator)
