"""The latency analysers of a port through the module: child lists, settings,
tag handling and checked handles."""

import pytest


@pytest.fixture
def port(bm, start_sim):
    """A port on "nontrunk-1" of a fresh simulator, with a time-stamped frame."""
    simulator = start_sim("--port", "0")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    receiver = connection.PortCreate("nontrunk-1")
    yield receiver
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


def test_both_analysers_are_listed_in_creation_order_and_removed(bm, port):
    first, second = port.RxLatencyBasicAdd(), port.RxLatencyBasicAdd()
    tracker = port.RxLatencyDistributionAdd()
    assert isinstance(first, bm.LatencyBasic) and isinstance(first, bm.Latency)
    assert isinstance(tracker, bm.LatencyDistribution) and isinstance(tracker, bm.TaggedRx)
    assert list(port.RxLatencyBasicGet()) == [first, second]
    assert list(port.RxLatencyDistributionGet()) == [tracker]

    port.RxLatencyBasicRemove(first)
    port.RxLatencyDistributionRemove(tracker)
    assert list(port.RxLatencyBasicGet()) == [second]
    assert list(port.RxLatencyDistributionGet()) == []
    with pytest.raises(ReferenceError):
        first.FilterGet()
    with pytest.raises(ReferenceError):
        tracker.RangeGet()


def test_the_filter_is_kept_and_described(bm, port):
    analyser = port.RxLatencyBasicAdd()
    assert analyser.FilterGet() == ""
    analyser.FilterSet("udp")
    assert analyser.FilterGet() == "udp"
    assert "Filter: udp" in analyser.DescriptionGet()


def test_the_range_is_a_pair_and_the_server_refuses_an_inverted_one(bm, port):
    tracker = port.RxLatencyDistributionAdd()
    assert isinstance(tracker.RangeGet(), bm.Int64Pair)
    assert (tracker.RangeGet().first, tracker.RangeGet().second) == (0, 1_000_000_000)
    tracker.RangeSet(0, 10_000)
    assert (tracker.RangeMinimumGet(), tracker.RangeMaximumGet()) == (0, 10_000)
    assert (tracker.BucketWidthGet(), tracker.BucketCountGet()) == (100, 100)
    with pytest.raises(bm.ConfigError):
        tracker.RangeSet(10_000, 0)
    assert (tracker.RangeMinimumGet(), tracker.RangeMaximumGet()) == (0, 10_000)


def test_tag_settings_come_from_a_transmit_tag(bm, port):
    frame = port.TxStreamAdd().FrameAdd()
    time_stamp, sequence = frame.FrameTagTimeGet(), frame.FrameTagSequenceGet()
    time_stamp.PositionSet(24)
    analyser, tracker = port.RxLatencyBasicAdd(), port.RxLatencyDistributionAdd()

    analyser.FrameTagSet(time_stamp)
    assert analyser.FrameTagGet().PositionGet() == 24
    with pytest.raises(bm.ConfigError):
        analyser.FrameTagSet(sequence)

    # The distribution analyser leaves the type to the server.
    tracker.FrameTagSet(sequence)
    assert tracker.FrameTagGet().PositionGet() == sequence.PositionGet()


def test_a_position_the_wire_cannot_carry_is_refused(bm, port):
    analyser = port.RxLatencyBasicAdd()
    with pytest.raises(bm.ConfigError):
        analyser.FrameTagGet().PositionSet(2**31)
    assert analyser.FrameTagGet().PositionGet() == 8
