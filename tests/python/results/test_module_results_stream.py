"""The transmit counters of streams, frames and frame size modifiers through the
module: snapshots, histories and their samples, the batched refresh across
servers and its fallback, against the simulator's traffic on a manual clock."""

import pytest

SECOND_NS = 1000000000
FRAME_BYTES = 60
# Frames to the receiving interface's MAC; padded to the smallest frame.
FRAME_TO_RECEIVER = "00005e005303" + "00" * (FRAME_BYTES - 6)


def connect(bm, simulator):
    """A server connection with a sender on "nontrunk-1" and a receiver on
    "nontrunk-2", both started; `ctl` drives the simulator."""
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.ctl = simulator.ctl
    connection.sender = connection.PortCreate("nontrunk-1")
    connection.receiver = connection.PortCreate("nontrunk-2")
    connection.PortsStartAll()
    return connection


def remove(bm, connection):
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


@pytest.fixture
def link(bm, sim):
    connection = connect(bm, sim)
    yield connection
    remove(bm, connection)


@pytest.fixture
def start_link(bm, start_sim):
    """Starts further simulators (manual clock, test control) and connects to
    each; `profile` is set before the connection reads the server's commands."""
    connections = []

    def start(profile="modern"):
        simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
        simulator.ctl = simulator.control(simulator.connect())
        simulator.ctl.set_profile(profile)
        connections.append(connect(bm, simulator))
        return connections[-1]

    yield start
    for connection in connections:
        remove(bm, connection)


def stream_of(link, frames, gap_ns=1000000):
    """A stream of `frames` frames to the receiver, `gap_ns` apart; not started."""
    stream = link.sender.TxStreamAdd()
    stream.FrameAdd().BytesSet(FRAME_TO_RECEIVER)
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(gap_ns)
    return stream


def commands(link):
    return [entry.command for entry in link.ctl.journal()]


def test_counts_of_stream_frame_size_modifier_and_receiver_agree(bm, link):
    frames = 10
    stream = stream_of(link, frames, gap_ns=1000000)
    frame = stream.FrameGet()[0]
    sizes = frame.ModifierSizeGrowingSet()
    sizes.MinimumSet(60)
    sizes.MaximumSet(63)
    sizes.StepSet(1)
    stream_result, frame_result, size_result = stream.ResultGet(), frame.ResultGet(), sizes.ResultGet()
    assert stream_result == stream.ResultGet() and frame_result == frame.ResultGet()
    assert stream_result.PacketCountGet() == 0

    stream.Start()
    now = link.ctl.advance_clock(SECOND_NS)
    # Nothing moves until a refresh.
    assert stream_result.PacketCountGet() == 0
    receiver = link.receiver.ResultGet()
    bm.BM().ResultsRefresh([stream_result, frame_result, size_result, receiver])

    sent = [60, 61, 62, 63] * 2 + [60, 61]
    for result in (stream_result, frame_result, size_result):
        name = type(result).__name__
        assert (result.PacketCountGet(), result.ByteCountGet()) == (frames, sum(sent)), name
        assert (result.FramesizeMinimumGet(), result.FramesizeMaximumGet()) == (60, 63), name
        assert result.TimestampFirstGet() < result.TimestampLastGet() <= now, name
        assert result.TimestampLastGet() - result.TimestampFirstGet() == (frames - 1) * 1000000, name
        assert result.RefreshTimestampGet() == now, name
    assert [size_result.PacketCountGet(size) for size in (59, 60, 61, 62, 63, 64)] == [0, 3, 3, 2, 2, 0]
    assert (size_result.PacketCountBelowMinimumGet(), size_result.PacketCountAboveMaximumGet()) == (0, 0)
    assert receiver.RxUnicastGet().PacketCountGet() == frames
    assert receiver.RxUnicastGet().ByteCountGet() == sum(sent)


@pytest.mark.parametrize("owner", [lambda stream: stream, lambda stream: stream.FrameGet()[0]],
                         ids=["stream", "frame"])
