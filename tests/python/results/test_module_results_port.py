"""A port's receive counters through the module: the snapshot, the history and
its samples, against the simulator's traffic on a manual clock."""

import pytest

FRAME_BYTES = 60
CRC_BYTES = 4
SECOND_NS = 1000000000
# Frames to the receiving interface's MAC; padded to the smallest frame.
FRAME_TO_RECEIVER = "00005e005303" + "00" * (FRAME_BYTES - 6)


@pytest.fixture
def link(bm, start_sim):
    """A sender on "nontrunk-1" and a receiver on "nontrunk-2" of one simulator
    with a manual clock (`link.ctl` drives it)."""
    simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.ctl = simulator.control(simulator.connect())
    connection.sender = connection.PortCreate("nontrunk-1")
    connection.receiver = connection.PortCreate("nontrunk-2")
    if not hasattr(connection.sender, "TxStreamAdd"):
        bm.BM().ServerRemove(connection)
        pytest.skip("the port does not publish its streams yet")
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


def send(link, frames, gap_ns):
    """Starts a stream of `frames` frames `gap_ns` apart, the first one now."""
    stream = link.sender.TxStreamAdd()
    stream.FrameAdd().BytesSet(FRAME_TO_RECEIVER)
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(gap_ns)
    stream.Start()
    return stream


def test_snapshot_counts_the_frames_received_as_unicast(bm, link):
    frames = 7
    snapshot = link.receiver.ResultGet()
    assert snapshot == link.receiver.ResultGet()
    assert snapshot.RxUnicastGet().PacketCountGet() == 0

    send(link, frames, 1000000)
    now = link.ctl.advance_clock(SECOND_NS)
    bm.BM().ResultsRefresh([snapshot])

    unicast, broadcast, both = snapshot.RxUnicastGet(), snapshot.RxBroadcastGet(), snapshot.RxAllGet()
    assert (unicast.PacketCountGet(), unicast.ByteCountGet(), unicast.ByteCountWithCRCGet()) == (
        frames, frames * FRAME_BYTES, frames * (FRAME_BYTES + CRC_BYTES))
    assert (broadcast.PacketCountGet(), broadcast.ByteCountGet()) == (0, 0)
    assert (both.PacketCountGet(), both.ByteCountGet()) == (frames, frames * FRAME_BYTES)
    assert snapshot.RefreshTimestampGet() == now and snapshot.TimestampGet() == now
    assert snapshot.IntervalDurationGet() == SECOND_NS and both.IntervalDurationGet() == SECOND_NS
    assert link.sender.ResultGet().RxAllGet().PacketCountGet() == 0


def test_history_intervals_add_up_to_the_cumulative_count(bm, link):
    history = link.receiver.ResultHistoryGet()
    assert history == link.receiver.ResultHistoryGet()
    assert history.SamplingIntervalDurationGet() == SECOND_NS

    # Frames at 0, 0.4, 0.8, 1.2 and 1.6 s: three in the first interval, two in the second.
    send(link, 5, 400000000)
    link.ctl.advance_clock(3 * SECOND_NS + 1)
    bm.BM().ResultsRefresh([history])

    intervals = history.IntervalGet()
    # The constructor's running interval was closed by now and updated in place.
    assert len(intervals) == history.IntervalLengthGet() == 4
    assert all(isinstance(sample, bm.BurstmillPortResultData) for sample in intervals)
    assert [sample.RxAllGet().PacketCountGet() for sample in intervals] == [3, 2, 0, 0]
    assert sum(sample.RxUnicastGet().ByteCountGet() for sample in intervals) == 5 * FRAME_BYTES
    assert history.CumulativeLatestGet().RxAllGet().PacketCountGet() == 5
    assert history.IntervalLatestGet() == intervals[-2]

    oldest = history.CumulativeGetByIndex(0)
    assert history.CumulativeGetByTime(oldest.TimestampGet()) == oldest
    with pytest.raises(bm.ConfigError):
        history.CumulativeGetByIndex(history.CumulativeLengthGet())
    with pytest.raises(bm.ConfigError):
        history.IntervalGetByTime(oldest.TimestampGet() + 1)
    samples = bm.BurstmillPortResultDataList(intervals)
    assert samples[0] == intervals[0]


