"""The API's errors as Python exceptions: the class tree, the translation of
what a call throws, and the texts a script sees."""

import subprocess
import sys
from pathlib import Path

import pytest

from wireclient import PATIENCE_SECONDS, List, String

sys.path.insert(0, str(Path(__file__).parent / "stale"))
# The fixture of a simulator with an object of every class.
from test_stale_handles import world  # noqa: E402,F401

# Python class -> its direct base, as scripts catch them.
HIERARCHY = [
    ("TechnicalError", "BurstmillAPIException"),
    ("DomainError", "BurstmillAPIException"),
    ("ConfigError", "DomainError"),
    ("InitializationError", "DomainError"),
    ("InProgressError", "DomainError"),
    ("ResponseTimeout", "DomainError"),
    ("UnsupportedFeature", "DomainError"),
    ("TCPConnectionAborted", "DomainError"),
    ("TCPConnectionResetByPeer", "DomainError"),
    ("BurstmillServerUnreachable", "DomainError"),
    ("HubsteadUnreachable", "DomainError"),
    ("BurstmillServerIncompatible", "DomainError"),
    ("PortNumberAlreadyUsed", "ConfigError"),
    ("AddressResolutionFailed", "InitializationError"),
    ("DHCPFailed", "InitializationError"),
    ("RouterRequired", "InitializationError"),
    ("RouterSolicitationFailed", "InitializationError"),
    ("TCPAlreadyConnected", "InitializationError"),
    ("TCPConnectionRefused", "InitializationError"),
    ("TCPConnectionTimout", "InitializationError"),
]
PUBLIC_NAMES = [name for name, _ in HIERARCHY]
# Errors the library raises itself; a server sending one of these names gets a
# TechnicalError, as for any name it does not know.
CLIENT_SIDE_NAMES = {
    "ResponseTimeout", "UnsupportedFeature", "BurstmillServerUnreachable",
    "HubsteadUnreachable", "BurstmillServerIncompatible",
}
SERVER_NAMES = [name for name in PUBLIC_NAMES if name not in CLIENT_SIDE_NAMES]


def ancestors(bm, name):
    """The class and every API class above it, nearest first."""
    chain = [name]
    parents = dict(HIERARCHY)
    while chain[-1] in parents:
        chain.append(parents[chain[-1]])
    return [getattr(bm, each) for each in chain]


def test_root_class_derives_from_the_interpreters_exception(bm):
    assert bm.BurstmillAPIException.__bases__ == (Exception,)


@pytest.mark.parametrize("name,base", HIERARCHY)
def test_each_class_derives_from_its_api_base(bm, name, base):
    assert getattr(bm, name).__bases__ == (getattr(bm, base),)


@pytest.mark.parametrize("name", PUBLIC_NAMES)
def test_a_script_built_error_is_raised_and_caught_by_its_class_and_bases(bm, name):
    for catcher in ancestors(bm, name):
        with pytest.raises(catcher) as caught:
            raise getattr(bm, name)("some detail")
        assert caught.value.getPublicName() == name
        assert caught.value.getInfo() == "some detail"
        assert str(caught.value) == caught.value.what() != ""


@pytest.fixture
def faulty(server, start_sim, bm):
    """A connection whose simulator answers the next timestamp request with a
    server error of the given names and message."""
    control = server.sim.connect()

    def fail_next(names, message):
        control.call(
            "Sim.Fault.Add",
            List(String("Server.GetCurrentTimestamp"), String("exception"), *_count_and_skip(),
                 List(String(*names), String(message))),
        )
        return server

    return fail_next


def _count_and_skip():
    from wireclient import Int32

    return Int32(1), Int32(0)


@pytest.fixture
def server(bm, start_sim):
    simulator = start_sim("--port", "0", "--test-control")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.sim = simulator
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


@pytest.mark.parametrize("name", SERVER_NAMES)
def test_a_server_error_arrives_as_its_python_class(bm, faulty, name):
    server = faulty([name], "refused by the server")
    with pytest.raises(getattr(bm, name)) as caught:
        server.TimestampGet()
    assert type(caught.value) is getattr(bm, name)
    assert caught.value.getPublicName() == name
    assert "refused by the server" in str(caught.value)
    # The connection stays usable after a translated error.
    assert server.TimestampGet() > 0


def test_domain_error_handler_does_not_catch_a_technical_error(bm, faulty):
    server = faulty(["TechnicalError"], "broken")
    with pytest.raises(bm.TechnicalError):
        try:
            server.TimestampGet()
        except bm.DomainError:
            pytest.fail("a TechnicalError was caught as DomainError")


