"""What packet dumps and captures hold of everything the simulator sends for
its ports: a port pair on the manual clock runs address resolution, echo,
IGMP and MLD, DHCPv4 and DHCPv6, PPPoE with PPP, RTP and RTCP beside a stream,
and the dump of one side's interface and the other side's captures, read back
with Debian's tshark, hold each protocol's frames with exact counts and times
of the simulator's clock, in time order; a capture's filter keeps only its
frames, and no credential reaches a file."""

import shutil
import subprocess
from dataclasses import dataclass

import pytest
from wireclient import Int32, Int64, List, String

from simcontrol import SimControl

pytestmark = pytest.mark.skipif(shutil.which("tshark") is None,
                                reason="tshark is not installed (scripts/install-deps installs it): no independent reader")

SECOND = 10**9
STREAM_FRAMES, STREAM_GAP_NS = 10, 1_000_000
RUN_NS = 6 * SECOND  # renewals at 5 s, reports at 0 and 5 s, RTP every second
PASSWORD = "pap-secret-7e1"
RTP_PORT, RTCP_PORT = 5004, 5005
# DHCP leases of 10 s (renewed at 5 s), one DHCPv4 address for two clients,
# and a concentrator that asks for PAP.
CONFIG = ["dhcpv4 lease=10 pool-size=1", "dhcpv6 preferred=10 valid=20", "pppoe-auth pap",
          f"pppoe-user alice {PASSWORD}"]


@dataclass(frozen=True)
class Row:
    """One protocol: the top layers tshark names for its frames (ICMPv6 ones
    told apart by message type), when each of its frames is in the dump of
    the A side's interface (ns after the start), and how many of them the
    B side's IPv4 and IPv6 ports receive."""

    name: str
    tops: tuple
    dump: tuple
    at_b4: int
    at_b6: int
    icmpv6_types: tuple = ()


def seconds(*values):
    return tuple(value * SECOND for value in values)


ROWS = [
    # A frame of the local experimental EtherType, which no dissector claims.
    Row("stream", ("ethertype",), tuple(i * STREAM_GAP_NS for i in range(STREAM_FRAMES)), STREAM_FRAMES, 0),
    # A request every port hears, the reply.
    Row("ARP", ("arp",), seconds(0, 0), 1, 1),
    Row("neighbour discovery", ("icmpv6",), seconds(0, 0), 1, 1, icmpv6_types=(135, 136)),
    # A's solicitation and the router's advertisement, both to everybody.
    Row("router discovery", ("icmpv6",), seconds(0, 0), 2, 2, icmpv6_types=(133, 134)),
    # A loop of three requests a second apart, each answered.
    Row("ICMP echo", ("icmp",), seconds(0, 0, 1, 1, 2, 2), 3, 0),
    Row("ICMPv6 echo", ("icmpv6",), seconds(0, 0), 0, 1, icmpv6_types=(128, 129)),
    # A's join report, the query it answers with a report, its leave.
    Row("IGMP", ("igmp",), seconds(0, 0, 0, 0), 2, 0),
    # A's report, which B hears as it listens, A's done, and the version 2
    # report of a listen A's schedule fires at 3 s.
    Row("MLD", ("icmpv6",), seconds(0, 0, 3), 0, 1, icmpv6_types=(130, 131, 132, 143)),
    # Discover and request broadcast, offer and ack; the other client's
    # discover, nobody answering, and again 4 s later; the renewal's pair.
    Row("DHCPv4", ("dhcp",), seconds(0, 0, 0, 0, 0, 4, 5, 5), 4, 4),
    # Solicit, request and renew to every DHCP agent; the server's answers.
    Row("DHCPv6", ("dhcpv6",), seconds(0, 0, 0, 0, 5, 5), 3, 3),
    # PADI to everybody, PADO, PADR, PADS; PADT.
    Row("PPPoE discovery", ("pppoed",), seconds(0, 0, 0, 0, 0), 1, 1),
    # LCP both ways, PAP, IPCP (a Nak gives the address), IPv6CP; LCP's end.
    Row("PPP", ("lcp", "pap", "ipcp", "ipv6cp"), seconds(*[0] * 18), 0, 0),
    Row("RTP", ("rtp",), seconds(0, 1, 2, 3, 4, 5, 6), 7, 0),
    Row("RTCP", ("rtcp",), seconds(0, 5), 2, 0),
]


# What tshark calls a warning (a bad checksum or length, a malformed packet).
EXPERT_WARNING = 0x00600000


