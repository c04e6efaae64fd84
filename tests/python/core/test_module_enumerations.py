"""The API's enumerations in Python: every constant and every value a call
returns is an int of its enumeration's class, each enumeration has its
conversion to text under one name, and no conversion or call labels or takes a
value of another enumeration. The enumerations are read from the module
itself, so that one published later is covered without a list to extend."""

import json
import pickle

import pytest

import burstmill
import test_surface

# Published enumeration name -> the class of its values, as the module made them.
ENUMERATIONS = dict(burstmill._enumerations)
# (enumeration, constant name, value) of every published constant of an enumeration.
CONSTANTS = [(name, constant, getattr(burstmill, constant)) for name in sorted(ENUMERATIONS)
             for constant in sorted(vars(burstmill)) if constant.startswith(name + "_")
             and isinstance(getattr(burstmill, constant), ENUMERATIONS[name])]
# The conversions the module has always had under names of their own.
OLDER_NAMES = {
    "LogLevel": "ConvertToString", "IGMPVersion": "IGMPVersionToString", "MLDVersion": "MLDVersionToString",
    "MulticastSourceFilter": "MulticastFilterToString", "NetworkInterfaceType": "NetworkInterfaceTypeToString",
    "StreamRuntimeStatus_transmit_status": "ConvertRuntimeTransmitStatus",
    "StreamRuntimeStatus_transmit_error_status": "ConvertRuntimeTransmitErrorStatus",
    "StreamRuntimeStatus_transmit_error_source": "ConvertRuntimeTransmitErrorSource",
    "BurstmillPortResultRxData_CounterType": "ConvertCounterType",
    "HTTPClient_RequestStartType": "ConvertRequestStartTypeToString", "HTTPSessionInfo_Role": "ConvertRoleToString",
}


def values(name):
    return [value for enumeration, _, value in CONSTANTS if enumeration == name]


def to_text(name):
    return getattr(burstmill, f"Convert{name}ToString")


def test_every_constant_of_the_surface_is_a_value_of_an_enumeration_or_a_class_constant():
    class_constants = {"Burstmill_DefaultTimeout", "FrameSizeModifier_DEFAULT_MIN_SIZE",
                       "FrameSizeModifier_DEFAULT_MAX_SIZE", "FrameSizeModifierGrowing_DEFAULT_ITERATION",
                       "FrameSizeModifierGrowing_DEFAULT_STEP_SIZE"}
    tagged = {constant for _, constant, _ in CONSTANTS}
    assert sorted(set(test_surface.CONSTANTS) - class_constants - tagged) == []
    assert [name for name in class_constants if type(getattr(burstmill, name)) is not int] == []


@pytest.mark.parametrize("name, constant, value", CONSTANTS, ids=[row[1] for row in CONSTANTS])
def test_a_constant_is_its_number_as_a_value_of_its_enumeration(name, constant, value):
    import _burstmill

    # An alias kept for scripts may be the shadow module's alone.
    held = getattr(_burstmill, constant, value)
    assert type(held) is type(value) is ENUMERATIONS[name] and held == value
    # Shown as the constant's name (as the first of them, where a value has two).
    assert repr(value) in {other for enumeration, other, same in CONSTANTS if enumeration == name and same == value}
    assert str(value) == f"{value}" == "%d" % value == json.dumps(value) == str(int(value))
    assert pickle.loads(pickle.dumps(value)) == value
    assert hash(value) == hash(int(value)) and {int(value): 1}[value] == 1


def test_a_nested_enumeration_s_constants_on_its_class_are_values_too(bm):
    assert type(bm.HTTPClient.RequestStartType_Scheduled) is ENUMERATIONS["HTTPClient_RequestStartType"]
    assert type(bm.CapabilityValue.Type_STRING) is ENUMERATIONS["CapabilityValue_Type"]
    assert bm.CapabilityValue.Type_STRING == 2


@pytest.mark.parametrize("name", sorted(ENUMERATIONS))
def test_every_enumeration_converts_each_of_its_values_to_its_own_text(name):
    convert = to_text(name)
    texts = [convert(value) for value in values(name)]
    assert all(isinstance(text, str) and text for text in texts)
    assert len(set(texts)) == len({int(value) for value in values(name)}), texts
    # A plain number converts as the value does.
    assert [convert(int(value)) for value in values(name)] == texts
    if name in OLDER_NAMES:
        assert getattr(burstmill, OLDER_NAMES[name]) is convert


@pytest.mark.parametrize("name", sorted(ENUMERATIONS))
def test_a_conversion_refuses_every_value_of_another_enumeration(name):
    convert = to_text(name)
    labelled = []
    for other, constant, value in CONSTANTS:
        if other == name:
            continue
        try:
            labelled.append(f"{constant}: {convert(value)!r}")
        except TypeError as error:
            assert constant in str(error) or repr(value) in str(error)
    assert labelled == []


# Conversions whose text for a number outside their enumeration is a fallback
# of their own rather than an error.
FALLBACKS = {"BurstmillPortResultRxData_CounterType": "UNKNOWN", "NetworkInterfaceType": "unknown"}


@pytest.mark.parametrize("name", sorted(ENUMERATIONS))
def test_a_conversion_refuses_a_number_outside_its_enumeration(bm, name):
    above = max(int(value) for value in values(name)) + 1
    if name in FALLBACKS:
        assert to_text(name)(above) == FALLBACKS[name]
        return
    # Also numbers beyond what the enumeration's type holds (a one-byte one's
    # 256 + a value it has): never cut down to a value it has.
    for outside in (above, 256 + int(values(name)[0]), -2**40):
        with pytest.raises(bm.ConfigError, match=f"^Value outside of allowed range: {name} has no value {outside}$"):
            to_text(name)(outside)


def test_the_log_level_conversion_labels_no_device_status(bm):
    assert bm.ConvertToString(bm.LogLevel_Critical) == "Critical"
    with pytest.raises(TypeError, match="DeviceStatus_Running"):
        bm.ConvertToString(bm.DeviceStatus_Running)
    assert bm.ConvertDeviceStatusToString(bm.DeviceStatus_Running) == "Running"


def test_a_call_returns_a_value_of_its_enumeration(bm):
    parsed = bm.ParseLinkStatus("online")
    assert type(parsed) is ENUMERATIONS["LinkStatus"] and parsed == bm.LinkStatus_Online
    assert repr(parsed) == "LinkStatus_Online"
    assert repr(bm.ParseHTTPRequestMethodFromString("GET")) == "HTTPRequestMethod_Get"


def test_a_call_refuses_a_value_of_another_enumeration_and_takes_a_plain_number(bm):
    assert bm.ToNanoseconds(bm.TimeUnit_Milliseconds) == bm.ToNanoseconds(1) == 1000000
    with pytest.raises(TypeError, match="LinkStatus_Online"):
        bm.ToNanoseconds(bm.LinkStatus_Online)
