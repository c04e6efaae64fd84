"""The receive analysers' results through the module: the basic trigger's and
the out-of-sequence analyser's snapshots and histories, the size-distribution
trigger's snapshot, their batched refresh and its fallback, against the
simulator's receive engine on a manual clock."""

import pytest

SECOND_NS = 1000000000
FRAME_BYTES = 60
# Frames to the receiving interface's MAC; padded to the smallest frame.
FRAME_TO_RECEIVER = "00005e005303" + "00" * (FRAME_BYTES - 6)


def connect(bm, simulator):
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.ctl = simulator.ctl
    connection.sender = connection.PortCreate("nontrunk-1")
    connection.receiver = connection.PortCreate("nontrunk-2")
    connection.PortsStartAll()
    return connection


@pytest.fixture
def start_rx_link(bm, start_sim):
    """Connects to a new simulator (manual clock, test control) of `profile`."""
    connections = []

    def start(profile="modern"):
        simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
        simulator.ctl = simulator.control(simulator.connect())
        simulator.ctl.set_profile(profile)
        connections.append(connect(bm, simulator))
        return connections[-1]

    yield start
    for connection in connections:
        if connection in bm.BM().ServerGet():
            bm.BM().ServerRemove(connection)


def send(link, frames):
    """`frames` frames one millisecond apart to the receiver, all arrived when
    it returns."""
    stream = link.sender.TxStreamAdd()
    stream.FrameAdd().BytesSet(FRAME_TO_RECEIVER)
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(1000000)
    stream.Start()
    link.ctl.advance_clock(frames * 1000000 + 500000)


def sent_commands(link):
    return sorted(entry.command for entry in link.ctl.journal())


def test_trigger_snapshot_counts_and_clears_only_through_its_trigger(bm, start_rx_link):
    link = start_rx_link()
    trigger = link.receiver.RxTriggerBasicAdd()
    snapshot = trigger.ResultGet()
    assert snapshot == trigger.ResultGet()
    send(link, 10)
    snapshot.Refresh()
    assert snapshot.PacketCountGet() == 10
    assert snapshot.ByteCountGet() == 10 * snapshot.FramesizeMaximumGet()
    assert snapshot.IntervalDurationGet() == SECOND_NS
    assert not hasattr(snapshot, "Clear")

    link.ctl.clear_journal()
    trigger.ResultClear()
    assert sent_commands(link) == ["Trigger.ClearCounters"]
    assert snapshot.RefreshTimestampGet() == 0
    with pytest.raises(bm.DomainError):
        snapshot.PacketCountGet()
    snapshot.Refresh()
    assert snapshot.PacketCountGet() == 0


def test_trigger_history_lookups(bm, start_rx_link):
    link = start_rx_link()
    history = link.receiver.RxTriggerBasicAdd().ResultHistoryGet()
    origin = history.RefreshTimestampGet()
    send(link, 1500)
    link.ctl.advance_clock(SECOND_NS)
    history.Refresh()

    intervals = history.IntervalGet()
    assert isinstance(intervals, bm.TriggerBasicResultDataList)
    # The frame sent at the boundary itself counts in the interval it closes.
    assert [sample.PacketCountGet() for sample in intervals] == [1001, 499, 0]
    assert history.IntervalLatestGet() == history.IntervalGetByIndex(1)
    assert history.IntervalGetByTime(origin + SECOND_NS).TypeGet() == bm.ResultDataType_Interval
    assert history.CumulativeLatestGet().PacketCountGet() == 1500
    with pytest.raises(bm.ConfigError):
        history.IntervalGetByIndex(3)

    kept = history.IntervalGetByIndex(0)
    history.SamplingIntervalDurationSet(SECOND_NS // 10)
    assert history.IntervalLengthGet() == 0
    with pytest.raises(ReferenceError):
        kept.PacketCountGet()


def test_out_of_sequence_and_size_distribution_results(bm, start_rx_link):
    link = start_rx_link()
    analyser = link.receiver.RxOutOfSequenceBasicAdd()
    sizes = link.receiver.RxTriggerSizeDistributionAdd()
    snapshot, history, distribution = analyser.ResultGet(), analyser.ResultHistoryGet(), sizes.ResultGet()
    send(link, 8)
    bm.BM().ResultsRefresh([snapshot, history, distribution])

    assert snapshot.PacketCountGet() == 8
    assert snapshot.PacketCountValidGet() == 8 - snapshot.PacketCountInvalidGet()
    assert history.CumulativeLatestGet().PacketCountOutOfSequenceGet() == snapshot.PacketCountOutOfSequenceGet()
    assert isinstance(history.IntervalGet(), bm.OutOfSequenceResultDataList)
    size = distribution.FramesizeMaximumGet()
    assert distribution.PacketCountGet(size) == 8
    assert distribution.PacketCountGet(size + 1) == 0

    link.receiver.RxOutOfSequenceBasicRemove(analyser)
    for result in (snapshot, history):
        with pytest.raises(ReferenceError):
            result.Refresh()


@pytest.mark.parametrize("profile, sent", [
    # Histories are asked one per request (the server hands each interval out
    # once: a record failing in a shared request would cost the others theirs).
    ("modern", ["OutOfSequence.GetCounters/Batch", "Trigger.GetCounters/Batch"]
     + ["Trigger.GetHistoryCounters/Batch"] * 2),
    ("legacy", ["OutOfSequence.GetCounters"] * 2 + ["Trigger.GetCounters"] * 2
     + ["Trigger.GetHistoryCounters"] * 2),
])
def test_batched_refresh_and_its_fallback(bm, start_rx_link, profile, sent):
    link = start_rx_link(profile)
    results = []
    for _ in range(2):
        trigger = link.receiver.RxTriggerBasicAdd()
        results += [trigger.ResultGet(), trigger.ResultHistoryGet(),
                    link.receiver.RxOutOfSequenceBasicAdd().ResultGet()]
    send(link, 4)
    link.ctl.clear_journal()

    bm.BM().ResultsRefresh(results)

    assert sent_commands(link) == sent
    counts = [r.CumulativeLatestGet().PacketCountGet() if isinstance(r, bm.TriggerBasicResultHistory)
              else r.PacketCountGet() for r in results]
    assert counts == [4] * 6