def test_initialization_error_handler_does_not_catch_a_config_error(bm):
    with pytest.raises(bm.ConfigError):
        try:
            raise bm.ConfigError()
        except bm.InitializationError:
            pytest.fail("a ConfigError was caught as InitializationError")


def test_private_error_arrives_as_its_public_base(bm, server):
    # An unknown interface name is a private ConfigError descendant.
    with pytest.raises(bm.ConfigError) as caught:
        server.InterfaceGetByName("no-such-interface")
    assert type(caught.value) is bm.ConfigError
    assert caught.value.getPublicName() == "ConfigError"
    assert "no-such-interface" in caught.value.getMessage()


def test_unreachable_server_is_a_domain_error_with_the_address(bm, start_sim):
    simulator = start_sim("--port", "0")
    port = simulator.port
    simulator.stop()
    count = bm.BM().ServerCount()
    with pytest.raises(bm.DomainError) as caught:
        bm.BM().ServerAdd(simulator.host, port, 1000000000)
    assert type(caught.value) is bm.BurstmillServerUnreachable
    assert f"{simulator.host}:{port}" in str(caught.value)
    assert bm.BM().ServerCount() == count


@pytest.mark.parametrize("port", [0, 65536, -1])
def test_port_outside_the_tcp_range_is_a_config_error(bm, port):
    with pytest.raises(bm.ConfigError):
        bm.BM().ServerAdd("127.0.0.1", port)


def test_enum_value_outside_its_table_is_a_config_error_naming_the_enumeration_and_value(bm):
    with pytest.raises(bm.ConfigError) as caught:
        bm.ConvertLinkStatusToString(7)
    assert str(caught.value) == "Value outside of allowed range: LinkStatus has no value 7"


def test_unknown_enum_name_is_a_config_error(bm):
    with pytest.raises(bm.ConfigError):
        bm.ParseLinkStatus("Sideways")


def test_server_text_that_is_not_utf8_still_reaches_the_script(bm, faulty):
    server = faulty(["ConfigError"], "bad \udcff byte".encode("utf-8", "surrogateescape").decode("latin-1"))
    with pytest.raises(bm.ConfigError) as caught:
        server.TimestampGet()
    assert str(caught.value)


def test_format_directives_in_a_server_text_are_shown_verbatim(bm, faulty):
    server = faulty(["TechnicalError"], "%s%s%n%x")
    with pytest.raises(bm.TechnicalError) as caught:
        server.TimestampGet()
    assert "%s%s%n%x" in str(caught.value)


def test_root_after_destroy_is_a_technical_error_with_the_library_s_text(bm):
    # DestroyInstance is for good, so it runs in a process of its own.
    script = (
        "import burstmill\n"
        "burstmill.Burstmill.DestroyInstance()\n"
        "try:\n"
        "    burstmill.BM()\n"
        "except burstmill.BurstmillAPIException as error:\n"
        "    print(type(error).__name__, error)\n"
    )
    result = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=PATIENCE_SECONDS)
    assert result.stdout.strip() == "TechnicalError Technical error: BM Instance already destroyed.", result.stderr


