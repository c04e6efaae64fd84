"""The traffic objects of a Roamling through the module: a device stream to a
traffic server's port trigger and a port stream to the device's trigger and
latency analysers in one scenario on the manual clock, the module's list
types, and the snapshots a refresh or a new ResultGet replaces."""

import pytest

SECOND = 1000000000
PHONE_ADDRESS = "192.0.2.21"
PHONE_MAC = "02005e100021"
PORT_ADDRESS = "192.0.2.10"
# Where the port's frames say they come from: delivery goes by destination.
SOURCE_MAC = "02000000000a"


def hex_address(dotted):
    return "".join(f"{int(part):02x}" for part in dotted.split("."))


@pytest.fixture
def scenario(bm, hubstead):
    """A locked phone and a port with an address beside it on the same simulator."""
    server = bm.BM().ServerAdd(hubstead.sim.host, hubstead.sim.port)
    port = server.PortCreate("nontrunk-1")
    port.Layer2EthIISet()
    port.Layer3IPv4Set().IpSet(PORT_ADDRESS)
    phone = hubstead.DeviceGet("sim-phone-1")
    phone.Lock(True)
    yield phone, port, SOURCE_MAC
    bm.BM().ServerRemove(server)


def port_stream_to_phone(port, mac, count):
    # Ethernet, IPv4, UDP from 8000 to 9000 and 38 bytes of payload, the time stamp at its end.
    frame_bytes = (PHONE_MAC + mac + "0800" + "450000420000400040110000" + hex_address(PORT_ADDRESS)
                   + hex_address(PHONE_ADDRESS) + "1f402328002e0000" + "00" * 38)
    stream = port.TxStreamAdd()
    frame = stream.FrameAdd()
    frame.BytesSet(frame_bytes)
    frame.FrameTagTimeGet().Enable(True)
    stream.NumberOfFramesSet(count)
    stream.InterFrameGapSet(1000000)
    return stream


def run(hubstead, phone, port):
    phone.ScenarioDurationSet(3 * SECOND)
    phone.Prepare()
    start = phone.Start()
    hubstead.sim.ctl.advance_clock(start - hubstead.sim.ctl.clock())
    port.Start()
    hubstead.sim.ctl.advance_clock(4 * SECOND)
    phone.ResultGet()


def test_a_scenario_carries_device_and_port_streams_both_ways(bm, hubstead, scenario):
    phone, port, mac = scenario
    port_trigger = port.RxTriggerBasicAdd()
    port_trigger.FilterSet("udp src port 6000 and udp dst port 7000")
    stream = phone.TxStreamAdd()
    stream.DestinationAddressSet(PORT_ADDRESS)
    stream.SourcePortSet(6000)
    stream.DestinationPortSet(7000)
    stream.NumberOfFramesSet(12)
    stream.InterFrameGapSet(1000000)
    stream.FrameAdd().PayloadSet("de ad be ef")
    trigger = phone.RxTriggerBasicAdd()
    trigger.FilterSourceAddressSet(PORT_ADDRESS)
    trigger.FilterUdpSourcePortSet(8000)
    trigger.FilterUdpDestinationPortSet(9000)
    latency = phone.RxLatencyBasicAdd()
    distribution = phone.RxLatencyDistributionAdd()
    for analyser in (latency, distribution):
        analyser.FilterUdpSourcePortSet(8000)
        analyser.FilterUdpDestinationPortSet(9000)
    port_stream_to_phone(port, mac, 6)
    assert isinstance(phone.TxStreamGet(), bm.StreamMobileList)
    assert isinstance(phone.RxTriggerBasicGet(), bm.TriggerBasicMobileList)
    assert isinstance(phone.RxLatencyDistributionGet(), bm.LatencyDistributionMobileList)

    run(hubstead, phone, port)

    assert stream.ResultGet().PacketCountGet() == 12
    assert stream.FrameGet()[0].ResultGet().PacketCountGet() == 12
    assert port_trigger.ResultGet().PacketCountGet() == 12
    assert trigger.ResultGet().PacketCountGet() == 6
    assert latency.ResultGet().PacketCountGet() == 6
    # The phone's WiFi: 2 ms, each frame within 0.5 ms of it (and the time stamp's microsecond).
    measured = latency.ResultGet()
    assert 1_500_000 <= measured.LatencyMinimumGet() <= measured.LatencyMaximumGet() <= 2_501_000
    first = distribution.ResultGet()
    assert first.PacketCountGet() == 6
    second = distribution.ResultGet()
    assert sum(second.PacketCountBucketsGet()) == 6
    with pytest.raises(ReferenceError):
        first.PacketCountGet()


