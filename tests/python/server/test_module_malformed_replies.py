"""Replies the library cannot decode reach a script as TechnicalError naming the
command and the fault, not as a RuntimeError of the C++ reader."""

import pytest

from wireclient import Int32, Int64, List, String


@pytest.fixture
def server(bm, start_sim):
    """A connection to a simulator that takes faults (server.control)."""
    simulator = start_sim("--port", "0", "--test-control")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.control = simulator.control(simulator.connect())
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


@pytest.mark.parametrize(
    "code, value, fault",
    [
        (100, String("1514"), "unreadable result: a value of the wrong kind"),
        (102, Int32(1514), "result code 102"),
        (101, List(String("ConfigError")), "unreadable remote exception: the wrong number of values"),
    ],
    ids=["value of the wrong kind", "unknown result code", "exception record without its message"],
)
def test_an_undecodable_reply_is_a_technical_error_naming_the_command(bm, server, code, value, fault):
    port = server.PortCreate("trunk-1-1")
    server.control.add_fault("Port.GetMDL", "result-code", [Int32(code), value])
    with pytest.raises(bm.TechnicalError) as raised:
        port.MDLGet()
    assert type(raised.value) is bm.TechnicalError
    assert str(raised.value) == "Technical error: Malformed reply to Port.GetMDL: " + fault
    # Only that call failed.
    assert port.MDLGet() == 1514


def ethernet_port(server):
    port = server.PortCreate("trunk-1-1")
    port.Layer2EthIISet()
    return port


def pppoe_client(server):
    return ethernet_port(server).Layer25PPPoEAdd()


def pppoe_status(server):
    return pppoe_client(server).StatusGet


def pppoe_start(server):
    return pppoe_client(server).Start


def packet_dump(server):
    return lambda: server.PacketDumpCreate(server.InterfaceNamesGet()[0])


def ipcp(server, getter):
    return getattr(pppoe_client(server).PppGet().NcpIpcpAdd(), getter)


def dhcpv4_session(server):
    return ethernet_port(server).Layer3IPv4Set().ProtocolDhcpGet().DHCPv4SessionInfoGet()


def echo_session(server):
    return ethernet_port(server).Layer3IPv4Set().ProtocolIcmpGet().SessionAdd()


def http_port(server):
    port = ethernet_port(server)
    port.Layer3IPv4Set().IpSet("10.0.0.1")
    return port


def capture_result(server):
    return server.PortCreate("trunk-1-1").RxCaptureBasicAdd().ResultGet


def counters(ids, values):
    """A counter map: its ids, then their values."""
    return List(Int32(*ids), Int64(*values))


# The capture's frame read: one frame of `timestamp` and `length` bytes.
def captured(timestamp, length):
    return List(Int64(0), List(List(Int64(timestamp), String(bytes(length)))))


MIB = 1 << 20
# What a malformed method or algorithm name is none of.
METHODS = "UNDEFINED, OPTIONS, GET, HEAD, POST, PUT, DELETE, TRACE"
ALGORITHMS = "none, newreno, newreno-with-cubic, sack, sack-with-cubic"


