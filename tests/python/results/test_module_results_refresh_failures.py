"""A batched refresh (Burstmill.ResultsRefresh) where one record fails: the
server lists each closed interval of a history once per connection, so every
other history keeps every interval the server sent, and the failure names the
object it concerns rather than an id the script never saw. Against the
simulator's traffic on a manual clock."""

import pytest
from wireclient import Int64, List

SECOND_NS = 1000000000
FRAMES = 1000
FRAME_BYTES = 60
# Frames to the receiving interface's MAC; padded to the smallest frame.
FRAME_TO_RECEIVER = "00005e005303" + "00" * (FRAME_BYTES - 6)


@pytest.fixture
def server(bm, sim):
    connection = bm.BM().ServerAdd(sim.host, sim.port)
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


def sending_streams(server, count):
    """`count` started streams of FRAMES frames 1 ms apart, from "nontrunk-1"
    to "nontrunk-2"."""
    sender = server.PortCreate("nontrunk-1")
    server.PortCreate("nontrunk-2")
    server.PortsStartAll()
    streams = []
    for _ in range(count):
        stream = sender.TxStreamAdd()
        stream.FrameAdd().BytesSet(FRAME_TO_RECEIVER)
        stream.NumberOfFramesSet(FRAMES)
        stream.InterFrameGapSet(1000000)
        streams.append(stream)
    return streams


def interval_counts(history):
    return sum(sample.PacketCountGet() for sample in history.IntervalGet())


def test_a_history_whose_object_another_connection_destroyed_costs_the_others_none_of_their_intervals(
        bm, sim, server):
    streams = sending_streams(server, 3)
    histories = [stream.ResultHistoryGet() for stream in streams]
    for stream in streams:
        stream.Start()
    sim.ctl.advance_clock(SECOND_NS // 20)
    # The middle stream goes by another connection's hand.
    gone = [each.id for each in sim.ctl.objects() if each.kind == "stream"][1]
    sim.client.call("Stream.Destroy", List(Int64(int(gone))))
    sim.ctl.advance_clock(2 * SECOND_NS)

    for _ in range(2):
        with pytest.raises(ReferenceError) as raised:
            bm.BM().ResultsRefresh(histories)
        assert "StreamResultHistory" in str(raised.value) and "destroyed by another connection" in str(raised.value)
        for kept in (histories[0], histories[2]):
            assert interval_counts(kept) == FRAMES
            assert kept.CumulativeLatestGet().PacketCountGet() == FRAMES
