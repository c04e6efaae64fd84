"""However a script ends short of SIGKILL (normally, by an exception, by Ctrl-C,
by SIGTERM or SIGHUP), the library's teardown at exit destroys what it made
on its servers: against a simulator that keeps what a closed connection owned,
as a real server does, nothing the script made is left, and its journal holds a
destroy for every creation. A packet dump's file is under its own name whatever ends the script,
a kill included, cut at its last whole record."""

import collections
import os
import signal
import struct
import subprocess
import sys
import time

import pytest
import wireclient

FRAMES, FRAME_BYTES = 20, 100
PCAP_HEADER_BYTES, RECORD_HEADER_BYTES = 24, 16
DUMP_BYTES = PCAP_HEADER_BYTES + FRAMES * (RECORD_HEADER_BYTES + FRAME_BYTES)

# Two ports, a stream between them and a packet dump of their interface whose
# download has every frame; then the script ends as it is told.
SCRIPT = r"""
import sys
import time
import burstmill

host, port, patience, path, ending = sys.argv[1], int(sys.argv[2]), float(sys.argv[3]), sys.argv[4], sys.argv[5]
frames, frame_bytes, dump_bytes = int(sys.argv[6]), int(sys.argv[7]), int(sys.argv[8])
server = burstmill.BM().ServerAdd(host, port, int(patience * 1e9))
interface = server.InterfaceNamesGet()[0]
sender, receiver = server.PortCreate(interface), server.PortCreate(interface)
sender.Layer2EthIISet().AddressSet("00:00:5e:00:53:a1")
receiver.Layer2EthIISet().AddressSet("00:00:5e:00:53:b2")
stream = sender.TxStreamAdd()
stream.NumberOfFramesSet(frames)
stream.InterFrameGapSet(100_000)
header = "00005e0053b2" + "00005e0053a1" + "88b5"
stream.FrameAdd().BytesSet(header + "ab" * (frame_bytes - len(header) // 2))
dump = server.PacketDumpCreate(interface)
dump.Start(path)
server.PortsStart([sender, receiver])
deadline = time.monotonic() + patience
while dump.FileSizeGet() < dump_bytes and time.monotonic() < deadline:
    time.sleep(0.01)
print("ready", dump.FileSizeGet(), flush=True)
if ending == "exception":
    raise RuntimeError("the script failed")
if ending != "normally":
    time.sleep(patience)
"""

ENDINGS = {
    # ending: (signal sent once the script is ready, exit status)
    "normally": (None, 0),
    "exception": (None, 1),
    "Ctrl-C": (signal.SIGINT, -signal.SIGINT),
    "SIGTERM": (signal.SIGTERM, 128 + signal.SIGTERM),
    "SIGHUP": (signal.SIGHUP, 128 + signal.SIGHUP),
    "SIGKILL": (signal.SIGKILL, -signal.SIGKILL),
}


def run_script(simulator, path, ending):
    """Runs the script up to its "ready" line; returns the process."""
    process = subprocess.Popen(
        [sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), str(wireclient.PATIENCE_SECONDS),
         str(path), ending, str(FRAMES), str(FRAME_BYTES), str(DUMP_BYTES)],
        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    if line != f"ready {DUMP_BYTES}\n":
        process.kill()
        _, errors = process.communicate()
        pytest.fail(f"the script said {line!r}: {errors}")
    return process


def wait_for_file_bytes(path, size):
    """The download writes what it has once a part comes back empty."""
    deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
    while (not path.exists() or path.stat().st_size < size) and time.monotonic() < deadline:
        time.sleep(0.01)


def whole_records(data):
    """The lengths of the records of a pcap file that ends at a record's end."""
    assert struct.unpack_from("<I", data)[0] == 0xA1B2C3D4
    lengths, at = [], PCAP_HEADER_BYTES
    while at < len(data):
        captured = struct.unpack_from("<I", data, at + 8)[0]
        at += RECORD_HEADER_BYTES + captured
        assert at <= len(data), "the file ends inside a record"
        lengths.append(captured)
    return lengths


# What the script makes, by the command that makes it and the one that ends it.
MADE = {"Port.Create": "Port.Destroy", "Stream.Create": "Stream.Destroy", "PacketDump.Create": "PacketDump.Destroy"}


@pytest.mark.parametrize("ending", list(ENDINGS))
def test_every_way_a_script_ends_but_a_kill_destroys_what_it_made(bm, start_sim, tmp_path, ending):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = {(entry.id, entry.kind) for entry in control.objects()}
    path = tmp_path / "dump.pcap"
    sent, status = ENDINGS[ending]

    process = run_script(simulator, path, ending)
    try:
        if sent is not None:
            wait_for_file_bytes(path, DUMP_BYTES)
            process.send_signal(sent)
        _, errors = process.communicate(timeout=wireclient.PATIENCE_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == status, errors
    assert "Sanitizer" not in errors, errors

    own = control.connection_id()
    script = {entry.connection for entry in control.journal()} - {own}
    assert len(script) == 1
    control.wait_closed(script.pop())
    commands = collections.Counter(entry.command for entry in control.journal() if entry.connection != own)
    made = {creation: commands[creation] for creation in MADE}
    assert made == {"Port.Create": 2, "Stream.Create": 1, "PacketDump.Create": 1}
    destroyed = {creation: commands[destroy] for creation, destroy in MADE.items()}
    # A kill leaves everything on the server; any other ending destroys it all.
    assert destroyed == ({creation: 0 for creation in MADE} if sent == signal.SIGKILL else made)
    left = collections.Counter(kind for _, kind in {(e.id, e.kind) for e in control.objects()} - before)
    if sent == signal.SIGKILL:
        assert left["port"] == 2 and left["stream"] == 1 and left["packet-dump"] == 1, left
    else:
        assert not left, left
    assert sorted(os.listdir(tmp_path)) == ["dump.pcap"]
    assert whole_records(path.read_bytes()) == [FRAME_BYTES] * FRAMES
