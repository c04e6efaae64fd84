"""Replies of a Hubstead that no server sends: a value no enumeration has, an
interface record without what every record carries, a list of another kind or
longer than one reply may be, a port or duration below 1. Each reaches the
script as TechnicalError naming the command and the fault, and what the reply
would have changed stays as it was."""

import pytest

from wireclient import Int32, Int64, List, String

SECOND = 1000000000
SSID, BSSID = 100, 101


def interface(name, strings=((SSID, "SimLab"), (BSSID, "02:00:5e:00:53:01")), kind=300):
    """One extended interface record (type, names, MAC, addresses, keyed values)."""
    return List(Int32(kind), String(name), String(name), String("02:00:5e:10:00:21"), String("192.0.2.21"),
                String(), String(), List(Int32(), Int64()),
                List(Int32(*[key for key, _ in strings]), String(*[text for _, text in strings])))


def network(*interfaces):
    """A device's extended network information holding `interfaces`."""
    return List(List(Int32(), Int64()), List(Int32(), String()), List(*interfaces))


def phone(hubstead):
    return hubstead.DeviceGet("sim-phone-1")


def monitor_history(hubstead):
    return phone(hubstead).DeviceInfoGet().NetworkInfoMonitorAdd().ResultHistoryGet().Refresh


ALL_HELD = "none of 100, 200, 300, 400, 500"


@pytest.mark.parametrize(
    "command, value, call, fault",
    [
        ("MobileDevice.StateGet", Int32(999), lambda h: phone(h).StatusGet, f"device state 999, {ALL_HELD}"),
        ("MobileDevice.LogLevelGet", Int32(600), lambda h: phone(h).LogLevelGet, f"log level 600, {ALL_HELD}"),
        (
            "MobileDevice.DeviceOsTypeGet",
            Int32(12345),
            lambda h: phone(h).DeviceInfoGet().OsTypeGet,
            "OS type 12345, none of 100, 200, 300, 400, 500, 900",
        ),
        (
            "HTTP.Client.GetRequestStatus",
            Int32(999),
            lambda h: phone(h).ProtocolHttpClientAdd().RequestStatusGet,
            "HTTP request status 999, none of 100, 110, 120, 130, 140, 150, 160",
        ),
        ("HSDaemon.GetDevices", Int32(5), lambda h: h.DeviceListGet, "unreadable result: a value of the wrong kind"),
        (
            "HSDaemon.GetDevices",
            Int64(*range(1, 10002)),
            lambda h: h.DeviceListGet,
            "10001 devices, more than 10000",
        ),
        (
            "MobileDevice.NetworkInfoExtendGet",
            network(interface("wlan0", strings=((SSID, "SimLab"),))),
            lambda h: phone(h).DeviceInfoGet().NetworkInfoGet().Refresh,
            'interface "wlan0" without its BSSID text',
        ),
        (
            "MobileDevice.NetworkInfoExtendGet",
            network(interface("eth0", strings=((BSSID, "00:00:00:00:00:00"),), kind=200)),
            lambda h: phone(h).DeviceInfoGet().NetworkInfoGet().Refresh,
            'interface "eth0" without its SSID text',
        ),
        (
            "MobileDevice.NetworkInfoExtendGet",
            network(*[interface(f"veth{n}") for n in range(4097)]),
            lambda h: phone(h).DeviceInfoGet().NetworkInfoGet().Refresh,
            "4097 interfaces, more than 4096",
        ),
        (
            "MobileDevice.NetworkInfoMonitorHistoryGet",
            List(Int64(5 * SECOND), List(List(Int64(SECOND), Int64(SECOND), network(interface("lo", strings=()))))),
            monitor_history,
            f'interval at {SECOND}: interface "lo" without its SSID text',
        ),
        (
            "Trigger.GetFilterSourceUdpPort",
            Int32(0),
            lambda h: phone(h).RxTriggerBasicAdd().FilterUdpSourcePortGet,
            "UDP source port 0, below 1",
        ),
        (
            "Latency.Tracker.GetDuration",
            Int64(-1),
            lambda h: phone(h).RxLatencyDistributionAdd().DurationGet,
            "duration -1 ns, below 1 ns",
        ),
    ],
    ids=[
        "device state",
        "log level",
        "OS type",
        "HTTP request status",
        "number for the device list",
        "device list beyond the limit",
        "interface without BSSID",
        "interface without SSID",
        "interfaces beyond the limit",
        "sampled interface without SSID",
        "port below 1",
        "negative duration",
    ],
)
def test_a_reply_no_hubstead_sends_is_a_technical_error_naming_the_command(bm, hubstead, command, value, call, fault):
    operation = call(hubstead)
    hubstead.sim.ctl.add_fault(command, "result-code", [Int32(100), value])
    with pytest.raises(bm.TechnicalError) as raised:
        operation()
    assert type(raised.value) is bm.TechnicalError
    assert str(raised.value) == f"Technical error: Malformed reply to {command}: {fault}"


def test_a_refused_network_report_leaves_every_interface_as_it_was(bm, hubstead):
    network_info = phone(hubstead).DeviceInfoGet().NetworkInfoGet()
    before = [(i.NameGet(), i.WiFiSsidGet(), i.WiFiBssidGet()) for i in network_info.InterfaceGet()]
    # The first record would change wlan0; the second is refused, and with it the whole report.
    report = network(interface("wlan0", strings=((SSID, "Elsewhere"), (BSSID, "02:00:00:00:00:99"))),
                     interface("new0", strings=((SSID, ""),)))
    hubstead.sim.ctl.add_fault("MobileDevice.NetworkInfoExtendGet", "result-code", [Int32(100), report])
    with pytest.raises(bm.TechnicalError):
        network_info.Refresh()
    assert [(i.NameGet(), i.WiFiSsidGet(), i.WiFiBssidGet()) for i in network_info.InterfaceGet()] == before
    assert network_info.SSIDGet() == "SimLab"


def test_a_report_of_many_interfaces_updates_each_by_name(bm, hubstead):
    network_info = phone(hubstead).DeviceInfoGet().NetworkInfoGet()
    names = [f"veth{n}" for n in range(4096)]
    for ssid in ("first", "second"):
        report = network(*[interface(name, strings=((SSID, ssid), (BSSID, ""))) for name in names])
        hubstead.sim.ctl.add_fault("MobileDevice.NetworkInfoExtendGet", "result-code", [Int32(100), report])
        network_info.Refresh()
    interfaces = network_info.InterfaceGet()
    # The three the phone reported at first, then the new ones once each.
    assert len(interfaces) == 3 + len(names)
    assert {i.WiFiSsidGet() for i in interfaces[3:]} == {"second"}
