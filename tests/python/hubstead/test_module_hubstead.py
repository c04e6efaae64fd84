"""Hubstead connections and Roamlings through the module: connecting and
refusing, devices with their lock owners, run control, device and network
information, monitors, and the root's bulk operations."""

import os
import pathlib
import signal
import socket
import subprocess
import sys

import pytest

import wireclient
from wireclient import Int32, Int64

SECOND = 1000000000


def closed_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.mark.parametrize("port", [0, 65536, 65536 + 9101])
def test_a_port_outside_the_range_is_refused_before_connecting(bm, hubstead, port):
    hubstead.sim.ctl.clear_journal()
    with pytest.raises(bm.ConfigError):
        bm.BM().HubsteadAdd(hubstead.sim.host, port)
    assert hubstead.sim.ctl.journal() == []
    assert list(bm.BM().HubsteadGet()) == [hubstead]


def test_an_empty_host_name_is_refused_before_connecting(bm, hubstead):
    # The resolver would take "" for the local host, where the simulator listens.
    hubstead.sim.ctl.clear_journal()
    with pytest.raises(bm.ConfigError, match='host name "" is empty'):
        bm.BM().HubsteadAdd("", hubstead.sim.hubstead_port)
    assert hubstead.sim.ctl.journal() == []
    assert list(bm.BM().HubsteadGet()) == [hubstead]


def test_an_unknown_device_is_named_in_one_message(bm, hubstead):
    with pytest.raises(bm.ConfigError) as raised:
        hubstead.DeviceGet("sim-toaster-9")
    assert str(raised.value) == "No mobile device known by the identifier sim-toaster-9"


def test_a_schedule_group_takes_no_roamling_stream(bm, hubstead):
    stream = hubstead.DeviceGet("sim-phone-1").TxStreamAdd()
    group = bm.BM().ScheduleGroupCreate()
    hubstead.sim.ctl.clear_journal()
    with pytest.raises(bm.ConfigError, match="cannot be a member of a schedule group"):
        group.MembersAdd(stream)
    assert group.MembersLengthGet() == 0
    # The link a stream records is its own: no request, no membership.
    stream.SetScheduleGroup(group)
    stream.UnsetScheduleGroup()
    assert group.MembersLengthGet() == 0
    assert hubstead.sim.ctl.journal() == []


def test_latency_measurement_of_a_device_http_client_is_switched_on_by_default(bm, hubstead):
    client = hubstead.DeviceGet("sim-phone-1").ProtocolHttpClientAdd()
    hubstead.sim.ctl.clear_journal()
    client.LatencyEnable()
    client.LatencyEnable(False)
    sent = [entry.arguments for entry in hubstead.sim.ctl.journal() if entry.command == "HTTP.Client.SetLatencyEnabled"]
    assert [arguments[1].value for arguments in sent] == [1, 0]


def test_unreachable_and_traffic_server_ports_are_refused(bm, hubstead):
    with pytest.raises(bm.HubsteadUnreachable):
        bm.BM().HubsteadAdd("127.0.0.1", closed_port())
    with pytest.raises(bm.HubsteadUnreachable, match="is not a Hubstead"):
        bm.BM().HubsteadAdd(hubstead.sim.host, hubstead.sim.port)
    assert isinstance(bm.BM().HubsteadGet(), bm.HubsteadList)


def test_devices_are_listed_with_their_lock_owners(bm, hubstead):
    devices = hubstead.DeviceListGet()
    assert isinstance(devices, bm.RoamlingList)
    assert [device.DeviceIdentifierGet() for device in devices] == ["sim-laptop-1", "sim-phone-1"]
    laptop, phone = devices
    phone.Lock(True)
    assert phone.LockIsOwner() and phone.LockOwnerGet() != ""
    assert laptop.LockOwnerGet() == "" and not laptop.LockGet()
    assert phone.StatusGet() == bm.DeviceStatus_Reserved
    assert hubstead.DeviceListLengthGet() == 2
    assert list(hubstead.DeviceIdentifiersGet()) == ["sim-phone-1", "sim-laptop-1"]
    users = hubstead.UsersGet()
    assert isinstance(users, bm.UserMobileList) and [user.NameGet() for user in users] == [phone.LockOwnerGet()]


