"""The latency analysers of a port through the module: the distribution's
range, tag handling and what each measures (their lists and filters are
test_module_rx.py's, with every receive analyser)."""

import pytest


@pytest.fixture
def port(bm, start_sim):
    """A port on "nontrunk-1" of a fresh simulator."""
    simulator = start_sim("--port", "0")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    receiver = connection.PortCreate("nontrunk-1")
    yield receiver
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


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


def test_each_stream_has_its_own_latency_through_its_filter(bm, start_sim):
    from wireclient import Int32, Int64

    simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
    ctl = simulator.control(simulator.connect())
    ctl._call("Sim.Link.Set", Int64(3000), Int64(0), Int32(0), Int32(0))
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    try:
        sender, receiver = connection.PortCreate("nontrunk-1"), connection.PortCreate("nontrunk-2")
        analysers = {}
        # A microsecond apart (the time stamps' resolution), so that neither
        # waits for the other on the receiving line.
        for ethertype, count, wait in (("88b5", 30, 0), ("88b6", 20, 1000)):
            stream = sender.TxStreamAdd()
            stream.NumberOfFramesSet(count)
            stream.InterFrameGapSet(2000)
            stream.InitialTimeToWaitSet(wait)
            frame = stream.FrameAdd()
            frame.BytesSet("ffffffffffff" "00005e0053aa" + ethertype + "00" * 50)
            frame.FrameTagTimeGet().Enable(True)
            analyser = receiver.RxLatencyBasicAdd()
            analyser.FilterSet(f"ether proto 0x{ethertype}")
            analysers[ethertype] = (analyser, count)
        receiver.Start()
        sender.Start()
        ctl.advance_clock(1_000_000)

        # The analysers' ids, in creation order, from their filter commands.
        ids = [entry.arguments[0] for entry in ctl.journal() if entry.command == "Latency.Basic.SetFilter"]
        for analyser_id, (ethertype, (analyser, count)) in zip(ids[1::2], analysers.items()):
            counters = {name.text: value.value for name, value in ctl._call("Sim.Rx.Counters", analyser_id)}
            assert counters["PacketCount"] == count, ethertype
            assert counters["PacketCountInvalid"] == 0
            assert (counters["MinimumLatency"], counters["AverageLatency"], counters["MaximumLatency"]) == (
                3000, 3000, 3000)
    finally:
        bm.BM().ServerRemove(connection)