# Replies that decode but cannot be true of their command.
@pytest.mark.parametrize(
    "command, value, call, fault",
    [
        ("PPPoE.Client.GetStatus", Int32(5), pppoe_status, "status 5, none of 0 to 4"),
        ("PPPoE.Client.GetStatus", Int32(-1), pppoe_status, "status -1, none of 0 to 4"),
        ("PacketDump.Create", List(), packet_dump, "unreadable result: no object id"),
        ("PPPoE.Client.Start", Int32(-1), pppoe_start, "session id -1, none of 0 to 65535"),
        ("PPPoE.Client.Start", Int32(70000), pppoe_start, "session id 70000, none of 0 to 65535"),
        (
            "PPP.IPv4CP.GetLocalIPAddress",
            String("1" * MIB),
            lambda server: ipcp(server, "IpAddressGet"),
            f"IPAddress of {MIB} bytes, more than 15",
        ),
        (
            "PPP.IPv4CP.GetRemoteIPAddress",
            String("255.255.255.2555"),
            lambda server: ipcp(server, "IpAddressRemoteGet"),
            "RemoteIPAddress of 16 bytes, more than 15",
        ),
        (
            "DHCPv4.SessionInfo.GetLeaseTime",
            Int64(-1),
            lambda server: dhcpv4_session(server).LeaseTimeGet,
            "lease time -1, negative",
        ),
        (
            "DHCPv4.SessionInfo.GetDHCPServerAddr",
            String("192.168.100.1000"),
            lambda server: dhcpv4_session(server).DHCPServerAddrGet,
            "DHCPServer of 16 bytes, more than 15",
        ),
        (
            "DHCPv4.SessionInfo.GetCurrentStats",
            List(Int64(5), List(String("Tx", "Rx"), Int64(3, -2))),
            lambda server: dhcpv4_session(server).Refresh,
            "Rx -2, negative",
        ),
        ("PacketDump.GetSnapshotLength", Int32(-1), packet_dump, "snapshot length -1, negative"),
        (
            "Latency.Tracker.GetBucketCount",
            Int32(-100),
            lambda server: server.PortCreate("trunk-1-1").RxLatencyDistributionAdd().BucketCountGet,
            "bucket count -100, negative",
        ),
        (
            "Stream.GetCounters",
            List(Int64(5), counters([100, 110], [10, -640])),
            lambda server: server.PortCreate("trunk-1-1").TxStreamAdd().ResultGet().Refresh,
            "ByteCount -640, negative",
        ),
        (
            "Capture.GetStatus",
            counters([100, 110, 120], [-1, 0, 0]),
            capture_result,
            "PacketCount -1, negative",
        ),
        (
            "Port.GetCounters",
            List(Int64(5), List(counters([100], [3]), counters([100], [-3]))),
            lambda server: server.PortCreate("trunk-1-1").ResultGet().Refresh,
            "broadcast PacketCount -3, negative",
        ),
        (
            "ICMPv4.SessionInfo.GetCumulativeSnapshot",
            List(Int64(5), List(Int64(1), Int64(2), Int64(-3), Int64(4))),
            lambda server: echo_session(server).SessionInfoGet().Refresh,
            "TxEchoRequests -3, negative",
        ),
        (
            "HTTP.Client.GetRequestStatus",
            Int32(999),
            lambda server: http_port(server).ProtocolHttpClientAdd().RequestStatusGet,
            "HTTP request status 999, none of 100, 110, 120, 130, 140, 150, 160",
        ),
        (
            "HTTP.MultiClient.GetStatus",
            Int32(-1),
            lambda server: http_port(server).ProtocolHttpMultiClientAdd().StatusGet,
            "HTTP flow status -1, none of 100, 110, 120, 130, 140",
        ),
        (
            "HTTP.SessionInfo.GetMethod",
            String("BREW"),
            lambda server: http_port(server).ProtocolHttpClientAdd().HttpSessionInfoGet,
            f'HTTP method "BREW", none of {METHODS}',
        ),
        (
            "HTTP.MultiClient.GetHTTPMethod",
            String("GET\r\nX"),
            lambda server: http_port(server).ProtocolHttpMultiClientAdd().HttpMethodGet,
            f'HTTP method "GET\\r\\nX", none of {METHODS}',
        ),
        (
            "HTTP.MultiClient.GetHTTPMethod",
            String("G" * MIB),
            lambda server: http_port(server).ProtocolHttpMultiClientAdd().HttpMethodGet,
            f"HTTP method of {MIB} bytes, none of {METHODS}",
        ),
        (
            "HTTP.Client.GetCongestionAvoidanceAlgorithm",
            String("cubic"),
            lambda server: http_port(server).ProtocolHttpClientAdd().TcpCongestionAvoidanceAlgorithmGet,
            f'congestion avoidance algorithm "cubic", none of {ALGORITHMS}',
        ),
        (
            "TCP.SessionInfo.GetCongestionAvoidanceAlgorithm",
            String("cubic"),
            lambda server: (
                http_port(server).ProtocolHttpClientAdd().HttpSessionInfoGet().TcpSessionInfoGet()
                .CongestionAvoidanceAlgorithmGet),
            f'congestion avoidance algorithm "cubic", none of {ALGORITHMS}',
        ),
    ],
    ids=[
        "status above the enumeration",
        "negative status",
        "no object id",
        "negative session id",
        "session id beyond 16 bits",
        "1 MiB local IPCP address",
        "remote IPCP address longer than any",
        "negative lease time",
        "DHCP server address longer than any",
        "negative DHCP message count",
        "negative snapshot length",
        "negative bucket count",
        "negative stream byte count",
        "negative capture packet count",
        "negative port broadcast count",
        "negative echo count",
        "HTTP request status no enumeration has",
        "HTTP flow status no enumeration has",
        "HTTP method no table has, of a session",
        "HTTP method with a line break, of a flow",
        "1 MiB HTTP method",
        "congestion avoidance algorithm no table has, of a client",
        "congestion avoidance algorithm no table has, of a TCP session",
    ],
)
def test_an_impossible_reply_is_a_technical_error_naming_the_command(bm, server, command, value, call, fault):
    operation = call(server)
    server.control.add_fault(command, "result-code", [Int32(100), value])
    with pytest.raises(bm.TechnicalError) as raised:
        operation()
    assert type(raised.value) is bm.TechnicalError
    assert str(raised.value) == f"Technical error: Malformed reply to {command}: {fault}"


def frame_time_tag(server):
    return server.PortCreate("trunk-1-1").TxStreamAdd().FrameAdd().FrameTagTimeGet()


