"""Streams of a port through the module: settings, frames, modifiers, runtime status."""

import pytest



@pytest.fixture
def traffic(bm, start_sim):
    """A connection to a simulator with a manual clock and its control client
    (`traffic.sim.ctl`); a port on "nontrunk-1" is `traffic.port`."""
    simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
    simulator.ctl = simulator.control(simulator.connect())
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.sim = simulator
    connection.port = connection.PortCreate("nontrunk-1")
    if not hasattr(connection.port, "TxStreamAdd"):
        bm.BM().ServerRemove(connection)
        pytest.skip("the port does not publish its streams yet")
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


def test_new_stream_holds_the_defaults(bm, traffic):
    stream = traffic.port.TxStreamAdd()
    assert isinstance(stream, bm.Stream) and isinstance(stream, bm.GroupSchedulableObject)
    assert (stream.NumberOfFramesGet(), stream.InterFrameGapGet(), stream.InitialTimeToWaitGet()) == (
        100, 10000000, 0)
    assert stream.PortGet() == traffic.port and traffic.port.TxStreamGet() == [stream]


# One row per setting: its name, the default, a value the server accepts, one it
# refuses, and the description line the accepted value gives (if checked).
STREAM_SETTINGS = [
    ("NumberOfFrames", 100, -1, -2, "NumberOfFrames: -1"),
    ("InterFrameGap", 10000000, 2 ** 40, 0, None),
    ("InitialTimeToWait", 0, 1500, -1, None),
]


@pytest.mark.parametrize("name, default, value, refused, described", STREAM_SETTINGS,
                         ids=[row[0] for row in STREAM_SETTINGS])
def test_a_setting_keeps_an_accepted_value_and_a_refused_one_raises_and_changes_nothing(
        bm, traffic, name, default, value, refused, described):
    stream = traffic.port.TxStreamAdd()
    set_, get = getattr(stream, name + "Set"), getattr(stream, name + "Get")
    assert get() == default
    with pytest.raises(bm.ConfigError):
        set_(refused)
    assert get() == default
    set_(value)
    assert get() == value
    if described:
        assert described in stream.DescriptionGet()


def test_frames_are_listed_in_creation_order_and_a_destroyed_one_is_gone(bm, traffic):
    stream = traffic.port.TxStreamAdd()
    first, second = stream.FrameAdd(), stream.FrameAdd()
    assert stream.FrameGet() == [first, second]
    stream.FrameDestroy(first)
    assert stream.FrameGet() == [second]
    with pytest.raises(ReferenceError):
        first.BytesGet()


def test_modifiers_come_back_as_their_own_class(bm, traffic):
    stream = traffic.port.TxStreamAdd()
    with pytest.raises(bm.TechnicalError, match="^Technical error: Stream id [0-9]+ has no timing modifier$"):
        stream.ModifierTimingGet()
    assert stream.ModifierFrameGet() is None

    burst = stream.MultipleBurstModifierAdd()
    burst.BurstSizeSet(10)
    held = stream.ModifierTimingGet()
    assert isinstance(held, bm.MultipleBurstModifier) and held == burst
    assert (held.BurstSizeGet(), held.InterBurstGapGet()) == (10, 1000000000)
    assert held.GetModifierType() == bm.ModifierType_MultiBurst and held.GetBurstmillStream() == stream

    normal = stream.NormalDistributionTimingModifierAdd()
    assert stream.ModifierTimingGet().VarianceGet() == 10000000
    with pytest.raises(ReferenceError):
        burst.BurstSizeGet()
    stream.ModifierTimingDestroy()
    with pytest.raises(ReferenceError):
        normal.VarianceGet()

    growing = stream.GrowingSizeModifierAdd()
    assert isinstance(stream.ModifierFrameGet(), bm.StreamGrowingSizeModifier)
    assert stream.ModifierFrameGet().GetModifierType() == bm.ModifierType_GrowingSize
    assert isinstance(stream.RandomSizeModifierAdd(), bm.StreamRandomSizeModifier)
    with pytest.raises(ReferenceError):
        growing.MinimumGet()


