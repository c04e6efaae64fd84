"""Flows of the traffic side for the fault matrix (matrix.py): each a multi-step
job a script does against a traffic server, and the teardown that removes what
the script still holds once one of its requests failed."""

from matrix import Flow, quietly

MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"
MAC_C = "00:00:5e:00:53:c3"
MAC_D = "00:00:5e:00:53:d4"
PPP_PASSWORD = "pw-of-alice"
GAP_NS = 1000
PCAP_HEADER_BYTES = 24


def udp_frame(host, size=64):
    """A UDP frame from 192.0.2.1 to 1.1.1.<host> port 4096, addressed to MAC_B,
    as the hex text Frame.BytesSet takes."""
    headers = (MAC_B.replace(":", "") + MAC_A.replace(":", "") + "0800" "4500" f"{size - 14:04x}" "00000000"
               "4011" "0000" "c0000201" f"010101{host:02x}" "1000" "1000" f"{size - 34:04x}" "0000")
    return headers + "0" * (2 * size - len(headers))


class TrafficFlow(Flow):
    """A flow whose objects hang off ports: each port is kept as soon as it
    is made (`new_port`); the teardown destroys every port its servers list,
    which takes what the port holds with it."""


def new_port(ctx, interface, mac=None, server=0):
    """A port on `interface` of server number `server`, kept in ctx.ports,
    with an Ethernet layer 2 (of address `mac` when given)."""
    connection = ctx.servers[server]
    port = connection.PortCreate(interface)
    if ctx.held("ports") is None:
        ctx.ports = []
    ctx.ports.append((connection, port))
    layer2 = port.Layer2EthIISet()
    if mac is not None:
        layer2.AddressSet(mac)
    return port


def destroy_ports(ctx):
    """Destroys the kept ports, as the end of a flow."""
    for server, port in ctx.ports:
        server.PortDestroy(port)


def port_pair(ctx, server=0, first="nontrunk-1", second="nontrunk-2"):
    """A sender with MAC_A and a receiver with MAC_B."""
    return new_port(ctx, first, MAC_A, server), new_port(ctx, second, MAC_B, server)


def add_stream(port, host, frames):
    stream = port.TxStreamAdd()
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(GAP_NS)
    frame = stream.FrameAdd()
    frame.BytesSet(udp_frame(host))
    return stream, frame


class ServerConnection(Flow):
    """Connecting to a server and reading what a script reads first."""

    name = "server-connection"
    connects = ()

    def run(self, ctx):
        sim = ctx.sims[0]
        server = ctx.bm.BM().ServerAdd(sim.host, sim.port)
        server.ServiceInfoGet().VersionGet()
        list(server.InterfaceNamesGet())
        ctx.bm.BM().ServerRemove(server)


class PortsWithLayer3(TrafficFlow):
    """Two ports with IPv4 that resolve each other by ARP, two with IPv6
    (manual and autoconfigured addresses) by neighbour discovery."""

    name = "port-layer3"

    def run(self, ctx):
        a, b = new_port(ctx, "trunk-1-1", MAC_A), new_port(ctx, "trunk-1-2", MAC_B)
        ipv4 = a.Layer3IPv4Set()
        ipv4.IpSet("10.0.0.1/24")
        ipv4.GatewaySet("10.0.0.254")
        b.Layer3IPv4Set().IpSet("10.0.0.2/24")
        ipv4.ResolveAsync("10.0.0.2")
        assert ipv4.Resolve("10.0.0.2") == MAC_B
        c, d = new_port(ctx, "nontrunk-1", MAC_C), new_port(ctx, "nontrunk-2", MAC_D)
        ipv6 = c.Layer3IPv6Set()
        ipv6.IpManualAdd("2001:db8::1")
        ipv6.StatelessAutoconfiguration()
        other = d.Layer3IPv6Set()
        other.StatelessAutoconfiguration()
        assert ipv6.NeighborDiscovery(other.IpLinkLocalGet()) == MAC_D
        destroy_ports(ctx)


