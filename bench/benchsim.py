"""The simulated server the Python benchmarks measure against: started on an
ephemeral loopback port, stopped when the `with` block ends (also on errors)."""

import contextlib
import re
import socket
import struct
import subprocess
import time

SIM_START_SECONDS = 20


@contextlib.contextmanager
def running_sim(build, *options):
    """Yields the port of a burstmill-sim from `build`, started with `options`."""
    executable = build / "sim" / "burstmill-sim"
    process = subprocess.Popen([str(executable), "--port", "0", *options], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + SIM_START_SECONDS
        line = process.stdout.readline()
        match = re.fullmatch(rb"port (\d+)\r?\n", line)
        if not match or time.monotonic() > deadline:
            raise SystemExit(f"{executable} printed {line!r} instead of its port")
        yield int(match.group(1))
    finally:
        process.terminate()
        try:
            process.wait(SIM_START_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()


def _varint(value):
    out = bytearray()
    while True:
        byte = value & 0x7F
        value >>= 7
        if value:
            out.append(byte | 0x80)
        else:
            out.append(byte)
            return bytes(out)


def _node(kind, field=b""):
    return b"\x08" + _varint(kind) + field


def _element(node):
    return b"\x12" + _varint(len(node)) + node


class SimClock:
    """Moves the manual clock of a burstmill-sim started with --test-control
    --clock manual ("Sim.Clock.Advance"), over a connection of its own: the one
    control request the benchmarks need, written by hand so that they need no
    compiled message schema."""

    _LIST, _INT64, _STRING = 1, 3, 5

    def __init__(self, port):
        self._socket = socket.create_connection(("127.0.0.1", port))
        self._socket.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self._id = 0

    def advance(self, step_ns):
        name = b"Sim.Clock.Advance"
        argument = _node(self._INT64, b"\x22" + _varint(len(_varint(step_ns))) + _varint(step_ns))
        request = _node(self._LIST, _element(_node(self._STRING, b"\x32" + _varint(len(name)) + name))
                        + _element(_node(self._LIST, _element(argument))))
        self._id += 1
        self._socket.sendall(struct.pack(">BBHII", 1, 0, 0, self._id, len(request) + 12) + request)
        header = self._receive(12)
        _, _, _, _, total = struct.unpack(">BBHII", header)
        reply = self._receive(total - 12)
        # LIST[INT32 code, ...]: the code's element starts the list's first child.
        if b"\x08\x02\x1a\x01\x64" not in reply[:12]:
            raise SystemExit(f"Sim.Clock.Advance failed: {reply!r}")

    def _receive(self, size):
        data = b""
        while len(data) < size:
            chunk = self._socket.recv(size - len(data))
            if not chunk:
                raise SystemExit("the simulator closed the control connection")
            data += chunk
        return data

    def close(self):
        self._socket.close()
