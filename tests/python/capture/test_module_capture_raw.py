"""Raw packet captures through the Python module: a filtered capture of a
stream on the manual clock, its frames as bytes, a pcap file tshark reads back,
an unwritable file, and a capture used after its port is gone."""

import gc
import os
import shutil
import subprocess

import pytest

GAP_NS = 5000
RECEIVER_MAC = "00:00:5e:00:53:b2"


def udp_frame(host):
    header = (RECEIVER_MAC.replace(":", "") + "00005e0053a10800" + "4500" + "0032" + "00000000" + "4011" + "0000" + "c0000201"
              + f"010101{host:02x}" + "10001000001e0000")
    return header + "00" * (64 - len(header) // 2)


def capture_stream(server, sim, capture_filter):
    a, b = server.PortCreate("trunk-1-2"), server.PortCreate("trunk-1-2")
    b.Layer2EthIISet().AddressSet(RECEIVER_MAC)
    capture = b.RxCaptureBasicAdd()
    capture.FilterSet(capture_filter)
    capture.Start()
    for host, count in ((2, 6), (3, 4)):
        stream = a.TxStreamAdd()
        stream.NumberOfFramesSet(count)
        stream.InterFrameGapSet(GAP_NS)
        stream.FrameAdd().BytesSet(udp_frame(host))
    server.PortsStart([a, b])
    for stream in a.TxStreamGet():
        stream.Start()
    sim.ctl.advance_clock(20 * GAP_NS)
    return b, capture


def test_a_filtered_capture_holds_its_streams_frames(bm, sim, clocked_server):
    port, capture = capture_stream(clocked_server, sim, "ip dst 1.1.1.2")
    assert isinstance(capture, bm.CaptureRawPacket) and port.RxCaptureBasicGet() == [capture]
    result = capture.ResultGet()
    assert isinstance(result, bm.CaptureResultSnapshot) and capture.ResultGet() == result
    frames = result.FramesGet()
    assert isinstance(frames, bm.CapturedFrameList) and len(frames) == 6
    assert result.PacketCountGet() == 6 and result.StateNameGet() == "active"
    frame = result.FramesGetByIndex(0)
    assert frame.BufferGet() == bytes.fromhex(udp_frame(2)) and frame.LengthGet() == 64
    assert frame.BytesGet() == udp_frame(2)
    with pytest.raises(bm.BurstmillAPIException):
        result.FramesGetByIndex(6)


@pytest.mark.parametrize("collecting", [True, False])
def test_listed_frames_are_handles_like_any_other(bm, sim, clocked_server, collecting):
    """FramesGet builds its list its own way (the collector paused, each
    handle set without a dictionary): the frames behave as the handles of any
    other list, and the collector is left as it was."""
    port, capture = capture_stream(clocked_server, sim, "")
    result = capture.ResultGet()
    was = gc.isenabled()
    (gc.enable if collecting else gc.disable)()
    try:
        frames = result.FramesGet()
        assert gc.isenabled() == collecting
    finally:
        (gc.enable if was else gc.disable)()
    assert type(frames) is bm.CapturedFrameList and len(frames) == 10
    assert all(type(frame) is bm.CapturedFrame for frame in frames)
    assert frames == [result.FramesGetByIndex(n) for n in range(10)]
    assert len({hash(frame) for frame in frames}) == 10
    buffers = [frame.BufferGet() for frame in frames]
    assert sorted(buffers) == [bytes.fromhex(udp_frame(2))] * 6 + [bytes.fromhex(udp_frame(3))] * 4
    frames[0].note = "kept"
    assert frames[0].note == "kept" and "this" in vars(frames[1])
    clocked_server.PortDestroy(port)
    with pytest.raises(ReferenceError):
        frames[3].LengthGet()


def test_a_capture_snapshot_is_a_result_a_batched_refresh_takes(bm, sim, clocked_server):
    _, capture = capture_stream(clocked_server, sim, "ip dst 1.1.1.2")
    result = capture.ResultGet()
    assert isinstance(result, bm.AbstractRefreshableResult)
    result.Clear()
    with pytest.raises(bm.DomainError):
        result.PacketCountGet()
    bm.BM().ResultsRefresh(bm.AbstractRefreshableResultList([result]))
    # The batched road brings frames only: the status counters wait for the
    # snapshot's own refresh.
    with pytest.raises(bm.DomainError):
        result.PacketCountGet()
    result.Refresh()
    assert result.PacketCountGet() == 0 and result.StateNameGet() == "active"


@pytest.mark.skipif(shutil.which("tshark") is None, reason="tshark is not installed: no independent reader")
def test_a_saved_file_is_read_back_by_tshark(sim, clocked_server, tmp_path):
    _, capture = capture_stream(clocked_server, sim, "")
    result = capture.ResultGet()
    target = str(tmp_path / "capture.pcap")
    result.PcapNanoSave(target)
    assert result.PcapLastFileNameGet() == target
    assert os.stat(target).st_mode & 0o077 == 0
    listed = subprocess.run(["tshark", "-r", target, "-T", "fields", "-e", "frame.time_epoch"],
                            capture_output=True, text=True, check=True).stdout.split()
    assert listed == [f"{f.TimestampGet() // 10**9}.{f.TimestampGet() % 10**9:09d}" for f in result.FramesGet()]


def test_an_unwritable_file_raises_and_keeps_the_last_name(bm, sim, clocked_server, tmp_path):
    _, capture = capture_stream(clocked_server, sim, "")
    result = capture.ResultGet()
    missing = str(tmp_path / "no-such-folder" / "capture.pcap")
    with pytest.raises(bm.ConfigError, match="no-such-folder"):
        result.PcapSave(missing)
    assert result.PcapLastFileNameGet() == ""


def test_a_capture_of_a_destroyed_port_raises_reference_error(sim, clocked_server):
    port, capture = capture_stream(clocked_server, sim, "")
    result = capture.ResultGet()
    clocked_server.PortDestroy(port)
    with pytest.raises(ReferenceError):
        capture.FilterGet()
    with pytest.raises(ReferenceError):
        result.FramesGet()


# Frames a script makes itself belong to their Python object: listed by their
# parent, never owned by it.

@pytest.mark.parametrize("data", [b"\x0a\xff", bytearray(b"\x0a\xff"), memoryview(b"\x00\x0a\xff")[1:]],
                         ids=["bytes", "bytearray", "memoryview"])
def test_a_script_makes_a_frame_below_a_parent_of_its_choice(bm, server, data):
    port = server.PortCreate("trunk-1-1")
    frame = bm.CapturedFrame(port, 1234, data)
    assert isinstance(frame, bm.CapturedFrame)
    assert (frame.TimestampGet(), frame.BufferGet(), frame.LengthGet(), frame.BytesGet()) == (1234, b"\n\xff", 2,
                                                                                              "0aff")
    assert frame.ParentGet() == port
    assert "CapturedFrame" in port.DescriptionGet()


def test_a_frame_needs_an_api_object_and_bytes(bm, server):
    port = server.PortCreate("trunk-1-1")
    with pytest.raises(TypeError):
        bm.CapturedFrame(port, 0, "0aff")
    with pytest.raises(TypeError):
        bm.CapturedFrame(bm.DataSize(1), 0, b"")


def test_a_script_made_frame_outlives_its_parent(bm, server):
    port = server.PortCreate("trunk-1-1")
    frame = bm.CapturedFrame(port, 7, b"\x01")
    empty = bm.CapturedFrame(frame, -1, b"")
    server.PortDestroy(port)
    bm.BM().ServerRemove(server)
    assert frame.ParentGet() is None and frame.BufferGet() == b"\x01"
    assert "CapturedFrame" in frame.DescriptionGet()
    assert (empty.LengthGet(), empty.BytesGet(), empty.ParentGet()) == (0, "", frame)
    del frame, empty
    gc.collect()


def test_a_script_made_frame_that_goes_leaves_its_parent_and_its_other_handles_go_stale(bm, server):
    port = server.PortCreate("trunk-1-1")
    frame = bm.CapturedFrame(port, 7, b"\x01")
    child = bm.CapturedFrame(frame, 8, b"\x02")
    other_handle = child.ParentGet()
    assert other_handle == frame
    del frame
    gc.collect()
    with pytest.raises(ReferenceError):
        other_handle.DescriptionGet()
    assert child.ParentGet() is None and child.TimestampGet() == 8
    assert "CapturedFrame" not in port.DescriptionGet()
    # Its parent's teardown has nothing of it left to touch.
    server.PortDestroy(port)