class StreamWithFramesAndModifiers(TrafficFlow):
    """A stream with a burst modifier and two frames with field, size and tag
    settings; one frame destroyed again, then the stream removed."""

    name = "stream-frames-modifiers"

    def run(self, ctx):
        port = new_port(ctx, "nontrunk-1")
        stream, frame = add_stream(port, 2, 10)
        stream.MultipleBurstModifierAdd().BurstSizeSet(5)
        frame.L3AutoChecksumEnable(True)
        frame.ModifierFieldIncrementalAdd().StepSet(2)
        frame.ModifierSizeGrowingSet().MaximumSet(100)
        frame.FrameTagTimeGet().Enable(True)
        second = stream.FrameAdd()
        second.ModifierFieldRandomAdd().MaximumSet(1000)
        stream.FrameDestroy(second)
        assert stream.FrameGet() == [frame]
        port.TxStreamRemove(stream)
        destroy_ports(ctx)


class Analysers(TrafficFlow):
    """Every receive analyser of a port, with its filter, tag settings taken
    over from a transmit tag, and its results; each removed again."""

    name = "analysers"

    def run(self, ctx):
        sender, receiver = port_pair(ctx)
        _, frame = add_stream(sender, 2, 10)
        time_stamp, sequence = frame.FrameTagTimeGet(), frame.FrameTagSequenceGet()
        time_stamp.Enable(True)
        sequence.Enable(True)
        made = []
        trigger = receiver.RxTriggerBasicAdd()
        made.append((trigger, receiver.RxTriggerBasicRemove))
        trigger.FilterSet("ip dst 1.1.1.2")
        sizes = receiver.RxTriggerSizeDistributionAdd()
        made.append((sizes, receiver.RxTriggerSizeDistributionRemove))
        order = receiver.RxOutOfSequenceBasicAdd()
        made.append((order, receiver.RxOutOfSequenceBasicRemove))
        order.FrameTagSet(sequence)
        latency = receiver.RxLatencyBasicAdd()
        made.append((latency, receiver.RxLatencyBasicRemove))
        latency.FrameTagSet(time_stamp)
        latency.FilterSet("udp")
        tracker = receiver.RxLatencyDistributionAdd()
        made.append((tracker, receiver.RxLatencyDistributionRemove))
        tracker.FrameTagSet(time_stamp)
        for analyser, _ in made:
            analyser.ResultGet().Refresh()
        for analyser, remove in made:
            remove(analyser)
        destroy_ports(ctx)


class DhcpSetUp(TrafficFlow):
    """A DHCPv4 lease and a DHCPv6 address, each performed and released."""

    name = "dhcp"

    def run(self, ctx):
        dhcp = new_port(ctx, "trunk-1-2", MAC_A).Layer3IPv4Set().ProtocolDhcpGet()
        dhcp.Perform()
        assert dhcp.DHCPv4SessionInfoGet().LeaseTimeGet() > 0
        dhcp.Release()
        ipv6 = new_port(ctx, "trunk-1-2", MAC_B).Layer3IPv6Set()
        dhcp6 = ipv6.ProtocolDhcpGet()
        dhcp6.PerformAsync()
        dhcp6.Perform()
        assert len(ipv6.IpDhcpGet()) == 1
        dhcp6.Release()
        destroy_ports(ctx)


class PppoeSetUp(TrafficFlow):
    """A PPPoE session with PAP, IPCP and IPv6CP, started and terminated."""

    name = "pppoe"
    sim_config = f"pppoe-auth pap\npppoe-user alice {PPP_PASSWORD}\n"

    def run(self, ctx):
        client = new_port(ctx, "trunk-1-1").Layer25PPPoEAdd()
        ppp = client.PppGet()
        pap = ppp.AuthProtocolPapAdd()
        pap.PeerIDSet("alice")
        pap.PasswordSet(PPP_PASSWORD)
        ipcp = ppp.NcpIpcpAdd()
        ppp.NcpIpv6cpAdd()
        client.StartAsync()
        assert client.Start() == 1
        assert ipcp.IpAddressGet() == "100.64.0.10"
        client.Terminate()
        destroy_ports(ctx)


