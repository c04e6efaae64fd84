"""A latency distribution analyser's results through the module: the snapshot
and its histogram, the history with its samples, the batched refresh and its
fallback, and the checked handle an earlier snapshot leaves, against the
simulator's receive engine on a manual clock."""

import pytest

FRAME_BYTES = 64
# Frames to the receiving interface's MAC; padded to the frame size.
FRAME_TO_RECEIVER = "00005e005303" + "00" * (FRAME_BYTES - 6)
FRAMES = 20
GAP_NS = 1000000


@pytest.fixture
def start_latency_link(bm, start_sim):
    """Connects to a new simulator (manual clock, test control) of `profile`."""
    connections = []

    def start(profile="modern"):
        simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
        control = simulator.control(simulator.connect())
        control.set_profile(profile)
        connection = bm.BM().ServerAdd(simulator.host, simulator.port)
        connection.ctl = control
        connection.sender = connection.PortCreate("nontrunk-1")
        connection.receiver = connection.PortCreate("nontrunk-2")
        connection.PortsStartAll()
        connections.append(connection)
        return connection

    yield start
    for connection in connections:
        if connection in bm.BM().ServerGet():
            bm.BM().ServerRemove(connection)


def send_time_stamped(link):
    """FRAMES time-stamped frames, all arrived when it returns."""
    stream = link.sender.TxStreamAdd()
    frame = stream.FrameAdd()
    frame.BytesSet(FRAME_TO_RECEIVER)
    frame.FrameTagTimeGet().Enable(True)
    stream.NumberOfFramesSet(FRAMES)
    stream.InterFrameGapSet(GAP_NS)
    stream.Start()
    link.ctl.advance_clock(FRAMES * GAP_NS + GAP_NS)


def placed(result):
    """Every packet once: in a bucket, below, above or invalid."""
    return (sum(result.PacketCountBucketsGet()) + result.PacketCountBelowMinimumGet()
            + result.PacketCountAboveMaximumGet() + result.PacketCountInvalidGet())


def test_snapshot_places_every_frame_and_an_earlier_one_raises_reference_error(bm, start_latency_link):
    link = start_latency_link()
    tracker = link.receiver.RxLatencyDistributionAdd()
    tracker.RangeSet(0, 1000000)
    earlier = tracker.ResultGet()
    assert earlier.PacketCountGet() == 0
    send_time_stamped(link)

    snapshot = tracker.ResultGet()
    assert snapshot.PacketCountGet() == FRAMES
    assert snapshot.PacketCountValidGet() == FRAMES
    assert len(snapshot.PacketCountBucketsGet()) == snapshot.BucketCountGet()
    assert placed(snapshot) == FRAMES
    assert snapshot.LatencyMinimumGet() <= snapshot.LatencyAverageGet() <= snapshot.LatencyMaximumGet()
    with pytest.raises(ReferenceError):
        earlier.PacketCountGet()
    with pytest.raises(ReferenceError):
        earlier.Refresh()

    link.receiver.RxLatencyDistributionRemove(tracker)
    with pytest.raises(ReferenceError):
        snapshot.PacketCountBucketsGet()


def test_history_samples_carry_their_buckets(bm, start_latency_link):
    link = start_latency_link()
    tracker = link.receiver.RxLatencyDistributionAdd()
    history = tracker.ResultHistoryGet()
    assert history is not None and tracker.ResultHistoryGet() == history
    history.SamplingIntervalDurationSet(5 * GAP_NS)
    send_time_stamped(link)
    history.Refresh()

    intervals = history.IntervalGet()
    assert len(intervals) >= 4
    assert sum(sample.PacketCountGet() for sample in intervals) == FRAMES
    assert all(placed(sample) == sample.PacketCountGet() for sample in intervals)
    latest = history.CumulativeLatestGet()
    assert latest.PacketCountGet() == FRAMES
    assert list(latest.PacketCountBucketsGet()) == list(tracker.ResultGet().PacketCountBucketsGet())
    measured = [sample for sample in intervals if sample.PacketCountValidGet() > 0]
    assert min(sample.LatencyMinimumGet() for sample in measured) == latest.LatencyMinimumGet()
    assert max(sample.LatencyMaximumGet() for sample in measured) == latest.LatencyMaximumGet()
    assert list(history.IntervalCompletedGet()) == list(intervals[:-1])
    assert list(history.CumulativeCompletedGet()) == list(history.CumulativeGet()[:-1])
    history.Clear()
    assert len(history.CumulativeCompletedGet()) == len(history.IntervalCompletedGet()) == 0


@pytest.mark.parametrize("profile, sent", [
    # Histories are asked one per request (the server hands each interval out
    # once: a record failing in a shared request would cost the others theirs).
    ("modern", ["Latency.Tracker.GetCounters/Batch"] + ["Latency.Tracker.GetHistoryCounters/Batch"] * 2),
    ("legacy", ["Latency.Tracker.GetCounters"] * 2 + ["Latency.Tracker.GetHistoryCounters"] * 2),
])
def test_batched_refresh_and_its_fallback(bm, start_latency_link, profile, sent):
    link = start_latency_link(profile)
    results = []
    for _ in range(2):
        tracker = link.receiver.RxLatencyDistributionAdd()
        results += [tracker.ResultGet(), tracker.ResultHistoryGet()]
    send_time_stamped(link)
    link.ctl.clear_journal()

    bm.BM().ResultsRefresh(results)

    assert sorted(entry.command for entry in link.ctl.journal()) == sent
    for snapshot, history in zip(results[::2], results[1::2]):
        assert snapshot.PacketCountGet() == FRAMES
        assert history.CumulativeLatestGet().PacketCountGet() == FRAMES
        assert list(history.CumulativeLatestGet().PacketCountBucketsGet()) == list(snapshot.PacketCountBucketsGet())
