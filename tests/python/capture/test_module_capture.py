"""Packet dumps through the Python module: a traffic interface's traffic
downloaded into a pcap file that Debian's tshark reads."""

import os
import shutil
import stat
import subprocess
import sys
import time

import pytest

DESTINATION_MAC, SOURCE_MAC = "00:00:5e:00:53:b2", "00:00:5e:00:53:a1"
FRAMES, FRAME_BYTES = 20, 100
PCAP_HEADER_BYTES, RECORD_HEADER_BYTES = 24, 16
PATIENCE_SECONDS = 300


def _frame_hex():
    mac = lambda text: text.replace(":", "")
    header = mac(DESTINATION_MAC) + mac(SOURCE_MAC) + "88b5"
    return header + "ab" * (FRAME_BYTES - len(header) // 2)


def _wait_for_bytes(dump, size):
    deadline = time.monotonic() + PATIENCE_SECONDS
    while dump.FileSizeGet() < size and time.monotonic() < deadline:
        time.sleep(0.01)
    assert dump.FileSizeGet() >= size


def _tshark_frames(path):
    output = subprocess.run(["tshark", "-r", str(path), "-T", "fields", "-e", "frame.len", "-e", "eth.dst"],
                            capture_output=True, text=True, check=True).stdout
    return [line.split("\t") for line in output.splitlines()]


def test_a_dump_of_an_interface_is_downloaded_into_a_file_tshark_reads(bm, server, tmp_path):
    if shutil.which("tshark") is None:
        pytest.skip("tshark is not installed (scripts/install-deps installs it): no independent reader")
    interface = server.InterfaceNamesGet()[0]
    sender, receiver = server.PortCreate(interface), server.PortCreate(interface)
    sender.Layer2EthIISet().AddressSet(SOURCE_MAC)
    receiver.Layer2EthIISet().AddressSet(DESTINATION_MAC)
    dump = server.PacketDumpCreate(interface)
    assert isinstance(dump, bm.PacketDump)
    assert (dump.FileNameGet(), dump.FileSizeGet()) == ("", 0)
    assert "Inactive" in dump.DescriptionGet()

    path = tmp_path / "dump.pcap"
    dump.Start(str(path))
    assert "Active" in dump.DescriptionGet() and "Inactive" not in dump.DescriptionGet()
    stream = sender.TxStreamAdd()
    stream.NumberOfFramesSet(FRAMES)
    stream.InterFrameGapSet(100_000)
    stream.FrameAdd().BytesSet(_frame_hex())
    # Starting the ports sends their streams; starting the stream again could
    # send it a second time once its frames are through.
    server.PortsStart([sender, receiver])
    _wait_for_bytes(dump, PCAP_HEADER_BYTES + FRAMES * (RECORD_HEADER_BYTES + FRAME_BYTES))
    dump.Stop()

    assert dump.FileNameGet() == str(path)
    assert dump.FileSizeGet() == os.path.getsize(path)
    assert stat.S_IMODE(os.stat(path).st_mode) & 0o077 == 0
    assert _tshark_frames(path) == [[str(FRAME_BYTES), DESTINATION_MAC]] * FRAMES


def test_an_unwritable_file_raises_config_error_naming_it(bm, server, tmp_path):
    dump = server.PacketDumpCreate(server.InterfaceNamesGet()[0])
    path = tmp_path / "missing" / "dump.pcap"
    with pytest.raises(bm.ConfigError, match=f"Could not open {path}: No such file or directory"):
        dump.Start(str(path))
    assert dump.FileNameGet() == ""


@pytest.mark.parametrize("kind", ["fifo", "nul"])
def test_a_name_that_is_no_regular_file_is_refused_before_the_server_is_asked(bm, server, tmp_path, kind):
    dump = server.PacketDumpCreate(server.InterfaceNamesGet()[0])
    if kind == "fifo":
        # Nobody reads it: opening it for writing would block the script.
        path = str(tmp_path / "fifo")
        os.mkfifo(path)
        expected = f"Could not open {path}: it is not a regular file"
    else:
        path = str(tmp_path / "dump.pcap") + "\0.txt"
        expected = "File name contains a NUL character"
    with pytest.raises(bm.ConfigError, match=expected):
        dump.Start(path)
    assert dump.FileNameGet() == ""
    assert not (tmp_path / "dump.pcap").exists()


def test_a_destroyed_dump_raises_reference_error(bm, server, tmp_path):
    interface = server.InterfaceGetByName(server.InterfaceNamesGet()[0])
    dump = interface.PacketDumpCreate()
    dump.Start(str(tmp_path / "running.pcap"))
    server.PacketDumpDestroy(dump)
    with pytest.raises(ReferenceError):
        dump.FileSizeGet()


# Run in a process of its own, which must end although the server never answers
# the download's part request: the dump is left running to the interpreter's
# exit, or to the server's removal. Its file keeps what came (nothing).
LEAVE_A_SILENT_DUMP = r"""
import sys
import burstmill as bm

host, port, path, ending = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
server = bm.BM().ServerAdd(host, port)
dump = server.PacketDumpCreate(server.InterfaceNamesGet()[0])
dump.Start(path)
print("started", flush=True)
sys.stdin.readline()
if ending == "ServerRemove":
    bm.BM().ServerRemove(server)
"""


@pytest.mark.parametrize("ending", ["exit", "ServerRemove"])
def test_a_dump_whose_part_is_never_answered_ends_with_the_server_or_the_interpreter(bm, sim, tmp_path, ending):
    sim.ctl.add_fault("PacketDump.DownloadPart", "no-reply", count=-1)
    path = tmp_path / "silent.pcap"
    helper = subprocess.Popen([sys.executable, "-c", LEAVE_A_SILENT_DUMP, sim.host, str(sim.port), str(path), ending],
                              stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert helper.stdout.readline() == "started\n"
        deadline = time.monotonic() + PATIENCE_SECONDS
        while not any(entry.command == "PacketDump.DownloadPart" for entry in sim.ctl.journal()):
            assert time.monotonic() < deadline, "no part was asked for"
            time.sleep(0.01)
        helper.stdin.write("go\n")
        helper.stdin.flush()
        assert helper.wait(timeout=PATIENCE_SECONDS) == 0
    finally:
        if helper.poll() is None:
            helper.kill()
            helper.wait()
    assert path.exists() and path.stat().st_size == 0