@pytest.mark.parametrize("value", [59, -1, 2 ** 32 + 60, 9015])
def test_stream_size_modifier_refuses_sizes_it_cannot_apply(bm, traffic, value):
    stream = traffic.port.TxStreamAdd()
    frame = stream.FrameAdd()
    modifier = stream.GrowingSizeModifierAdd()
    with pytest.raises(bm.ConfigError):
        modifier.MaximumSet(value)
    assert modifier.MaximumGet() == 1514
    assert frame.ModifierSizeGrowingGet().MaximumGet() == 1514


def test_recommit_gives_a_late_frame_the_stream_setting(bm, traffic):
    stream = traffic.port.TxStreamAdd()
    modifier = stream.RandomSizeModifierAdd()
    modifier.MaximumSet(128)
    late = stream.FrameAdd()
    assert late.ModifierSizeRandomGet() is None
    modifier.ReCommitValues(late)
    assert late.ModifierSizeRandomGet().MaximumGet() == 128


def test_runtime_status_follows_the_clock(bm, traffic):
    stream = traffic.port.TxStreamAdd()
    stream.FrameAdd()
    stream.NumberOfFramesSet(5)
    stream.InterFrameGapSet(1000)
    status = stream.StatusGet()
    assert status == stream.StatusGet() and isinstance(status, bm.AbstractRefreshableResult)
    assert (status.StatusGet(), status.ErrorStatusGet(), status.ErrorSourceGet()) == (
        bm.StreamRuntimeStatus.transmit_status_INACTIVE, bm.StreamRuntimeStatus.transmit_error_status_NONE,
        bm.StreamRuntimeStatus.transmit_error_source_NONE)

    stream.Start()
    bm.BM().ResultsRefresh([status])
    assert status.StatusGet() == bm.StreamRuntimeStatus.transmit_status_ACTIVE
    assert status.RefreshTimestampGet() == traffic.sim.ctl.clock()

    traffic.sim.ctl.advance_clock(10000)
    status.Refresh()
    assert bm.ConvertRuntimeTransmitStatus(status.StatusGet()) == "Inactive"


def test_status_texts_and_constants(bm):
    assert [bm.ConvertRuntimeTransmitStatus(value) for value in (-1, 0, 1)] == [
        "UnknownTransmitStatus", "Inactive", "Active"]
    assert bm.ConvertRuntimeTransmitErrorStatus(1) == "OutOfResources"
    assert bm.ConvertRuntimeTransmitErrorSource(-1) == "UnknownErrorSource"
    assert bm.ConvertRuntimeTransmitErrorSource(3) == "TxUser"
    with pytest.raises(bm.ConfigError, match="transmit_error_source has no value 4"):
        bm.ConvertRuntimeTransmitErrorSource(4)


def test_schedule_group_starts_its_streams(bm, traffic):
    stream = traffic.port.TxStreamAdd()
    stream.FrameAdd()
    stream.NumberOfFramesSet(-1)
    group = bm.BM().ScheduleGroupCreate()
    group.MembersAdd(stream)
    group.Prepare()
    group.Start()
    assert stream.StatusGet().StatusGet() == bm.StreamRuntimeStatus.transmit_status_ACTIVE
    group.Stop()
    stream.StatusGet().Refresh()
    assert stream.StatusGet().StatusGet() == bm.StreamRuntimeStatus.transmit_status_INACTIVE


def test_removed_stream_leaves_its_group_and_its_handle_fails(bm, traffic):
    stream, staying = traffic.port.TxStreamAdd(), traffic.port.TxStreamAdd()
    group = bm.BM().ScheduleGroupCreate()
    group.MembersAdd(stream)
    group.MembersAdd(staying)
    traffic.port.TxStreamRemove(stream)
    assert group.MembersGet() == [staying] and traffic.port.TxStreamGet() == [staying]
    with pytest.raises(ReferenceError, match="Stream"):
        stream.Start()
    with pytest.raises(ValueError,
                       match=r"^BurstmillPort\.TxStreamRemove\(\) argument 1 \(stream\) must be Stream, not None$"):
        traffic.port.TxStreamRemove(None)
    streams = bm.StreamList([staying])
    assert streams[0] == staying