@pytest.mark.parametrize("command, skip, phone_held, kept", [
    ("MobileDevice.DeviceIdGet", 0, False, []),
    ("MobileDevice.CapabilitiesGet", 1, False, ["sim-phone-1"]),
    ("MobileDevice.NetworkInfoExtendGet", 0, True, []),
], ids=["first-device", "second-device", "beside-a-held-device"])
def test_a_device_list_that_fails_midway_keeps_what_it_made_and_ends_the_other_handles(
        bm, hubstead, command, skip, phone_held, kept):
    # The server made a handle for every device before the list failed; the
    # devices are listed phone first.
    phone = hubstead.DeviceGet("sim-phone-1") if phone_held else None
    ctl = hubstead.sim.ctl
    before = ctl.objects()
    ctl.add_fault(command, "exception", [wireclient.String("TechnicalError"), wireclient.String("refused")],
                  skip=skip)
    with pytest.raises(bm.TechnicalError, match="refused"):
        hubstead.DeviceListGet()
    ctl.clear_faults()
    # Answered after the destroys, which get no answer.
    hubstead.TimestampGet()
    assert len([each for each in ctl.objects() if each not in before]) == len(kept)
    if phone is not None:
        assert not phone.LockGet()
    ctl.clear_journal()
    made = [hubstead.DeviceGet(identifier) for identifier in kept]
    assert [entry.command for entry in ctl.journal()] == []
    devices = hubstead.DeviceListGet()
    assert [device.DeviceIdentifierGet() for device in devices] == ["sim-laptop-1", "sim-phone-1"]
    assert all(roamling in devices for roamling in made)
    assert phone is None or phone in devices


def test_a_removed_hubstead_leaves_dead_handles(bm, hubstead):
    phone = hubstead.DeviceGet("sim-phone-1")
    bm.BM().HubsteadRemove(hubstead)
    with pytest.raises(ReferenceError):
        phone.LockGet()


def test_run_control_on_the_simulators_clock(bm, hubstead):
    phone = hubstead.DeviceGet("sim-phone-1")
    phone.Lock(True)
    phone.Prepare()
    now = hubstead.TimestampGet()
    assert bm.BM().RoamlingsStart([phone]) > 0
    assert phone.StatusGet() == bm.DeviceStatus_Starting
    hubstead.sim.ctl.advance_clock(SECOND)
    assert hubstead.TimestampGet() == now + SECOND
    assert phone.StatusGet() == bm.DeviceStatus_Running
    phone.Stop()
    assert "Scenario stopped" in phone.LogGet()


def test_a_log_level_outside_the_enumeration_sends_nothing(bm, hubstead):
    phone = hubstead.DeviceGet("sim-phone-1")
    phone.LogLevelSet(bm.LogLevel_Error)
    assert phone.LogLevelGet() == bm.LogLevel_Error
    hubstead.sim.ctl.clear_journal()
    with pytest.raises(bm.ConfigError, match="log level 7"):
        phone.LogLevelSet(7)
    assert [entry.command for entry in hubstead.sim.ctl.journal()] == []
    assert bm.ConvertToString(bm.LogLevel_Warning) == "Warning"
    assert bm.ConvertLogLevelFromString("CRITICAL") == bm.LogLevel_Critical


def test_roamlings_of_two_hubsteads_are_not_started_together(bm, hubstead):
    other = bm.BM().HubsteadAdd(hubstead.sim.host, hubstead.sim.hubstead_port)
    try:
        mine, theirs = hubstead.DeviceGet("sim-phone-1"), other.DeviceGet("sim-laptop-1")
        hubstead.sim.ctl.clear_journal()
        with pytest.raises(bm.TechnicalError, match="across multiple Hubsteads"):
            bm.BM().RoamlingsStart([mine, theirs])
        with pytest.raises(bm.ConfigError, match="another Hubstead"):
            hubstead.DevicesStart([mine, theirs])
        assert [entry.command for entry in hubstead.sim.ctl.journal()] == []
    finally:
        bm.BM().HubsteadRemove(other)


def test_network_information_with_a_wifi_interface(bm, hubstead):
    info = hubstead.DeviceGet("sim-phone-1").DeviceInfoGet()
    assert info.OsTypeGet() == bm.DeviceOsType_Android
    network = info.NetworkInfoGet()
    assert network.SSIDGet() == "SimLab"
    interfaces = network.InterfaceGet()
    assert isinstance(interfaces, bm.NetworkInterfaceList)
    wifi = interfaces[0]
    assert (wifi.TypeGet(), wifi.WiFiRssiGet(), wifi.WiFiChannelGet()) == (bm.NetworkInterfaceType_WiFi, -58, 36)
    assert bm.NetworkInterfaceTypeToString(wifi.TypeGet()) == "WiFi"
    assert "WiFi SSID: SimLab" in network.DescriptionGet()


