"""Frames of a stream through the module: contents, switches, modifiers, tags."""

import pytest


@pytest.fixture
def frame(bm, start_sim):
    """A frame of a stream on "nontrunk-1" of a fresh simulator."""
    simulator = start_sim("--port", "0")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    port = connection.PortCreate("nontrunk-1")
    if not hasattr(port, "TxStreamAdd"):
        bm.BM().ServerRemove(connection)
        pytest.skip("the port does not publish its streams yet")
    stream = port.TxStreamAdd()
    yield stream.FrameAdd()
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


def test_contents_round_trip_as_lower_case_hexadecimal(bm, frame):
    assert frame.BytesGet() == "0" * 120
    frame.BytesSet("0x0A 0x0b" + "00" * 58)
    assert frame.BytesGet() == "0a0b" + "00" * 58
    assert "Contents: 0a0b" in frame.DescriptionGet()


@pytest.mark.parametrize("text, error", [("abc", "ConfigError"), ("0X0A", "ConfigError"), ("00" * 59, "ConfigError")])
def test_contents_refused_raise_config_errors(bm, frame, text, error):
    with pytest.raises(getattr(bm, error)):
        frame.BytesSet(text)


@pytest.mark.parametrize("switch", ["L3AutoChecksum", "L3AutoLength", "L4AutoChecksum", "L4AutoLength"])
def test_switches_are_kept_once_accepted(bm, frame, switch):
    assert not getattr(frame, "Is" + switch + "Enabled")()
    getattr(frame, switch + "Enable")(True)
    assert getattr(frame, "Is" + switch + "Enabled")() and getattr(frame, switch + "Get")()
    assert "Enable" + switch + ": 1" in frame.DescriptionGet()


def test_a_second_field_modifier_is_refused_and_the_kinds_are_told_apart(bm, frame):
    incremental = frame.ModifierFieldIncrementalAdd()
    assert isinstance(incremental, bm.FrameFieldModifierIncremental)
    assert isinstance(incremental, bm.FrameFieldModifier)
    assert (incremental.OffsetGet(), incremental.LengthGet(), incremental.StepGet()) == (56, 2, 1)
    assert frame.ModifierFieldIncrementalGet() == [incremental]
    assert frame.ModifierFieldRandomGet() == []
    with pytest.raises(bm.ConfigError, match="Multiple Frame Field Modifiers"):
        frame.ModifierFieldRandomAdd()

    frame.ModifierFieldIncrementalDestroy(incremental)
    with pytest.raises(ReferenceError):
        incremental.OffsetGet()
    random = frame.ModifierFieldRandomAdd()
    random.MaximumSet(1000)
    assert (random.MinimumGet(), random.MaximumGet()) == (0, 1000)


def test_a_refused_field_modifier_setting_names_the_setting_the_value_and_the_rule(bm, frame):
    random = frame.ModifierFieldRandomAdd()
    random.MinimumSet(10)
    with pytest.raises(bm.ConfigError) as caught:
        random.MaximumSet(5)
    assert str(caught.value) == "Invalid config: field modifier maximum 5 is not above its minimum 10"
    assert (random.MinimumGet(), random.MaximumGet()) == (10, 65535)


def test_size_modifiers_replace_each_other_and_check_sizes(bm, frame):
    growing = frame.ModifierSizeGrowingSet()
    assert frame.ModifierSizeGet() == growing and isinstance(frame.ModifierSizeGet(), bm.FrameSizeModifierGrowing)
    assert (growing.MinimumGet(), growing.MaximumGet(), growing.StepGet(), growing.IterationGet()) == (
        bm.FrameSizeModifier_DEFAULT_MIN_SIZE, bm.FrameSizeModifier_DEFAULT_MAX_SIZE,
        bm.FrameSizeModifierGrowing_DEFAULT_STEP_SIZE, bm.FrameSizeModifierGrowing_DEFAULT_ITERATION)
    with pytest.raises(bm.ConfigError, match="59"):
        growing.MinimumSet(59)

    random = frame.ModifierSizeRandomSet()
    assert isinstance(frame.ModifierSizeGet(), bm.FrameSizeModifierRandom)
    assert frame.ModifierSizeGrowingGet() is None
    with pytest.raises(ReferenceError):
        growing.MinimumGet()
    assert random.StreamGet() == frame.StreamGet()


def test_tags_are_made_once_and_hand_out_snapshots(bm, frame):
    tag = frame.FrameTagTimeGet()
    assert frame.FrameTagTimeGet() == tag and not tag.IsEnabled()
    tag.Enable(True)
    assert tag.IsEnabled()
    with pytest.raises(TypeError):
        tag.Enable(1)
    assert tag.TypeGet() == bm.FrameTagType_TimeStamp
    assert tag.FormatGet().TimeStampFormatGet() == bm.TimeStampFormat_Microseconds
    assert tag.FormatStringGet() == "TimeStamp-Microseconds"
    metrics = tag.MetricsGet()
    assert metrics.FrameTagGet() == tag and isinstance(metrics.FrameTagGet(), bm.FrameTagTx)
    tag.MetricsDestroy()
    with pytest.raises(ReferenceError):
        metrics.LengthGet()

    sequence = frame.FrameTagSequenceGet()
    sequence.PositionSet(12)
    assert sequence.PositionGet() == 12
    with pytest.raises(bm.ConfigError):
        sequence.PositionSet(2 ** 31)