def read_frames(path):
    """(ns since the epoch, row name) of each frame of a pcap file, as tshark
    decodes it; a frame it has to warn about fails the test."""
    # ICMP's, ICMPv6's and IGMP's checksums are checked anyway.
    checksums = [option for layer in ("ip", "udp") for option in ("-o", f"{layer}.check_checksum:TRUE")]
    output = subprocess.run(
        ["tshark", "-r", str(path), *checksums, "-d", f"udp.port=={RTP_PORT},rtp", "-d", f"udp.port=={RTCP_PORT},rtcp",
         "-T", "fields", "-e", "frame.time_epoch", "-e", "frame.protocols", "-e", "icmpv6.type",
         "-e", "_ws.expert.severity", "-e", "_ws.expert.message"],
        capture_output=True, text=True, check=True).stdout
    frames = []
    for line in output.splitlines():
        time, protocols, icmpv6_type, severities, messages = line.split("\t")
        assert all(int(severity) < EXPERT_WARNING for severity in severities.split(",") if severity), \
            f"{protocols}: {messages}"
        whole, fraction = time.split(".")
        layers = [layer for layer in protocols.split(":") if layer != "data"]
        top = layers[-1]
        names = [row.name for row in ROWS
                 if top in row.tops and (not row.icmpv6_types or int(icmpv6_type) in row.icmpv6_types)]
        assert len(names) == 1, f"{protocols} {icmpv6_type}: {names}"
        frames.append((int(whole) * SECOND + int(fraction.ljust(9, "0")), names[0]))
    return frames


def by_row(frames, start):
    held = {}
    for time, name in frames:
        held.setdefault(name, []).append(time - start)
    return held


@pytest.fixture
def network(bm, start_sim, add_host, tmp_path):
    """Runs every protocol between the A side (ports on nontrunk-1) and the B
    side (nontrunk-2) for RUN_NS, while the A side's interface is dumped and
    B's ports are captured whole, B's IPv6 port also with the filter "icmp6"."""
    config = tmp_path / "sim.conf"
    config.write_text("".join(line + "\n" for line in CONFIG))
    simulator = start_sim("--port", "0", "--test-control", "--clock", "manual", "--config", str(config))
    control = simulator.connect()
    ctl = SimControl(control)
    server = bm.BM().ServerAdd(simulator.host, simulator.port)
    try:
        a4_port, a4 = add_host(server, "00:00:5e:00:53:a4", "10.0.0.1/24", interface="nontrunk-1")
        b4_port, b4 = add_host(server, "00:00:5e:00:53:b4", "10.0.0.2/24", interface="nontrunk-2")
        _, a6 = add_host(server, "00:00:5e:00:53:a6", "2001:db8::1/64", ipv6=True, interface="nontrunk-1")
        b6_port, b6 = add_host(server, "00:00:5e:00:53:b6", "2001:db8::2/64", ipv6=True, interface="nontrunk-2")
        _, d4 = add_host(server, "00:00:5e:00:53:d4", interface="nontrunk-1")
        _, unanswered = add_host(server, "00:00:5e:00:53:d5", interface="nontrunk-1")
        _, d6 = add_host(server, "00:00:5e:00:53:d6", ipv6=True, interface="nontrunk-1")
        pppoe_port = server.PortCreate("nontrunk-1")
        pppoe_port.Layer2EthIISet().AddressSet("00:00:5e:00:53:e1")
        pppoe = pppoe_port.Layer25PPPoEAdd()
        pap = pppoe.PppGet().AuthProtocolPapAdd()
        pap.PeerIDSet("alice")
        pap.PasswordSet(PASSWORD)

        start = ctl.clock()
        dump = server.PacketDumpCreate("nontrunk-1")
        dump_path = tmp_path / "dump.pcap"
        dump.Start(str(dump_path))
        capturing = {"b4": b4_port.RxCaptureBasicAdd(), "b6": b6_port.RxCaptureBasicAdd(),
                     "b6 icmp6": b6_port.RxCaptureBasicAdd()}
        capturing["b6 icmp6"].FilterSet("icmp6")
        for capture in capturing.values():
            capture.Start()

        stream = a4_port.TxStreamAdd()
        stream.NumberOfFramesSet(STREAM_FRAMES)
        stream.InterFrameGapSet(STREAM_GAP_NS)
        stream.FrameAdd().BytesSet("00005e0053b4" + "00005e0053a4" + "88b5" + "ab" * 46)
        server.PortsStart([a4_port, b4_port])

        assert a4.Resolve("10.0.0.2") == "00:00:5e:00:53:b4"
        assert a6.NeighborDiscovery("2001:db8::2") == "00:00:5e:00:53:b6"
        a6.StatelessAutoconfiguration()
        ping = a4.ProtocolIcmpGet().SessionAdd()
        ping.RemoteAddressSet("10.0.0.2")
        ping.EchoLoopCountSet(3)
        ping.EchoLoopStart()
        ping6 = a6.ProtocolIcmpGet().SessionAdd()
        ping6.RemoteAddressSet("2001:db8::2")
        ping6.EchoRequestSend()

        b4.ProtocolIgmpGet().SessionV2Add("239.1.1.1").Join()
        member = a4.ProtocolIgmpGet().SessionV2Add("239.1.1.1")
        member.Join()
        a4_id = ctl.ports()[0].id
        assert control.call("Sim.IGMP.Query", List(a4_id, Int32(2), String(""))).value == 1
        member.Leave()
        b6.ProtocolMldGet().SessionV1Add("ff05::1").ListeningStart()
        listener = a6.ProtocolMldGet().SessionV1Add("ff05::1")
        listener.ListeningStart()
        listener.ListeningStop()
        a6.ProtocolMldGet().SessionV2Add("ff05::2")
        (session,) = [Int64(int(kept.id)) for kept in ctl.objects() if kept.kind == "mld-session"][-1:]
        listen = control.call("MLD.CreateIPMulticastListenSchedule", List(session))
        control.call("Schedule.SetInitialTimeToWait", List(listen, Int64(3 * SECOND)))
        control.call("Schedule.Start", List(listen))

        d4.ProtocolDhcpGet().Perform()
        with pytest.raises(bm.DHCPFailed):
            unanswered.ProtocolDhcpGet().Perform()
        d6.ProtocolDhcpGet().Perform()
        assert pppoe.Start() == 1
        pppoe.Terminate()

        rtp = control.call("RTP.Create", List(a4_id))
        rtcp = control.call("RTCP.Create", List(a4_id))
        for command, value in (("RTP.SetLocalPort", Int32(RTP_PORT)), ("RTP.SetRemotePort", Int32(RTP_PORT)),
                               ("RTP.SetRemoteAddress", String("10.0.0.2")),
                               ("RTP.SetOutboundInterPacketGap", Int64(SECOND))):
            control.call(command, List(rtp, value))
        for command, value in (("RTCP.SetLocalPort", Int32(RTCP_PORT)), ("RTCP.SetRemotePort", Int32(RTCP_PORT)),
                               ("RTCP.SetRemoteIP", String("10.0.0.2")), ("RTCP.SetSDESCName", String("a4@sim")),
                               ("RTCP.SetSDESSendCName", Int32(1)), ("RTCP.WatchRTPSession", rtp)):
            control.call(command, List(rtcp, value))
        control.call("RTP.StartOutbound", List(rtp))
        control.call("RTCP.StartOutbound", List(rtcp))

        ctl.advance_clock(RUN_NS)
        dump.Stop()
        captures = {}
        for name, capture in capturing.items():
            path = tmp_path / (name.replace(" ", "-") + ".pcap")
            capture.ResultGet().PcapNanoSave(str(path))
            captures[name] = path
        yield start, dump_path, captures
    finally:
        bm.BM().ServerRemove(server)


