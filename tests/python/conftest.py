"""Shared fixtures of the Python tests.

The build (tests/python/CMakeLists.txt) passes its products through the
environment; the ctest `python_tests` sets these variables:

  BURSTMILL_BUILD_DIR          the CMake build directory
  BURSTMILL_PYTHON_SCHEMA_DIR  folder holding PbMessage_pb2.py, compiled from rpc/PbMessage.proto
  BURSTMILL_ENCODE_TREE        the encode_tree tool (tests/python/tools/encode_tree.cpp)
  BURSTMILL_SIM                the burstmill-sim executable, when the build defines it
"""

import collections
import importlib
import os
import pathlib
import re
import selectors
import signal
import subprocess
import sys
import tempfile
import threading
import time

# The cross-check is worth something only if the Python side encodes on its own:
# the default "cpp" backend would run the same C++ library as the code under test.
os.environ["PROTOCOL_BUFFERS_PYTHON_IMPLEMENTATION"] = "python"

import pytest  # noqa: E402

import wireclient  # noqa: E402
from wireclient import Int32, Int64, List, String  # noqa: E402


def _required_path(variable):
    value = os.environ.get(variable)
    if not value:
        pytest.fail(f"{variable} is not set; run these tests through ctest (python_tests)")
    path = pathlib.Path(value)
    if not path.exists():
        pytest.fail(f"{variable} names {path}, which does not exist; build the project first")
    return path


@pytest.fixture(scope="session")
def build_dir():
    return _required_path("BURSTMILL_BUILD_DIR")


@pytest.fixture(scope="session")
def pb_message_pb2():
    """The generated module of the wire schema (pure-Python protobuf backend)."""
    schema_dir = _required_path("BURSTMILL_PYTHON_SCHEMA_DIR")
    sys.path.insert(0, str(schema_dir))
    try:
        module = importlib.import_module("PbMessage_pb2")
    finally:
        sys.path.remove(str(schema_dir))
    from google.protobuf.internal import api_implementation

    assert api_implementation.Type() == "python"
    return module


@pytest.fixture(scope="session")
def encode_tree():
    """Runs the encode_tree tool over lines of input; returns its output lines."""
    tool = _required_path("BURSTMILL_ENCODE_TREE")

    def run(lines, decode=False):
        command = [str(tool)] + (["--decode"] if decode else [])
        result = subprocess.run(
            command, input="".join(line + "\n" for line in lines), capture_output=True, text=True, check=True
        )
        output = result.stdout.splitlines()
        assert len(output) == len(lines), result.stderr
        return output

    return run


# ---------------------------------------------------------------------------
# The simulated server

# Time the simulator may take to print its port, and to exit after SIGTERM.
SIM_START_SECONDS = wireclient.PATIENCE_SECONDS
SIM_STOP_SECONDS = wireclient.PATIENCE_SECONDS
SIM_PORT_LINE = re.compile(rb"port (\d+)\r?\n")


def sim_executable():
    """The burstmill-sim executable, or None while the build does not make one yet."""
    named = os.environ.get("BURSTMILL_SIM")
    if named:
        path = pathlib.Path(named)
        if not path.exists():
            pytest.fail(f"BURSTMILL_SIM names {path}, which does not exist; build the project first")
        return path
    build = os.environ.get("BURSTMILL_BUILD_DIR")
    path = pathlib.Path(build, "sim", "burstmill-sim") if build else None
    return path if path is not None and path.exists() else None