def test_a_refresh_replaces_the_stream_snapshot(bm, hubstead, scenario):
    phone, _, _ = scenario
    stream = phone.TxStreamAdd()
    snapshot = stream.ResultGet()
    stream.Refresh()
    with pytest.raises(ReferenceError):
        snapshot.PacketCountGet()
    assert stream.ResultGet().PacketCountGet() == 0
    phone.TxStreamRemove(stream)
    with pytest.raises(ReferenceError):
        stream.NumberOfFramesGet()


@pytest.mark.parametrize(
    "make, setter, value, text",
    [
        (lambda phone: phone.TxStreamAdd(), "SourcePortSet", 0, "Invalid config: UDP source port 0, below 1"),
        (lambda phone: phone.TxStreamAdd(), "DestinationPortSet", -1, "Invalid config: UDP destination port -1, below 1"),
        (lambda phone: phone.RxTriggerBasicAdd(), "FilterUdpSourcePortSet", 0,
         "Invalid config: UDP source port 0, below 1"),
        (lambda phone: phone.RxLatencyBasicAdd(), "FilterUdpDestinationPortSet", 0,
         "Invalid config: UDP destination port 0, below 1"),
        (lambda phone: phone.RxLatencyDistributionAdd(), "DurationSet", -1,
         "Invalid config: duration -1 ns, below 1 ns"),
        (lambda phone: phone.RxTriggerBasicAdd(), "DurationSet", 0, "Invalid config: duration 0 ns, below 1 ns"),
        (lambda phone: phone.ProtocolHttpClientAdd(), "LocalPortSet", 0, "Invalid config: local TCP port 0, below 1"),
        (lambda phone: phone.ProtocolHttpClientAdd(), "RemotePortSet", -5,
         "Invalid config: remote TCP port -5, below 1"),
        (lambda phone: phone.TxStreamAdd().FrameAdd(), "PayloadSet", "0x1", "Invalid argument: "),
        (lambda phone: phone.TxStreamAdd().FrameAdd(), "PayloadSet", "0X01", "Value outside of allowed range: "),
    ],
    ids=["stream source port", "stream destination port", "trigger port", "latency port", "distribution duration",
         "trigger duration", "HTTP local port", "HTTP remote port", "odd payload", "payload not hexadecimal"],
)
def test_a_device_setting_below_what_it_takes_is_a_config_error_sending_nothing(bm, hubstead, scenario, make, setter,
                                                                               value, text):
    phone, _, _ = scenario
    target = make(phone)
    hubstead.sim.ctl.clear_journal()
    with pytest.raises(bm.ConfigError) as raised:
        getattr(target, setter)(value)
    assert str(raised.value).startswith(text)
    assert str(value) in str(raised.value)
    assert [entry.command for entry in hubstead.sim.ctl.journal()] == []


def test_device_settings_are_checked_before_sending(bm, hubstead, scenario):
    phone, _, _ = scenario
    trigger = phone.RxTriggerBasicAdd()
    stream = phone.TxStreamAdd()
    stream.FrameAdd()
    with pytest.raises(bm.ConfigError):
        stream.FrameAdd()
    assert len(stream.FrameGet()) == 1
    with pytest.raises(bm.ConfigError, match="0x1"):
        stream.FrameGet()[0].PayloadSet("0x1")
    with pytest.raises(bm.ConfigError, match="0"):
        trigger.FilterUdpSourcePortSet(0)
    trigger.DurationSet(5 * SECOND)
    assert trigger.DurationGet() == 5 * SECOND
    assert trigger.FilterGet() == " ip src  && udp src 49152 && udp dst 49152"