def test_device_text_that_is_not_utf8_reads_with_replacement_characters(bm, hub_sim):
    simulator = hub_sim(b'device odd-1 name="Caf\xe9 \xff" model="M\xc3"\n'
                        b"device-interface odd-1 wlan0 kind=wifi ssid=\"Lab\xfe\" bssid=02:00:00:00:00:01\n")
    connection = bm.BM().HubsteadAdd(simulator.host, simulator.hubstead_port)
    try:
        device = connection.DeviceGet("odd-1")
        info = device.DeviceInfoGet()
        assert info.GivenNameGet() == "Caf\ufffd \ufffd"
        assert info.NetworkInfoGet().SSIDGet() == "Lab\ufffd"
        # The module's generic text keeps its own decoding, which never fails either.
        assert "DeviceGivenName: Caf" in device.DescriptionGet()
    finally:
        bm.BM().HubsteadRemove(connection)


def test_monitors_keep_interval_histories_refreshed_with_a_traffic_server(bm, hubstead):
    server = bm.BM().ServerAdd(hubstead.sim.host, hubstead.sim.port)
    try:
        port_result = server.PortCreate("trunk-1-1").ResultGet()
        info = hubstead.DeviceGet("sim-phone-1").DeviceInfoGet()
        monitor = info.NetworkInfoMonitorAdd()
        assert isinstance(info.NetworkInfoMonitorGet(), bm.NetworkInfoMonitorList)
        history = monitor.ResultHistoryGet()
        assert history.IntervalLengthGet() == 0
        hubstead.sim.ctl.advance_clock(3 * SECOND)
        bm.BM().ResultsRefresh([history, port_result])
        intervals = history.IntervalGet()
        assert isinstance(intervals, bm.NetworkInfoMonitorResultList) and len(intervals) == 3
        assert intervals[1].IntervalDurationGet() == SECOND
        assert [interface.NameGet() for interface in intervals[2].InterfaceGet()] == ["wlan0", "lo", "rmnet0"]
        assert history.IntervalLatestGet().TimestampGet() == intervals[1].TimestampGet()
        with pytest.raises(bm.ConfigError):
            history.IntervalGetByIndex(3)
        info.NetworkInfoMonitorRemove(monitor)
        with pytest.raises(ReferenceError):
            history.IntervalLengthGet()
    finally:
        bm.BM().ServerRemove(server)


# In a process of its own: while the module waits it holds the interpreter lock.
# The signal leaves once the Hubstead side holds the prepare reply.
SIGNAL_WHEN_HELD = r"""
import os, signal, sys, time
import wireclient
from wireclient import List

host, port, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
with wireclient.WireClient(host, port) as client:
    while client.call("Sim.Hold.Count", List()).value < 1 and time.monotonic() < deadline:
        time.sleep(0.01)
os.kill(target, signal.SIGINT)
"""


def test_ctrl_c_ends_a_wait_for_a_withheld_prepare(bm, hubstead):
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    phone = hubstead.DeviceGet("sim-phone-1")
    phone.Lock(True)
    # An hour of heartbeats: the deadline cannot end the wait first.
    phone.HeartbeatIntervalSet(3600 * SECOND)
    hubstead.sim.ctl.add_fault("MobileDevice.Prepare", "hold", [Int32(0), Int64(60 * SECOND)])
    environment = dict(os.environ)
    here = str(pathlib.Path(wireclient.__file__).resolve().parent)
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, [here, environment.get("PYTHONPATH")]))
    helper = subprocess.Popen([sys.executable, "-c", SIGNAL_WHEN_HELD, hubstead.sim.host,
                               str(hubstead.sim.hubstead_port), str(os.getpid())], env=environment)
    try:
        with pytest.raises(KeyboardInterrupt):
            phone.Prepare()
    finally:
        assert helper.wait() == 0
    hubstead.sim.ctl.clear_faults()
    client = wireclient.WireClient(hubstead.sim.host, hubstead.sim.hubstead_port)
    try:
        assert client.call("Sim.Hold.Release", wireclient.List()).value == 1
    finally:
        client.close()
    # The request stayed pending: the next Prepare takes its reply.
    hubstead.sim.ctl.clear_journal()
    phone.Prepare()
    assert "MobileDevice.Prepare" not in [entry.command for entry in hubstead.sim.ctl.journal()]