# A script's bad input, at least one row per family, whether the library
# refuses it itself or passes on the server's refusal: an API error of its kind
# (so that `except BurstmillAPIException` catches it), with the value in the
# text. (label, call on a World of stale/stale_objects.py, the error's class,
# the value its text must name)
BAD_INPUTS = [
    ("a value outside an enumeration's table", lambda world, bm: bm.ToNanoseconds(9), "ConfigError",
     "TimeUnit has no value 9"),
    ("an HTTP client's congestion avoidance outside its table",
     lambda world, bm: world.port.ProtocolHttpClientAdd().TcpCongestionAvoidanceAlgorithmSet(77), "ConfigError",
     "77"),
    ("an IGMP group that is no address",
     lambda world, bm: world.port.Layer3IPv4Get().ProtocolIgmpGet().SessionV2Add("239.1.1"), "ConfigError",
     "239.1.1"),
    ("an MLD group that is no address", lambda world, bm: world.ipv6.ProtocolMldGet().SessionV1Add("ff3e::1::2"),
     "ConfigError", "ff3e::1::2"),
    ("a Roamling stream's port outside 1..65535", lambda world, bm: world.mobile_stream.DestinationPortSet(-7),
     "ConfigError", "-7"),
    ("a Roamling trigger's duration below 1", lambda world, bm: world.phone.RxTriggerBasicAdd().DurationSet(-5),
     "ConfigError", "-5"),
    ("a Roamling payload of an odd number of digits",
     lambda world, bm: world.mobile_stream.FrameAdd().PayloadSet("abc"), "ConfigError", "abc"),
    ("a Roamling payload that is not hexadecimal",
     lambda world, bm: world.mobile_stream.FrameAdd().PayloadSet("zz"), "ConfigError", "zz"),
    # Connections, interfaces, ports and their layers.
    ("a Hubstead port outside 1..65535", lambda world, bm: world.root.HubsteadAdd("127.0.0.1", 70000),
     "ConfigError", "70000"),
    ("a port on an interface the server lacks", lambda world, bm: world.server.PortCreate("trunk-9-9"),
     "ConfigError", "trunk-9-9"),
    ("a device the Hubstead does not know", lambda world, bm: world.hubstead.DeviceGet("sim-toaster-9"),
     "ConfigError", "sim-toaster-9"),
    ("a port's MDL beyond its interface's", lambda world, bm: world.port.MDLSet(99999999), "ConfigError",
     "99999999"),
    ("an IPv4 address that does not parse", lambda world, bm: world.port.Layer3IPv4Get().IpSet("10.0.0.300"),
     "ConfigError", "10.0.0.300"),
    ("an IPv4 destination off the subnet without a gateway",
     lambda world, bm: world.port.Layer3IPv4Get().Resolve("192.0.2.77"), "ConfigError", "192.0.2.77"),
    ("an IPv6 manual address that does not parse", lambda world, bm: world.ipv6.IpManualAdd("2001:db8::1::2"),
     "ConfigError", "2001:db8::1::2"),
    ("an IPv6 address to resolve that does not parse", lambda world, bm: world.ipv6.Resolve("fe80::zz"),
     "ConfigError", "fe80::zz"),
    ("a VLAN priority beyond three bits", lambda world, bm: world.tagged.Layer25VlanAdd().PrioritySet(9),
     "ConfigError", "9"),
    # Streams, frames and their modifiers.
    ("a stream of a negative number of frames", lambda world, bm: world.stream.NumberOfFramesSet(-5),
     "ConfigError", "-5"),
    ("a frame below the least Ethernet frame", lambda world, bm: world.stream.FrameAdd().BytesSet("00" * 10),
     "ConfigError", "10"),
    ("a frame payload that is not hexadecimal", lambda world, bm: world.stream.FrameAdd().BytesSet("0g"),
     "ConfigError", "0g"),
    ("a frame size modifier below the least frame",
     lambda world, bm: world.stream.FrameAdd().ModifierSizeGrowingSet().MinimumSet(12), "ConfigError", "12"),
    ("a burst of a negative size",
     lambda world, bm: world.port.TxStreamAdd().MultipleBurstModifierAdd().BurstSizeSet(-3), "ConfigError", "-3"),
    # Receive analysers.
    ("a trigger filter that does not compile",
     lambda world, bm: world.port.RxTriggerBasicAdd().FilterSet("udp port ((("), "ConfigError", "udp port ((("),
    ("a latency range whose minimum is above its maximum",
     lambda world, bm: world.port.RxLatencyDistributionAdd().RangeSet(900, 100), "ConfigError", "900"),
    ("a receive tag format no tag has",
     lambda world, bm: world.port.RxLatencyBasicAdd().FrameTagGet().FormatSetFromString("TimeStamp-Hours"),
     "ConfigError", "TimeStamp-Hours"),
    # DHCP, PPPoE, ICMP.
    ("a DHCPv4 retry count below 0",
     lambda world, bm: world.port.Layer3IPv4Get().ProtocolDhcpGet().DiscoverMaxRetriesSet(-3), "ConfigError", "-3"),
    ("a DHCPv6 retry count below 0", lambda world, bm: world.ipv6.ProtocolDhcpGet().SolicitMaxRetriesSet(-4),
     "ConfigError", "-4"),
    ("an IPCP address that does not parse", lambda world, bm: world.ppp.NcpIpcpAdd().IpAddressSet("10.1.2"),
     "ConfigError", "10.1.2"),
    ("an echo destination that does not parse",
     lambda world, bm: world.port.Layer3IPv4Get().ProtocolIcmpGet().SessionAdd().RemoteAddressSet("1.2.3"),
     "ConfigError", "1.2.3"),
    ("an ICMPv6 hop limit beyond a byte",
     lambda world, bm: world.ipv6.ProtocolIcmpGet().SessionAdd().HopLimitSet(300), "ConfigError", "300"),
    # Multicast sources.
    ("an IGMPv3 source that does not parse",
     lambda world, bm: world.port.Layer3IPv4Get().ProtocolIgmpGet().SessionV3Add("239.1.1.3").MulticastListen(
         bm.MulticastSourceFilter_Include, bm.StringList(["10.9.8"])), "ConfigError", "10.9.8"),
    ("an MLDv2 source that does not parse",
     lambda world, bm: world.ipv6.ProtocolMldGet().SessionV2Add("ff3e::9").MulticastListen(
         bm.MulticastSourceFilter_Include, bm.StringList(["2001:db8::1::7"])), "ConfigError", "2001:db8::1::7"),
    # Captures and packet dumps.
    ("a pcap file in a folder that does not exist",
     lambda world, bm: world.capture.ResultGet().PcapSave("/nonexistent-folder/capture.pcap"), "ConfigError",
     "/nonexistent-folder/capture.pcap"),
    ("a capture refresh limit below 1", lambda world, bm: world.port.RxCaptureBasicAdd().RefreshLimitSet(-6),
     "ConfigError", "-6"),
    ("a packet dump snapshot length below 1",
     lambda world, bm: world.server.PacketDumpCreate("trunk-1-1").SnapshotLengthSet(-2), "ConfigError", "-2"),
    # HTTP.
    ("an HTTP remote address that does not parse",
     lambda world, bm: world.port.ProtocolHttpClientAdd().RemoteAddressSet("1.2.3"), "ConfigError", "1.2.3"),
    ("an HTTP request URI with a blank",
     lambda world, bm: world.port.ProtocolHttpClientAdd().RequestUriSet("/a b"), "ConfigError", "/a b"),
    ("an HTTP server port below 1", lambda world, bm: world.port.ProtocolHttpServerAdd().PortSet(-8),
     "ConfigError", "-8"),
    ("a multi-session client's local port range upside down",
     lambda world, bm: world.port.ProtocolHttpMultiClientAdd().LocalPortRangeSet(4000, 3000), "ConfigError",
     "4000"),
    ("a multi-session server port below 1", lambda world, bm: world.port.ProtocolHttpMultiServerAdd().PortSet(-9),
     "ConfigError", "-9"),
    # Roamlings.
    ("a Roamling HTTP client's remote address that does not parse",
     lambda world, bm: world.phone.ProtocolHttpClientAdd().RemoteAddressSet("zz"), "ConfigError", "zz"),
    ("a Roamling stream's destination that does not parse",
     lambda world, bm: world.mobile_stream.DestinationAddressSet("10.0.0"), "ConfigError", "10.0.0"),
    ("a Roamling log level outside its table", lambda world, bm: world.phone.LogLevelSet(9), "ConfigError", "9"),
    ("a Roamling latency range whose minimum is above its maximum",
     lambda world, bm: world.phone.RxLatencyDistributionAdd().RangeSet(800, 200), "ConfigError", "800"),
    # Telnet.
    ("a telnet remote address that does not parse",
     lambda world, bm: world.port.ProtocolTelnetClientAdd().RemoteAddressSet("10.0.0"), "ConfigError", "10.0.0"),
    ("a telnet remote port below 1", lambda world, bm: world.port.ProtocolTelnetClientAdd().RemotePortSet(-2),
     "ConfigError", "-2"),
]