class SimProcess:
    """One running burstmill-sim process, started on an ephemeral port.

    stdout after the port line and all of stderr are collected (output_text) for
    failure messages and for checks of what the process prints.
    """

    host = "127.0.0.1"

    def __init__(self, executable, *arguments):
        self.arguments = [str(executable), *arguments]
        self._stderr = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            self.arguments, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=self._stderr, bufsize=0
        )
        self._stdout = bytearray()
        self._clients = []
        try:
            self.first_line, self.port = self._read_port_line()
        except BaseException:
            self.process.kill()
            self.process.wait()
            raise
        self._drain = threading.Thread(target=self._collect_stdout, daemon=True)
        self._drain.start()

    def _read_port_line(self):
        """The first stdout line and the port it names; fails the test after SIM_START_SECONDS."""
        deadline = time.monotonic() + SIM_START_SECONDS
        with selectors.DefaultSelector() as selector:
            selector.register(self.process.stdout, selectors.EVENT_READ)
            while b"\n" not in self._stdout:
                remaining = deadline - time.monotonic()
                if remaining <= 0 or not selector.select(remaining):
                    pytest.fail(f"{self.arguments} printed no port line in {SIM_START_SECONDS} s: {self.output_text()}")
                chunk = os.read(self.process.stdout.fileno(), 4096)
                if not chunk:
                    pytest.fail(f"{self.arguments} ended before printing its port: {self.output_text()}")
                self._stdout += chunk
        end = self._stdout.index(b"\n") + 1
        line = bytes(self._stdout[:end])
        del self._stdout[:end]
        match = SIM_PORT_LINE.fullmatch(line)
        if not match:
            pytest.fail(f"first line of {self.arguments} is {line!r}, not a port line")
        return line.decode(), int(match.group(1))

    def _collect_stdout(self):
        while True:
            chunk = os.read(self.process.stdout.fileno(), 4096)
            if not chunk:
                return
            self._stdout += chunk

    def output(self):
        """Everything the process printed so far: stdout after the port line, then stderr."""
        self._stderr.seek(0)
        return bytes(self._stdout) + self._stderr.read()

    def output_text(self):
        self._stderr.seek(0)
        return f"stdout: {bytes(self._stdout)!r} stderr: {self._stderr.read()!r}"

    def connect(self, timeout=wireclient.PATIENCE_SECONDS):
        """A new WireClient connection; closed at the end of the test."""
        client = wireclient.WireClient(self.host, self.port, timeout=timeout)
        self._clients.append(client)
        return client

    def control(self, client):
        return SimControl(client)

    def stop(self, sig=signal.SIGTERM):
        """Sends the signal, waits for the exit and returns the exit code.
        Open connections stay open on this side."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        try:
            code = self.process.wait(SIM_STOP_SECONDS)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            pytest.fail(f"{self.arguments} did not exit within {SIM_STOP_SECONDS} s of {sig!r}")
        self._drain.join(SIM_STOP_SECONDS)
        self.process.stdout.close()
        return code

    def close(self):
        for client in self._clients:
            client.close()
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self._stderr.close()


@pytest.fixture
def sim_program():
    """The burstmill-sim executable; skips the test while the build has none yet."""
    executable = sim_executable()
    if executable is None:
        pytest.skip("burstmill-sim is not built yet")
    return executable


@pytest.fixture
def start_sim(sim_program, pb_message_pb2):
    """Starts burstmill-sim processes with the given arguments; each is stopped
    with SIGTERM at the end of the test, which must then exit with code 0."""
    executable = sim_program
    started = []

    def start(*arguments):
        sim = SimProcess(executable, *arguments)
        started.append(sim)
        return sim

    yield start
    failures = []
    for sim in started:
        try:
            if sim.process.poll() is None:
                code = sim.stop()
                if code != 0:
                    failures.append(f"{sim.arguments} exited with {code}: {sim.output_text()}")
        finally:
            sim.close()
    if failures:
        pytest.fail("; ".join(failures))


@pytest.fixture
def sim(start_sim):
    """A simulator with test control and a manual clock, and one connected client (sim.client)."""
    server = start_sim("--port", "0", "--test-control", "--clock", "manual")
    server.client = server.connect()
    server.ctl = SimControl(server.client)
    return server


from simcontrol import JournalEntry, Port, Schedule, SimControl  # noqa: E402,F401


# ---------------------------------------------------------------------------
# The Python module (python/), against the simulated server


@pytest.fixture(scope="session")
def bm():
    """The module `burstmill`; skips while the build does not make it."""
    return pytest.importorskip("burstmill")


@pytest.fixture
def server(bm, start_sim):
    """A traffic-server connection to a fresh simulator; removed after the test
    unless the test removed it itself."""
    simulator = start_sim("--port", "0")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.sim = simulator
    yield connection
    root = bm.BM()
    if connection in root.ServerGet():
        root.ServerRemove(connection)


@pytest.fixture
def clocked_server(bm, sim):
    """A connection to a simulator whose clock moves only when the test says
    (sim.ctl.advance_clock)."""
    connection = bm.BM().ServerAdd(sim.host, sim.port)
    yield connection
    bm.BM().ServerRemove(connection)


def _add_host(server, mac, address=None, *, ipv6=False, interface="trunk-1-2"):
    port = server.PortCreate(interface)
    port.Layer2EthIISet().AddressSet(mac)
    if ipv6:
        layer3 = port.Layer3IPv6Set()
        if address is not None:
            layer3.IpManualAdd(address)
    else:
        layer3 = port.Layer3IPv4Set()
        if address is not None:
            layer3.IpSet(address)
    return port, layer3


@pytest.fixture(scope="session")
def add_host():
    """add_host(server, mac, address=None, ipv6=False, interface="trunk-1-2")
    makes a host on the simulated network: a port of `server` on `interface` with
    the Ethernet address `mac` and an IPv4 configuration (IPv6 with `ipv6`),
    given `address` ("10.0.0.1/24", "2001:db8::1/64") when one is named.
    Returns (port, layer 3 configuration)."""
    return _add_host