def frame_sequence_tag(server):
    return server.PortCreate("trunk-1-1").TxStreamAdd().FrameAdd().FrameTagSequenceGet()


def latency_tag(server):
    return server.PortCreate("trunk-1-1").RxLatencyBasicAdd().FrameTagGet()


# A tag format's code is read as a code of its tag's kind only when asked for:
# one the reply held that is none is told in a script's words.
@pytest.mark.parametrize(
    "command, record, tag, getter, fault",
    [
        ("Frame.GetTagFormat", List(Int32(0), Int32(7)), frame_time_tag, "TimeStampFormatGet",
         "time-stamp format 7, none of 0, 1, 2"),
        ("Frame.GetTagFormat", List(Int32(1), Int32(9)), frame_sequence_tag, "SequenceNumberFormatGet",
         "sequence-number format 9, none of 0, 1"),
        ("Frame.GetTagFormat", List(Int32(1), Int32(2)), frame_sequence_tag, "FormatStringGet",
         "sequence-number format 2, none of 0, 1"),
        ("Latency.Basic.GetTagFormat", List(Int32(0), Int32(3)), latency_tag, "TimeStampFormatGet",
         "time-stamp format 3, none of 0, 1, 2"),
    ],
    ids=["time stamp of a frame", "sequence number of a frame", "format text", "time stamp of an analyser"],
)
def test_a_tag_format_code_of_no_format_is_a_technical_error_in_a_scripts_words(
        bm, server, command, record, tag, getter, fault):
    frame_tag = tag(server)
    server.control.add_fault(command, "result-code", [Int32(100), record])
    tag_format = frame_tag.FormatGet()
    with pytest.raises(bm.TechnicalError) as raised:
        getattr(tag_format, getter)()
    assert type(raised.value) is bm.TechnicalError
    assert str(raised.value) == "Technical error: Malformed reply: " + fault
    assert "::" not in str(raised.value)


# Frames no capture holds: asked for one, the reply brings one that is before
# the server's epoch, or longer than the port's interface lets in.
@pytest.mark.parametrize(
    "timestamp, length, fault",
    [
        (-1, 64, "time stamp -1, negative"),
        (1000, MIB, f"frame of {MIB} bytes, more than 9014"),
        (1000, 8 * MIB, f"frame of {8 * MIB} bytes, more than 9014"),
    ],
    ids=["negative time stamp", "1 MiB frame", "8 MiB frame"],
)
def test_an_impossible_captured_frame_is_refused_before_any_is_kept(bm, server, timestamp, length, fault):
    result = server.PortCreate("trunk-1-1").RxCaptureBasicAdd().ResultGet()
    server.control.add_fault("Capture.GetStatus", "result-code", [Int32(100), counters([100], [1])])
    server.control.add_fault("Capture.GetFrames", "result-code", [Int32(100), captured(timestamp, length)])
    with pytest.raises(bm.TechnicalError) as raised:
        result.Refresh()
    assert str(raised.value) == f"Technical error: Malformed reply to Capture.GetFrames: {fault}"
    assert len(result.FramesGet()) == 0


def test_a_frame_as_long_as_the_interface_allows_is_kept(bm, server):
    result = server.PortCreate("trunk-1-1").RxCaptureBasicAdd().ResultGet()
    server.control.add_fault("Capture.GetStatus", "result-code", [Int32(100), counters([100], [1])])
    server.control.add_fault("Capture.GetFrames", "result-code", [Int32(100), captured(1000, 9014)])
    result.Refresh()
    assert [frame.LengthGet() for frame in result.FramesGet()] == [9014]


def test_a_session_id_of_no_session_is_kept(server):
    client = pppoe_client(server)
    server.control.add_fault("PPPoE.Client.Start", "result-code", [Int32(100), Int32(0)])
    assert client.Start() == 0 and client.SessionIdGet() == 0


def test_a_batched_refresh_refuses_an_impossible_record_naming_its_object_and_keeps_the_others(bm, server):
    port = server.PortCreate("trunk-1-1")
    first, second = port.TxStreamAdd().ResultGet(), port.TxStreamAdd().ResultGet()
    stamp = second.RefreshTimestampGet()
    good = List(Int64(9), counters([100, 110], [1, 64]))
    bad = List(Int64(9), counters([100, 110], [-1, 64]))
    server.control.add_fault("Stream.GetCounters/Batch", "result-code", [Int32(100), List(good, bad)])
    with pytest.raises(bm.TechnicalError) as raised:
        bm.BM().ResultsRefresh([first, second])
    assert str(raised.value) == (
        "Technical error: Malformed reply to Stream.GetCounters/Batch: "
        "record 1 (StreamResultSnapshot of a Stream): PacketCount -1, negative"
    )
    assert (first.RefreshTimestampGet(), first.PacketCountGet()) == (9, 1)
    assert second.RefreshTimestampGet() == stamp