def test_history_intervals_add_up_to_the_cumulative_count(bm, link, owner):
    stream = stream_of(link, 10, gap_ns=400000000)
    history = owner(stream).ResultHistoryGet()
    assert history == owner(stream).ResultHistoryGet()
    assert history.SamplingIntervalDurationGet() == SECOND_NS

    # Frames at 0.1, 0.5, ... 3.7 s after the sampling began; the fifth
    # interval runs until just before 5 s and sends nothing.
    link.ctl.advance_clock(SECOND_NS // 10)
    stream.Start()
    link.ctl.advance_clock(5 * SECOND_NS - SECOND_NS // 10 - 1)
    bm.BM().ResultsRefresh([history])

    intervals = history.IntervalGet()
    assert len(intervals) == history.IntervalLengthGet() == 5
    assert [sample.PacketCountGet() for sample in intervals] == [3, 2, 3, 2, 0]
    assert sum(sample.ByteCountGet() for sample in intervals) == history.CumulativeLatestGet().ByteCountGet()
    assert history.CumulativeLatestGet().PacketCountGet() == 10
    assert [sample.PacketCountGet() for sample in history.CumulativeGet()] == [3, 5, 8, 10, 10]
    assert all(sample.IntervalDurationGet() == SECOND_NS for sample in intervals)
    assert history.IntervalLatestGet() == intervals[-2]
    assert history.IntervalGetByIndex(4) == intervals[4]

    oldest = history.CumulativeGetByIndex(0)
    assert history.CumulativeGetByTime(oldest.TimestampGet()) == oldest
    with pytest.raises(bm.ConfigError):
        history.IntervalGetByIndex(5)
    with pytest.raises(bm.ConfigError):
        history.IntervalGetByTime(oldest.TimestampGet() + 1)


@pytest.mark.parametrize("refresh", [
    lambda bm, history: history.Refresh(),
    lambda bm, history: bm.BM().ResultsRefresh([history]),
], ids=["Refresh", "ResultsRefresh"])
@pytest.mark.parametrize("owner", [lambda stream: stream, lambda stream: stream.FrameGet()[0]],
                         ids=["stream", "frame"])
def test_a_history_refreshed_every_second_holds_each_interval_once(bm, link, owner, refresh):
    # 3000 frames at 1 ms from 0.5 ms on: three seconds of 1000 frames, then none.
    stream = stream_of(link, 3000, gap_ns=1000000)
    history = owner(stream).ResultHistoryGet()
    link.ctl.advance_clock(500000)
    stream.Start()
    link.ctl.advance_clock(SECOND_NS - 500000)
    per_second = [1000, 1000, 1000, 0, 0]
    for seconds in range(1, 6):
        refresh(bm, history)
        intervals, cumulative = history.IntervalGet(), history.CumulativeGet()
        counts = per_second[:seconds] + [0]
        assert [sample.PacketCountGet() for sample in intervals] == counts
        assert [sample.PacketCountGet() for sample in cumulative] == [sum(counts[:k + 1]) for k in range(len(counts))]
        times = [sample.TimestampGet() for sample in intervals]
        assert [later - earlier for earlier, later in zip(times, times[1:])] == [SECOND_NS] * seconds
        assert [sample.TimestampGet() for sample in cumulative] == times
        link.ctl.advance_clock(SECOND_NS)
    assert history.CumulativeLatestGet().PacketCountGet() == 3000


@pytest.mark.parametrize("owner", [lambda stream: stream, lambda stream: stream.FrameGet()[0]],
                         ids=["stream", "frame"])
def test_sampling_settings_reach_the_server(bm, link, owner):
    interval_ns = SECOND_NS // 4
    stream = stream_of(link, 1)
    history = owner(stream).ResultHistoryGet()
    history.SamplingIntervalDurationSet(interval_ns)
    history.SamplingBufferLengthSet(3)
    assert history.IntervalLengthGet() == 0
    link.ctl.clear_journal()
    assert (history.SamplingIntervalDurationGet(), history.SamplingBufferLengthGet()) == (interval_ns, 3)
    assert commands(link) == []

    history.Refresh()
    start = history.CumulativeLatestGet().TimestampGet()
    link.ctl.advance_clock(10 * interval_ns + 1)
    history.Refresh()
    # Of the ten closed intervals the server kept two, then the running one;
    # each sample is stamped with the end of its interval.
    times = [sample.TimestampGet() for sample in history.IntervalGet()]
    assert times == [start, start + 8 * interval_ns, start + 9 * interval_ns, start + 10 * interval_ns]
    assert all(sample.IntervalDurationGet() == interval_ns for sample in history.IntervalGet())


def test_one_batched_request_per_server_and_result_type(bm, start_link):
    links = [start_link(), start_link()]
    # 25 streams with one frame each per server: 100 snapshots; stream k sends k + 1 frames.
    per_server = []
    for link in links:
        rows = []
        for k in range(25):
            stream = stream_of(link, k + 1)
            rows += [(stream.ResultGet(), k + 1), (stream.FrameGet()[0].ResultGet(), k + 1)]
            stream.Start()
        link.ctl.advance_clock(SECOND_NS)
        link.ctl.clear_journal()
        per_server.append(rows)
    # Servers and result types interleaved.
    snapshots, expected = zip(*[row for pair in zip(*per_server) for row in pair])

    bm.BM().ResultsRefresh(list(snapshots))

    for link in links:
        assert sorted(commands(link)) == ["Frame.GetCumulativeSnapshot/Batch", "Stream.GetCounters/Batch"]
    assert [snapshot.PacketCountGet() for snapshot in snapshots] == list(expected)


@pytest.mark.parametrize("profile, sent", [
    # Histories are asked one per request (the server hands each interval out
    # once: a record failing in a shared request would cost the others theirs).
    ("modern", ["Frame.GetFrameSizeModifierResult/Batch"] + ["Frame.GetHistoryCounters/Batch"] * 3
     + ["Stream.GetCounters/Batch"]),
    ("legacy", ["Frame.GetFrameSizeModifierResult"] * 3 + ["Frame.GetHistoryCounters"] * 3
     + ["Stream.GetCounters"] * 3),
])
def test_refresh_falls_back_to_single_requests_without_the_batched_command(bm, start_link, profile, sent):
    link = start_link(profile)
    results, expected = [], []
    for frames in (2, 3, 4):
        stream = stream_of(link, frames)
        frame = stream.FrameGet()[0]
        results += [stream.ResultGet(), frame.ResultHistoryGet(), frame.ModifierSizeRandomSet().ResultGet()]
        expected += [frames] * 3
        stream.Start()
    link.ctl.advance_clock(SECOND_NS)
    link.ctl.clear_journal()

    bm.BM().ResultsRefresh(results)

    assert sorted(commands(link)) == sent
    counts = [r.CumulativeLatestGet().PacketCountGet() if isinstance(r, bm.FrameResultHistory)
              else r.PacketCountGet() for r in results]
    assert counts == expected


@pytest.mark.parametrize("owner, command", [
    (lambda stream: stream, "Stream.ClearCounters"),
    (lambda stream: stream.FrameGet()[0], "Frame.ClearCounters"),
], ids=["stream", "frame"])
def test_result_clear_resets_the_server_and_forgets_locally(bm, link, owner, command):
    stream = stream_of(link, 4)
    snapshot, history = owner(stream).ResultGet(), owner(stream).ResultHistoryGet()
    stream.Start()
    link.ctl.advance_clock(SECOND_NS + 1)
    bm.BM().ResultsRefresh([snapshot, history])
    kept = history.CumulativeLatestGet()
    assert snapshot.PacketCountGet() == kept.PacketCountGet() == 4
    link.ctl.clear_journal()

    owner(stream).ResultClear()
    assert commands(link) == [command]
    assert snapshot.RefreshTimestampGet() == 0
    with pytest.raises(bm.DomainError, match="PacketCount"):
        snapshot.PacketCountGet()
    assert (history.CumulativeLengthGet(), history.IntervalLengthGet()) == (0, 0)
    with pytest.raises(ReferenceError):
        kept.PacketCountGet()

    bm.BM().ResultsRefresh([snapshot, history])
    assert snapshot.PacketCountGet() == history.CumulativeLatestGet().PacketCountGet() == 0


# The frame's ResultClear clears its size modifier's counters on the server;
# the modifier's own ResultClear only forgets them until the next refresh.
@pytest.mark.parametrize("clear, after_refresh", [
    (lambda frame, modifier: frame.ResultClear(), 0),
    (lambda frame, modifier: modifier.ResultClear(), 5),
], ids=["frame ResultClear", "modifier ResultClear"])
def test_size_modifier_result_clear(bm, link, clear, after_refresh):
    stream = stream_of(link, 5)
    frame = stream.FrameGet()[0]
    modifier = frame.ModifierSizeGrowingSet()
    result = modifier.ResultGet()
    stream.Start()
    link.ctl.advance_clock(SECOND_NS)
    result.Refresh()
    assert result.PacketCountGet(60) == 1

    clear(frame, modifier)
    assert result.RefreshTimestampGet() == 0 and result.PacketCountGet(60) == 0
    with pytest.raises(bm.DomainError, match="PacketCount"):
        result.PacketCountGet()

    result.Refresh()
    assert result.PacketCountGet() == after_refresh


def test_kept_handles_raise_reference_error_once_the_stream_is_removed(bm, link):
    stream = stream_of(link, 3)
    frame = stream.FrameGet()[0]
    stream_result, stream_history = stream.ResultGet(), stream.ResultHistoryGet()
    frame_result, frame_history = frame.ResultGet(), frame.ResultHistoryGet()
    size_result = frame.ModifierSizeRandomSet().ResultGet()
    samples = [stream_history.CumulativeLatestGet(), frame_history.IntervalLatestGet()]
    other = stream_of(link, 1).ResultGet()

    link.sender.TxStreamRemove(stream)
    for result in [stream_result, stream_history, frame_result, frame_history, size_result]:
        with pytest.raises(ReferenceError):
            result.Refresh()
        with pytest.raises(ReferenceError):
            bm.BM().ResultsRefresh([other, result])
    for sample in samples:
        with pytest.raises(ReferenceError):
            sample.PacketCountGet()
    # The stream that stays is untouched.
    bm.BM().ResultsRefresh([other])
    assert other.PacketCountGet() == 0


def test_an_object_that_is_no_result_among_results_is_refused_before_anything_is_sent(bm, link):
    stream = stream_of(link, 1)
    result = stream.ResultGet()
    link.ctl.clear_journal()
    with pytest.raises(TypeError):
        bm.BM().ResultsRefresh([result, result, stream])
    assert commands(link) == []