class BatchedRefreshOverTwoServers(TrafficFlow):
    """Results of two servers (ports, streams, frames, triggers, histories)
    refreshed by one call of the root."""

    name = "batched-refresh"
    simulators = 2

    def run(self, ctx):
        results = []
        for index, sim in enumerate(ctx.sims):
            sender, receiver = port_pair(ctx, index)
            stream, frame = add_stream(sender, 2, 10)
            trigger = receiver.RxTriggerBasicAdd()
            results += [stream.ResultGet(), frame.ResultGet(), trigger.ResultGet(), receiver.ResultGet(),
                        receiver.ResultHistoryGet()]
            ctx.servers[index].PortsStart([sender, receiver])
            sim.ctl.advance_clock(100 * GAP_NS)
        ctx.bm.BM().ResultsRefresh(results)
        assert [result.PacketCountGet() for result in results[0:3] + results[5:8]] == [10] * 6
        destroy_ports(ctx)


class CaptureAndPacketDump(TrafficFlow):
    """A filtered raw capture of a stream downloaded and saved as a pcap file,
    and a packet dump of the receiving interface recorded and downloaded."""

    name = "capture-dump"

    def run(self, ctx):
        server = ctx.servers[0]
        sender, receiver = port_pair(ctx)
        capture = receiver.RxCaptureBasicAdd()
        capture.FilterSet("ip dst 1.1.1.2")
        capture.Start()
        add_stream(sender, 2, 6)
        add_stream(sender, 3, 4)
        ctx.dump = server.PacketDumpCreate("nontrunk-2")
        dumped = ctx.folder / "dump.pcap"
        ctx.dump.Start(str(dumped))
        server.PortsStart([sender, receiver])
        ctx.sims[0].ctl.advance_clock(100 * GAP_NS)
        result = capture.ResultGet()
        assert len(result.FramesGet()) == 6
        result.PcapSave(str(ctx.folder / "capture.pcap"))
        ctx.dump.Stop()
        assert dumped.stat().st_size == ctx.dump.FileSizeGet() > PCAP_HEADER_BYTES
        server.PacketDumpDestroy(ctx.dump)
        receiver.RxCaptureBasicRemove(capture)
        destroy_ports(ctx)

    def teardown(self, ctx):
        # A server lists no packet dumps: the script removes the one it holds.
        if ctx.held("dump") is not None:
            quietly(ctx, ctx.servers[0].PacketDumpDestroy, ctx.dump)
        super().teardown(ctx)


class Teardown(TrafficFlow):
    """Removal itself under fault: a port with a stream, frames, analysers, a
    capture and a packet dump, made before the fault, then removed piece by
    piece and with the connection."""

    name = "teardown"

    def prepare(self, ctx):
        server = ctx.servers[0]
        sender, receiver = port_pair(ctx)
        for host in (2, 3):
            stream, frame = add_stream(sender, host, 5)
            frame.ModifierFieldIncrementalAdd()
        receiver.RxTriggerBasicAdd()
        receiver.RxLatencyBasicAdd()
        receiver.RxCaptureBasicAdd()
        receiver.Layer3IPv4Set()
        ctx.dump = server.PacketDumpCreate("nontrunk-2")

    def run(self, ctx):
        server = ctx.servers[0]
        (_, sender), (_, receiver) = ctx.ports
        first = sender.TxStreamGet()[0]
        first.FrameDestroy(first.FrameGet()[0])
        sender.TxStreamRemove(first)
        receiver.RxTriggerBasicRemove(receiver.RxTriggerBasicGet()[0])
        server.PacketDumpDestroy(ctx.dump)
        server.PortDestroy(sender)
        ctx.bm.BM().ServerRemove(server)

    def teardown(self, ctx):
        if ctx.held("dump") is not None:
            quietly(ctx, ctx.servers[0].PacketDumpDestroy, ctx.dump)
        super().teardown(ctx)


TRAFFIC_FLOWS = [
    ServerConnection(),
    PortsWithLayer3(),
    StreamWithFramesAndModifiers(),
    Analysers(),
    DhcpSetUp(),
    PppoeSetUp(),
    BatchedRefreshOverTwoServers(),
    CaptureAndPacketDump(),
    Teardown(),
]
