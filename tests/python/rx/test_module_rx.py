"""Receive analysers of a port through the module: filters, counts, tags, lists."""

from collections import namedtuple

import pytest

# One analyser family as the port hands it out: its class, its bases, the stem
# of the port's Add/Get/Remove methods, a getter of its own, whether it reads a
# tag and whether its description shows the filter.
Family = namedtuple("Family", "cls bases methods getter tagged describes_filter")

FAMILIES = [
    Family("TriggerBasic", ("Trigger", "Rx"), "RxTriggerBasic", "FilterGet", False, True),
    Family("TriggerSizeDistribution", ("Trigger", "Rx"), "RxTriggerSizeDistribution", "FilterGet", False, False),
    Family("OutOfSequence", ("TaggedRx", "Rx"), "RxOutOfSequenceBasic", "FilterGet", True, True),
    Family("LatencyBasic", ("Latency", "TaggedRx", "Rx"), "RxLatencyBasic", "FilterGet", True, True),
    Family("LatencyDistribution", ("Latency", "TaggedRx", "Rx"), "RxLatencyDistribution", "RangeGet", True, True),
]


def methods(port, family):
    """The port's Add, Get and Remove methods of the family."""
    return tuple(getattr(port, family.methods + verb) for verb in ("Add", "Get", "Remove"))


@pytest.fixture
def rx(bm, start_sim):
    """A connection to a simulator with a manual clock and its control client
    (`rx.sim.ctl`); a sender port `rx.sender` and a receiver port `rx.receiver`."""
    simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
    simulator.ctl = simulator.control(simulator.connect())
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.sim = simulator
    connection.sender = connection.PortCreate("nontrunk-1")
    connection.receiver = connection.PortCreate("nontrunk-2")
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


def udp_to(host, size=64):
    """A broadcast UDP frame to 1.1.1.<host> port 4096, as the hex text Frame.BytesSet takes."""
    headers = ("ffffffffffff" "00005e0053aa" "0800" "4500" f"{size - 14:04x}" "00000000" "4011" "0000"
               "c0000201" f"010101{host:02x}" "1000" "1000" f"{size - 34:04x}" "0000")
    return headers + "0" * (2 * size - len(headers))


def add_stream(port, host, count):
    stream = port.TxStreamAdd()
    frame = stream.FrameAdd()
    frame.BytesSet(udp_to(host))
    stream.NumberOfFramesSet(count)
    stream.InterFrameGapSet(1000)
    return stream


def server_counters(ctl, command):
    """What the simulator counted for the analyser that last received `command`
    (its first argument names it)."""
    analyser_id = [entry.arguments[0] for entry in ctl.journal() if entry.command == command][-1]
    return {name.text: value.value for name, value in ctl._call("Sim.Rx.Counters", analyser_id)}


def test_a_trigger_filtering_one_of_two_streams_counts_exactly_that_streams_frames(bm, rx):
    trigger = rx.receiver.RxTriggerBasicAdd()
    assert isinstance(trigger, bm.TriggerBasic) and isinstance(trigger, bm.Trigger) and isinstance(trigger, bm.Rx)
    assert trigger.FilterGet() == ""
    trigger.FilterSet("ip dst 1.1.1.2")
    assert trigger.FilterGet() == "ip dst 1.1.1.2"
    add_stream(rx.sender, 2, 30)
    add_stream(rx.sender, 3, 20)
    rx.receiver.Start()
    rx.sender.Start()
    rx.sim.ctl.advance_clock(100000)
    assert server_counters(rx.sim.ctl, "Trigger.SetFilter")["PacketCount"] == 30


@pytest.mark.parametrize("family", FAMILIES, ids=lambda family: family.cls)
def test_a_filter_is_kept_and_one_the_server_cannot_compile_is_a_config_error(bm, rx, family):
    add, _, _ = methods(rx.receiver, family)
    analyser = add()
    assert analyser.FilterGet() == ""
    analyser.FilterSet("udp")
    assert analyser.FilterGet() == "udp"
    assert ("Filter: udp" in analyser.DescriptionGet()) == family.describes_filter
    with pytest.raises(bm.ConfigError, match="Bad filter"):
        analyser.FilterSet("udp port")
    assert analyser.FilterGet() == "udp"


def test_tag_settings_come_from_a_transmit_tag_of_the_same_type_only(bm, rx):
    analyser = rx.receiver.RxOutOfSequenceBasicAdd()
    frame = rx.sender.TxStreamAdd().FrameAdd()
    frame.FrameTagTimeGet().Enable(True)
    sequence = frame.FrameTagSequenceGet()
    sequence.Enable(True)
    with pytest.raises(bm.ConfigError, match="FrameTag is of incorrect Type"):
        analyser.FrameTagSet(frame.FrameTagTimeGet())
    analyser.FrameTagSet(sequence)
    tag = analyser.FrameTagGet()
    assert isinstance(tag, bm.FrameTagRx) and tag == analyser.FrameTagGet()
    assert tag.PositionGet() == sequence.PositionGet() == 12
    analyser.FrameTagDefaultSet()
    assert tag.PositionGet() == 4


@pytest.mark.parametrize("family", [one for one in FAMILIES if one.tagged], ids=lambda family: family.cls)
def test_a_receive_tag_hands_out_its_analyser_in_the_analysers_own_class(bm, rx, family):
    analyser = methods(rx.receiver, family)[0]()
    owner = analyser.FrameTagGet().GetBurstmillTaggedRx()
    assert owner == analyser and type(owner) is getattr(bm, family.cls)
    getattr(owner, family.getter)()
    owner.FilterSet("udp")
    assert analyser.FilterGet() == "udp"


@pytest.mark.parametrize("family", FAMILIES, ids=lambda family: family.cls)
def test_lists_keep_creation_order_and_a_removed_analyser_raises_reference_error(bm, rx, family):
    add, get, remove = methods(rx.receiver, family)
    first, second = add(), add()
    for cls in (family.cls,) + family.bases:
        assert isinstance(first, getattr(bm, cls)), cls
    assert list(get()) == [first, second]
    assert type(get()).__name__ == family.cls + "List"
    tag = first.FrameTagGet() if family.tagged else None
    remove(first)
    assert list(get()) == [second]
    with pytest.raises(ReferenceError):
        getattr(first, family.getter)()
    if tag is not None:
        with pytest.raises(ReferenceError):
            tag.PositionGet()
    with pytest.raises(ValueError, match=rf"argument 1 \(\w+\) must be {family.cls}, not None$"):
        remove(None)


def test_size_distribution_counts_per_size_of_the_senders_growing_sizes(bm, rx):
    sizes = rx.receiver.RxTriggerSizeDistributionAdd()
    stream = add_stream(rx.sender, 2, 9)
    growing = stream.FrameGet()[0].ModifierSizeGrowingSet()
    growing.MinimumSet(64)
    growing.MaximumSet(66)
    rx.receiver.Start()
    rx.sender.Start()
    rx.sim.ctl.advance_clock(100000)
    analyser_id = [entry.arguments[0] for entry in rx.sim.ctl.journal()
                   if entry.command == "SizeDistribution.SetFilter"][-1]
    counts = [(size.value, packets.value) for size, packets in rx.sim.ctl._call("Sim.Rx.SizeCounts", analyser_id)]
    assert counts == [(64, 3), (65, 3), (66, 3)]
    sizes.ResultClear()
    assert list(rx.sim.ctl._call("Sim.Rx.SizeCounts", analyser_id)) == []