@pytest.mark.parametrize("call, name, value", [row[1:] for row in BAD_INPUTS], ids=[row[0] for row in BAD_INPUTS])
def test_a_bad_input_is_an_api_error_naming_the_value(bm, world, call, name, value):
    with pytest.raises(bm.BurstmillAPIException) as caught:
        call(world, bm)
    assert type(caught.value) is getattr(bm, name)
    assert value in str(caught.value)


def _identity(handle):
    """The id a handle's repr() shows ("<burstmill.Stream id 17>" gives "17")."""
    return repr(handle).rstrip(">").rsplit(" id ", 1)[1]


def _timing_of_a_stream_without_one(world, bm):
    stream = world.port.TxStreamAdd()
    return stream.ModifierTimingGet, f"Technical error: Stream id {_identity(stream)} has no timing modifier"


# Errors whose texts named C++ types ("API::ChildObject<API::AbstractModifier>*"):
# each names what the script knows. A wrong argument's errors have their own
# table (test_module_argument_errors.py). (label, what makes the call and its
# text, the error's class)
NAMED_AS_SCRIPTS_KNOW = [
    ("a stream's timing modifier when it has none", _timing_of_a_stream_without_one, "TechnicalError"),
]


@pytest.mark.parametrize("make, error", [row[1:] for row in NAMED_AS_SCRIPTS_KNOW],
                         ids=[row[0] for row in NAMED_AS_SCRIPTS_KNOW])
def test_an_error_names_classes_as_scripts_know_them_never_as_cpp_types(bm, world, make, error):
    call, text = make(world, bm)
    expected = getattr(bm, error) if isinstance(error, str) else error
    with pytest.raises(expected) as caught:
        call()
    assert type(caught.value) is expected
    assert str(caught.value) == text
    assert "::" not in text and "<" not in text