@pytest.mark.parametrize("refresh", [
    lambda bm, history: history.Refresh(),
    lambda bm, history: bm.BM().ResultsRefresh([history]),
], ids=["Refresh", "ResultsRefresh"])
def test_a_history_refreshed_every_second_holds_each_interval_once(bm, link, refresh):
    # 3000 frames at 1 ms from 0.5 ms on: three seconds of 1000 frames, then none.
    history = link.receiver.ResultHistoryGet()
    link.ctl.advance_clock(500000)
    send(link, 3000, 1000000)
    link.ctl.advance_clock(SECOND_NS - 500000)
    per_second = [1000, 1000, 1000, 0, 0]
    for seconds in range(1, 6):
        refresh(bm, history)
        intervals, cumulative = history.IntervalGet(), history.CumulativeGet()
        counts = per_second[:seconds] + [0]
        assert [sample.RxAllGet().PacketCountGet() for sample in intervals] == counts
        assert [sample.RxAllGet().PacketCountGet() for sample in cumulative] == [
            sum(counts[:k + 1]) for k in range(len(counts))]
        times = [sample.TimestampGet() for sample in intervals]
        assert [later - earlier for earlier, later in zip(times, times[1:])] == [SECOND_NS] * seconds
        assert [sample.TimestampGet() for sample in cumulative] == times
        link.ctl.advance_clock(SECOND_NS)


# The snapshot's own Clear forgets locally; the port's ResultClear also resets
# the server's counters, so the next refresh reads what arrived since.
@pytest.mark.parametrize("clear, after_refresh", [
    (lambda link, snapshot: snapshot.Clear(), 4),
    (lambda link, snapshot: link.receiver.ResultClear(), 0),
], ids=["snapshot Clear", "port ResultClear"])
def test_clear_keeps_held_objects_valid_and_reads_zero(bm, link, clear, after_refresh):
    snapshot = link.receiver.ResultGet()
    send(link, 4, 1000)
    link.ctl.advance_clock(SECOND_NS)
    snapshot.Refresh()
    held = snapshot.RxAllGet()
    assert held.PacketCountGet() == 4

    clear(link, snapshot)
    assert snapshot.RefreshTimestampGet() == 0
    with pytest.raises(bm.DomainError, match="PacketCount"):
        held.PacketCountGet()

    snapshot.Refresh()
    assert snapshot.RxAllGet() == held
    assert held.PacketCountGet() == after_refresh
    assert snapshot.RxUnicastGet().PacketCountGet() == after_refresh

    send(link, 3, 1000)
    link.ctl.advance_clock(SECOND_NS)
    snapshot.Refresh()
    assert held.PacketCountGet() == after_refresh + 3


def test_port_result_clear_empties_the_history_and_sends_one_reset(bm, link):
    history = link.receiver.ResultHistoryGet()
    link.ctl.advance_clock(2 * SECOND_NS)
    history.Refresh()
    kept = history.CumulativeLatestGet()
    assert history.CumulativeLengthGet() > 0 and history.IntervalLengthGet() > 0

    link.receiver.ResultClear()
    assert (history.CumulativeLengthGet(), history.IntervalLengthGet()) == (0, 0)
    assert history.CumulativeGet() == []
    with pytest.raises(ReferenceError):
        kept.TimestampGet()
    assert [entry.command for entry in link.ctl.journal() if entry.command == "Port.ResetCounters"] == [
        "Port.ResetCounters"]


def test_kept_handles_raise_reference_error_once_the_port_is_destroyed(bm, link):
    snapshot = link.receiver.ResultGet()
    counters = snapshot.RxUnicastGet()
    history = link.receiver.ResultHistoryGet()
    link.ctl.advance_clock(SECOND_NS)
    history.Refresh()
    sample = history.CumulativeLatestGet()
    sample_counters = sample.RxAllGet()

    link.PortDestroy(link.receiver)
    for call in [snapshot.Refresh, counters.PacketCountGet, history.CumulativeLengthGet, sample.TimestampGet,
                 sample_counters.ByteCountGet]:
        with pytest.raises(ReferenceError):
            call()
    with pytest.raises(ReferenceError):
        bm.BM().ResultsRefresh([snapshot])


@pytest.mark.parametrize("value, text", [
    (0, "RxBroadcast"), (1, "RxUnicast"), (2, "RxAll"), (7, "UNKNOWN"), (-1, "UNKNOWN"),
])
def test_counter_type_names(bm, value, text):
    assert bm.ConvertCounterType(value) == text