def test_a_dump_holds_every_frame_its_interface_sends_or_receives_in_time_order(network):
    start, dump_path, _ = network
    frames = read_frames(dump_path)
    times = [time for time, _ in frames]
    assert times == sorted(times)
    held = by_row(frames, start)
    for row in ROWS:
        assert tuple(held.get(row.name, ())) == row.dump, row.name
    assert len(frames) == sum(len(row.dump) for row in ROWS)


def test_a_capture_holds_every_frame_its_port_receives_and_its_filter_only_its_own(network):
    start, _, captures = network
    counted = {}
    for name in ("b4", "b6", "b6 icmp6"):
        frames = read_frames(captures[name])
        assert [time for time, _ in frames] == sorted(time for time, _ in frames), name
        counted[name] = {row: len(times) for row, times in by_row(frames, start).items()}
    assert counted["b4"] == {row.name: row.at_b4 for row in ROWS if row.at_b4}
    assert counted["b6"] == {row.name: row.at_b6 for row in ROWS if row.at_b6}
    # The filter keeps ICMPv6 only, and of that not MLD, whose ICMPv6 header
    # sits behind a hop-by-hop header ("icmp6" is "ip6 proto 58", which does
    # not follow the header chain).
    assert {"ARP", "DHCPv4", "PPPoE discovery", "MLD"} <= counted["b6"].keys()
    assert counted["b6 icmp6"] == {name: counted["b6"][name]
                                   for name in ("neighbour discovery", "router discovery", "ICMPv6 echo")}


def test_no_credential_reaches_a_dump_or_a_capture(network):
    _, dump_path, captures = network
    assert any(name == "PPP" for _, name in read_frames(dump_path))
    for path in (dump_path, *captures.values()):
        assert PASSWORD.encode() not in path.read_bytes(), path
