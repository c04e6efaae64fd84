"""The basic latency analyser's results through the module: snapshot and
history over a link of known latency, a stale handle once the analyser is
gone, and the batched refresh with its fallback, against the simulator on a
manual clock."""

import pytest
from wireclient import Int32, Int64

SECOND_NS = 1000000000
LINK_LATENCY_NS = 4000
# Frames to the receiving interface's MAC; padded to the smallest frame.
FRAME_TO_RECEIVER = "00005e005303" + "00" * 54


@pytest.fixture
def start_latency_link(bm, start_sim):
    """Connects to a new simulator (manual clock, test control) of `profile`
    whose link delays every frame by LINK_LATENCY_NS."""
    connections = []

    def start(profile="modern"):
        simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
        ctl = simulator.control(simulator.connect())
        ctl.set_profile(profile)
        ctl._call("Sim.Link.Set", Int64(LINK_LATENCY_NS), Int64(0), Int32(0), Int32(0))
        connection = bm.BM().ServerAdd(simulator.host, simulator.port)
        connection.ctl = ctl
        connection.sender = connection.PortCreate("nontrunk-1")
        connection.receiver = connection.PortCreate("nontrunk-2")
        connection.PortsStartAll()
        connections.append(connection)
        return connection

    yield start
    for connection in connections:
        if connection in bm.BM().ServerGet():
            bm.BM().ServerRemove(connection)


def send_time_stamped(link, frames):
    """`frames` time-stamped frames one millisecond apart; all arrived when it returns."""
    stream = link.sender.TxStreamAdd()
    frame = stream.FrameAdd()
    frame.BytesSet(FRAME_TO_RECEIVER)
    frame.FrameTagTimeGet().Enable(True)
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(1000000)
    stream.Start()
    link.ctl.advance_clock(frames * 1000000 + 500000)


def test_snapshot_and_history_show_the_link_latency(bm, start_latency_link):
    link = start_latency_link()
    analyser = link.receiver.RxLatencyBasicAdd()
    snapshot, history = analyser.ResultGet(), analyser.ResultHistoryGet()
    assert snapshot == analyser.ResultGet()
    send_time_stamped(link, 40)

    snapshot.Refresh()
    history.Refresh()
    assert (snapshot.PacketCountGet(), snapshot.PacketCountInvalidGet(), snapshot.PacketCountValidGet()) == (40, 0, 40)
    assert (snapshot.LatencyMinimumGet(), snapshot.LatencyAverageGet(), snapshot.LatencyMaximumGet()) == (
        LINK_LATENCY_NS, LINK_LATENCY_NS, LINK_LATENCY_NS)
    assert snapshot.JitterGet() == 0
    assert snapshot.IntervalDurationGet() == SECOND_NS
    latest = history.CumulativeLatestGet()
    assert isinstance(latest, bm.LatencyBasicResultData)
    assert (latest.PacketCountGet(), latest.LatencyAverageGet()) == (40, LINK_LATENCY_NS)
    assert "Latency.Average" in snapshot.DescriptionGet()

    analyser.ResultClear()
    assert snapshot.RefreshTimestampGet() == 0
    with pytest.raises(bm.DomainError):
        snapshot.LatencyMinimumGet()
    assert history.CumulativeLengthGet() == 0


def test_handles_of_a_removed_analyser_raise_reference_error(bm, start_latency_link):
    link = start_latency_link()
    analyser = link.receiver.RxLatencyBasicAdd()
    snapshot, history = analyser.ResultGet(), analyser.ResultHistoryGet()
    sample = history.CumulativeLatestGet()
    link.receiver.RxLatencyBasicRemove(analyser)
    for call in (snapshot.PacketCountGet, snapshot.Refresh, history.CumulativeLengthGet, sample.JitterGet):
        with pytest.raises(ReferenceError):
            call()


@pytest.mark.parametrize("profile, batched", [("modern", 1), ("legacy", 0)])
def test_results_refresh_batches_or_falls_back(bm, start_latency_link, profile, batched):
    link = start_latency_link(profile)
    analysers = [link.receiver.RxLatencyBasicAdd(), link.receiver.RxLatencyBasicAdd()]
    snapshots = [analyser.ResultGet() for analyser in analysers]
    send_time_stamped(link, 10)
    link.ctl.clear_journal()

    bm.BM().ResultsRefresh(snapshots)
    sent = [entry.command for entry in link.ctl.journal()]
    assert sent.count("Latency.Basic.GetCounters/Batch") == batched
    assert sent.count("Latency.Basic.GetCounters") == 2 * (1 - batched)
    for snapshot in snapshots:
        assert (snapshot.PacketCountGet(), snapshot.LatencyMaximumGet()) == (10, LINK_LATENCY_NS)
