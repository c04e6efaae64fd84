"""How to obtain an object of every published class against the simulator, and
how its owner destroys it: one row per class.

A `World` makes what the rows ask for on first use (connections, ports with
addresses, a finished download, a locked Roamling, histories with samples) on
one simulator with its Hubstead side and a manual clock. The rows say:

- `make(world)`: a live object of the class;
- `destroy(world, object)`: the owner's Remove/Destroy method that ends it
  (the nearest owner that has one: a port's layers go with the port); None
  where only the root's teardown ends it (DestroyInstance);
- `under`: what the object lives beneath, for the tests that destroy a whole
  branch: "port" (some port of the traffic connection), "server" (the traffic
  connection), "hubstead" (the Hubstead connection) or "root".

Classes of which no object of their own exists (bases such as Rx or ServiceInfo)
are in STANDS_FOR, with a class whose objects are theirs too; plain values
scripts build themselves (and the leak registry) are in VALUES. Importable
outside pytest: the interpreter-exit and DestroyInstance scripts run it in
processes of their own.
"""

import dataclasses
import functools
import time

SECOND = 1000000000
MAC_A, MAC_B = "00:00:5e:00:53:a1", "00:00:5e:00:53:b2"
ADDRESS_A, ADDRESS_B = "10.0.0.1", "10.0.0.2"


@dataclasses.dataclass(frozen=True)
class Row:
    make: object
    destroy: object
    under: str


def hex_mac(mac):
    return mac.replace(":", "")


def frame_to(mac, size=64):
    """An Ethernet frame of `size` bytes to `mac`, from MAC_B, as hex text."""
    head = hex_mac(mac) + hex_mac(MAC_B) + "0800"
    return head + "00" * (size - len(head) // 2)


class World:
    """The objects the rows start from, made on first use. `sim` has host,
    port, hubstead_port and `advance(ns)` (the simulator's manual clock)."""

    def __init__(self, bm, sim, timeout_ns):
        self.bm, self.sim, self.timeout_ns = bm, sim, timeout_ns
        self.root = bm.BM()

    def advance(self, ns):
        self.sim.advance(ns)

    def sampled(self, history):
        """The history, refreshed after two sampling intervals so that it holds samples."""
        self.advance(2 * SECOND + 1)
        history.Refresh()
        return history

    # ---- The traffic side --------------------------------------------------

    @functools.cached_property
    def server(self):
        return self.root.ServerAdd(self.sim.host, self.sim.port, self.timeout_ns)

    def host(self, interface, mac, address):
        port = self.server.PortCreate(interface)
        port.Layer2EthIISet().AddressSet(mac)
        port.Layer3IPv4Set().IpSet(address + "/24")
        return port

    @functools.cached_property
    def port(self):
        """A port with an IPv4 address that the peer's streams reach."""
        return self.host("trunk-1-2", MAC_A, ADDRESS_A)

    @functools.cached_property
    def peer(self):
        return self.host("trunk-1-2", MAC_B, ADDRESS_B)

    @functools.cached_property
    def port6(self):
        port = self.server.PortCreate("trunk-1-1")
        port.Layer2EthIISet().AddressSet("00:00:5e:00:53:c3")
        port.Layer3IPv6Set()
        return port

    @functools.cached_property
    def ipv6(self):
        return self.port6.Layer3IPv6Get()

    @functools.cached_property
    def tagged(self):
        port = self.server.PortCreate("trunk-1-1")
        port.Layer2EthIISet()
        return port

    @functools.cached_property
    def pppoe(self):
        port = self.server.PortCreate("trunk-1-1")
        port.Layer2EthIISet()
        return port.Layer25PPPoEAdd()

    @functools.cached_property
    def ppp(self):
        return self.pppoe.PppGet()

    @functools.cached_property
    def stream(self):
        return self.port.TxStreamAdd()

    @functools.cached_property
    def frame(self):
        return self.stream.FrameAdd()

    def own(self, key, make):
        """What make() gave on the first call for `key`: one object for all the
        rows that ask (an analyser and its results; a stream or frame of its own
        for each modifier, as a stream or frame holds one of a kind)."""
        kept = self.__dict__.setdefault("_own", {})
        if key not in kept:
            kept[key] = make()
        return kept[key]

    @functools.cached_property
    def size_modifier(self):
        return self.frame.ModifierSizeGrowingSet()

    @functools.cached_property
    def igmp_session(self):
        return self.port.Layer3IPv4Get().ProtocolIgmpGet().SessionV2Add("239.1.1.1")

    @functools.cached_property
    def mld_session(self):
        return self.ipv6.ProtocolMldGet().SessionV1Add("ff3e::1")

    @functools.cached_property
    def mld_v2_session(self):
        return self.ipv6.ProtocolMldGet().SessionV2Add("ff3e::2")

    @functools.cached_property
    def capture(self):
        """A capture on the port that holds one frame from the peer."""
        capture = self.port.RxCaptureBasicAdd()
        capture.Start()
        stream = self.peer.TxStreamAdd()
        stream.NumberOfFramesSet(1)
        stream.FrameAdd().BytesSet(frame_to(MAC_A))
        self.root.PortsStart([self.port, self.peer])
        stream.Start()
        self.advance(SECOND)
        return capture

    @functools.cached_property
    def download(self):
        """(client, server): a finished download from the peer's HTTP server to
        the port's client, captured."""
        server = self.peer.ProtocolHttpServerAdd()
        server.PortSet(8080)
        server.Start()
        client = self.port.ProtocolHttpClientAdd()
        client.RemoteAddressSet(ADDRESS_B)
        client.RemotePortSet(8080)
        client.RequestSizeSet(10000)
        client.CaptureEnable(True)
        client.RequestStart()
        self.advance(SECOND)
        return client, server

    @functools.cached_property
    def session(self):
        return self.download[0].HttpSessionInfoGet()

    @functools.cached_property
    def tcp_session(self):
        return self.session.TcpSessionInfoGet()

    @functools.cached_property
    def scheduled_client(self):
        client = self.port.ProtocolHttpClientAdd()
        client.RequestStartTypeSet(self.bm.HTTPClient.RequestStartType_Scheduled)
        return client

    @functools.cached_property
    def multi_client(self):
        return self.port.ProtocolHttpMultiClientAdd()

    @functools.cached_property
    def flowing_multi_client(self):
        """A multi-session client whose flow began (towards the peer, which
        serves none): its history samples from then."""
        client = self.port.ProtocolHttpMultiClientAdd()
        client.RemoteAddressSet(ADDRESS_B)
        client.RemotePortSet(80)
        client.Start()
        return client

    # ---- The Hubstead side -------------------------------------------------

    @functools.cached_property
    def hubstead(self):
        return self.root.HubsteadAdd(self.sim.host, self.sim.hubstead_port, self.timeout_ns)

    @functools.cached_property
    def phone(self):
        phone = self.hubstead.DeviceGet("sim-phone-1")
        phone.Lock(True)
        return phone

    @functools.cached_property
    def device_info(self):
        return self.phone.DeviceInfoGet()

    @functools.cached_property
    def monitor(self):
        return self.device_info.NetworkInfoMonitorAdd()

    @functools.cached_property
    def mobile_stream(self):
        return self.phone.TxStreamAdd()


def _port_destroy(world, port):
    world.server.PortDestroy(port)


def _with_port(port_of):
    """Destroys the object through the port it hangs from."""
    return lambda world, _: world.server.PortDestroy(port_of(world))


def _server_remove(world, _):
    world.root.ServerRemove(world.server)


def _hubstead_remove(world, _):
    world.root.HubsteadRemove(world.hubstead)


_BY_PORT = _with_port(lambda world: world.port)
_BY_PORT6 = _with_port(lambda world: world.port6)


def _ppp_destroy(world, _):
    world.pppoe.PortGet().Layer25PPPoERemove(world.pppoe)


def _stream_remove(world, _):
    world.port.TxStreamRemove(world.stream)


def _frame_destroy(world, _):
    world.stream.FrameDestroy(world.frame)


def _size_modifier_destroy(world, _):
    world.frame.ModifierSizeGrowingDestroy(world.size_modifier)


def _client_remove(world, _):
    world.port.ProtocolHttpClientRemove(world.download[0])


def _multi_client_remove(world, _):
    world.port.ProtocolHttpMultiClientRemove(world.multi_client)


def _flowing_remove(world, _):
    world.port.ProtocolHttpMultiClientRemove(world.flowing_multi_client)


def _capture_remove(world, _):
    world.port.RxCaptureBasicRemove(world.capture)


def _phone_stream_remove(world, _):
    world.phone.TxStreamRemove(world.mobile_stream)


def _monitor_remove(world, _):
    world.device_info.NetworkInfoMonitorRemove(world.monitor)


def _stream_modifier(add, destroy):
    """(make, destroy) of a stream modifier on a stream of its own."""
    def stream(world):
        return world.own(add, world.port.TxStreamAdd)

    return (lambda world: world.own(add + "()", getattr(stream(world), add)),
            lambda world, _: getattr(stream(world), destroy)())


def _frame_modifier(add, destroy):
    """(make, destroy) of a frame modifier on a frame of its own."""
    def frame(world):
        return world.own(add, world.stream.FrameAdd)

    return (lambda world: world.own(add + "()", getattr(frame(world), add)),
            lambda world, modifier: getattr(frame(world), destroy)(modifier))


def _child(owner_of, add, remove):
    """(make, destroy) of what owner.add() makes (once), destroyed by owner.remove(it)."""
    def make(world):
        return world.own((owner_of.__name__, add), lambda: getattr(owner_of(world), add)())

    def destroy(world, _):
        getattr(owner_of(world), remove)(make(world))

    return make, destroy


def _the_port(world):
    return world.port


def _the_phone(world):
    return world.phone


TRIGGER = _child(_the_port, "RxTriggerBasicAdd", "RxTriggerBasicRemove")
SIZES = _child(_the_port, "RxTriggerSizeDistributionAdd", "RxTriggerSizeDistributionRemove")
SEQUENCE = _child(_the_port, "RxOutOfSequenceBasicAdd", "RxOutOfSequenceBasicRemove")
LATENCY = _child(_the_port, "RxLatencyBasicAdd", "RxLatencyBasicRemove")
DISTRIBUTION = _child(_the_port, "RxLatencyDistributionAdd", "RxLatencyDistributionRemove")
MOBILE_TRIGGER = _child(_the_phone, "RxTriggerBasicAdd", "RxTriggerBasicRemove")
MOBILE_LATENCY = _child(_the_phone, "RxLatencyBasicAdd", "RxLatencyBasicRemove")
MOBILE_DISTRIBUTION = _child(_the_phone, "RxLatencyDistributionAdd", "RxLatencyDistributionRemove")
MOBILE_HTTP = _child(_the_phone, "ProtocolHttpClientAdd", "ProtocolHttpClientRemove")


def _owned(pair, then=lambda world, owner: owner):
    """A row of what `then` gets from the object pair[0] makes, destroyed with it."""
    make, destroy = pair
    return lambda world: then(world, make(world)), destroy


def _sample(history_of):
    return lambda world: world.sampled(history_of(world)).CumulativeLatestGet()


def _session_remove(protocol_of):
    def destroy(world, session):
        protocol_of(world).SessionDestroy(session)
    return destroy


def _first_user(connection, owned):
    """The connection's first user, once `owned` (a port, a locked Roamling) made one."""
    return connection.UsersGet()[0]


def _ipv4(world):
    return world.port.Layer3IPv4Get()


def _echo(world, layer3):
    """An echo session of the layer's ICMP protocol, made once."""
    return world.own(("echo", layer3), layer3.ProtocolIcmpGet().SessionAdd)


_rows = {
    # The root and the traffic connection with what it owns.
    "Burstmill": Row(lambda world: world.root, None, "root"),
    "ScheduleGroup": Row(lambda world: world.root.ScheduleGroupCreate(), None, "root"),
    "BurstmillServer": Row(lambda world: world.server, _server_remove, "root"),
    "BurstmillServerServiceInfo": Row(lambda world: world.server.ServiceInfoGet(), _server_remove, "server"),
    "PhysicalInterface": Row(lambda world: world.server.PhysicalInterfacesGet()[0], _server_remove, "server"),
    "BurstmillInterface": Row(lambda world: world.server.InterfaceGetByName("trunk-1-1"), _server_remove, "server"),
    "User": Row(lambda world: _first_user(world.server, world.port), _server_remove, "server"),
    "PacketDump": Row(lambda world: world.server.PacketDumpCreate("trunk-1-1"),
                      lambda world, dump: world.server.PacketDumpDestroy(dump), "server"),
    "BurstmillPort": Row(lambda world: world.port, _port_destroy, "server"),
    "Capability": Row(lambda world: world.port.CapabilityListGet()[0], _BY_PORT, "port"),
    "CapabilityValue": Row(lambda world: world.port.CapabilityListGet()[0].ValueGet(), _BY_PORT, "port"),
    "BurstmillPortResultSnapshot": Row(lambda world: world.port.ResultGet(), _BY_PORT, "port"),
    "BurstmillPortResultRxData": Row(lambda world: world.port.ResultGet().RxAllGet(), _BY_PORT, "port"),
    "BurstmillPortResultHistory": Row(lambda world: world.port.ResultHistoryGet(), _BY_PORT, "port"),
    "BurstmillPortResultData": Row(_sample(lambda world: world.port.ResultHistoryGet()), _BY_PORT, "port"),
    # Layers.
    "EthernetConfiguration": Row(lambda world: world.port.Layer2EthIIGet(), _BY_PORT, "port"),
    # On a port of its own: a tag takes the port off the peer's untagged segment.
    "VLANTag": Row(lambda world: world.tagged.Layer25VlanAdd(),
                   lambda world, tag: world.tagged.Layer25VlanRemove(tag), "port"),
    "PPPoEClient": Row(lambda world: world.pppoe, _ppp_destroy, "port"),
    "PPPProtocol": Row(lambda world: world.ppp, _ppp_destroy, "port"),
    "PAPProtocol": Row(lambda world: world.ppp.AuthProtocolPapAdd(), _ppp_destroy, "port"),
    "CHAPProtocol": Row(lambda world: world.ppp.AuthProtocolChapAdd(), _ppp_destroy, "port"),
    "IPv4CPProtocol": Row(lambda world: world.ppp.NcpIpcpAdd(), _ppp_destroy, "port"),
    "IPv6CPProtocol": Row(lambda world: world.ppp.NcpIpv6cpAdd(), _ppp_destroy, "port"),
    "IPv4Configuration": Row(_ipv4, _BY_PORT, "port"),
    "IPv6Configuration": Row(lambda world: world.ipv6, _BY_PORT6, "port"),
    "DHCPv4Protocol": Row(lambda world: _ipv4(world).ProtocolDhcpGet(), _BY_PORT, "port"),
    "DHCPv4SessionInfo": Row(lambda world: _ipv4(world).ProtocolDhcpGet().DHCPv4SessionInfoGet(), _BY_PORT, "port"),
    "DHCPv6Protocol": Row(lambda world: world.ipv6.ProtocolDhcpGet(), _BY_PORT6, "port"),
    "DHCPv6SessionInfo": Row(lambda world: world.ipv6.ProtocolDhcpGet().DHCPv6SessionInfoGet(), _BY_PORT6, "port"),
    # Echo and multicast sessions, destroyed by their protocol objects.
    "ICMPProtocol": Row(lambda world: _ipv4(world).ProtocolIcmpGet(), _BY_PORT, "port"),
    "ICMPEchoSession": Row(lambda world: _ipv4(world).ProtocolIcmpGet().SessionAdd(),
                           _session_remove(lambda world: _ipv4(world).ProtocolIcmpGet()), "port"),
    "ICMPEchoSessionInfo": Row(lambda world: _echo(world, _ipv4(world)).SessionInfoGet(),
                               lambda world, _: _ipv4(world).ProtocolIcmpGet().SessionDestroy(
                                   _echo(world, _ipv4(world))), "port"),
    "ICMPv6Protocol": Row(lambda world: world.ipv6.ProtocolIcmpGet(), _BY_PORT6, "port"),
    "ICMPv6EchoSession": Row(lambda world: world.ipv6.ProtocolIcmpGet().SessionAdd(),
                             _session_remove(lambda world: world.ipv6.ProtocolIcmpGet()), "port"),
    "ICMPv6EchoSessionInfo": Row(lambda world: _echo(world, world.ipv6).SessionInfoGet(),
                                 lambda world, _: world.ipv6.ProtocolIcmpGet().SessionDestroy(
                                     _echo(world, world.ipv6)), "port"),
    "IGMPProtocol": Row(lambda world: _ipv4(world).ProtocolIgmpGet(), _BY_PORT, "port"),
    "IGMPProtocolInfo": Row(lambda world: _ipv4(world).ProtocolIgmpGet().ProtocolInfoGet(),
                            lambda world, info: _ipv4(world).ProtocolIgmpGet().ProtocolInfoDestroy(info), "port"),
    "IGMPv1MemberSession": Row(lambda world: _ipv4(world).ProtocolIgmpGet().SessionV1Add("239.1.1.2"),
                               _session_remove(lambda world: _ipv4(world).ProtocolIgmpGet()), "port"),
    "IGMPv2MemberSession": Row(lambda world: world.igmp_session,
                               _session_remove(lambda world: _ipv4(world).ProtocolIgmpGet()), "port"),
    "IGMPv3MemberSession": Row(lambda world: _ipv4(world).ProtocolIgmpGet().SessionV3Add("239.1.1.3"),
                               _session_remove(lambda world: _ipv4(world).ProtocolIgmpGet()), "port"),
    "IGMPMemberSessionInfo": Row(lambda world: world.igmp_session.SessionInfoGet(),
                                 lambda world, info: world.igmp_session.SessionInfoDestroy(info), "port"),
    "MLDProtocol": Row(lambda world: world.ipv6.ProtocolMldGet(), _BY_PORT6, "port"),
    "MLDProtocolInfo": Row(lambda world: world.ipv6.ProtocolMldGet().ProtocolInfoGet(),
                           lambda world, info: world.ipv6.ProtocolMldGet().ProtocolInfoDestroy(info), "port"),
    "MLDv1MulticastListenerSession": Row(lambda world: world.mld_session,
                                         _session_remove(lambda world: world.ipv6.ProtocolMldGet()), "port"),
    "MLDv2MulticastListenerSession": Row(lambda world: world.mld_v2_session,
                                         _session_remove(lambda world: world.ipv6.ProtocolMldGet()), "port"),
    "MLDMulticastListenerSessionInfo": Row(lambda world: world.mld_session.SessionInfoGet(),
                                           lambda world, info: world.mld_session.SessionInfoDestroy(info), "port"),
    # Streams, frames and their modifiers and results.
    "Stream": Row(lambda world: world.stream, _stream_remove, "port"),
    "StreamRuntimeStatus": Row(lambda world: world.stream.StatusGet(), _stream_remove, "port"),
    "StreamResultSnapshot": Row(lambda world: world.stream.ResultGet(), _stream_remove, "port"),
    "StreamResultHistory": Row(lambda world: world.stream.ResultHistoryGet(), _stream_remove, "port"),
    "StreamResultData": Row(_sample(lambda world: world.stream.ResultHistoryGet()), _stream_remove, "port"),
    "MultipleBurstModifier": Row(*_stream_modifier("MultipleBurstModifierAdd", "ModifierTimingDestroy"), "port"),
    "NormalDistributionTimingModifier": Row(*_stream_modifier("NormalDistributionTimingModifierAdd",
                                                              "ModifierTimingDestroy"), "port"),
    "StreamGrowingSizeModifier": Row(*_stream_modifier("GrowingSizeModifierAdd", "ModifierFrameDestroy"), "port"),
    "StreamRandomSizeModifier": Row(*_stream_modifier("RandomSizeModifierAdd", "ModifierFrameDestroy"), "port"),
    "Frame": Row(lambda world: world.frame, _frame_destroy, "port"),
    "FrameTagTx": Row(lambda world: world.frame.FrameTagTimeGet(), _frame_destroy, "port"),
    "FrameTagFormat": Row(lambda world: world.frame.FrameTagTimeGet().FormatGet(), _frame_destroy, "port"),
    "FrameTagMetrics": Row(lambda world: world.frame.FrameTagTimeGet().MetricsGet(), _frame_destroy, "port"),
    "FrameResultSnapshot": Row(lambda world: world.frame.ResultGet(), _frame_destroy, "port"),
    "FrameResultHistory": Row(lambda world: world.frame.ResultHistoryGet(), _frame_destroy, "port"),
    "FrameResultData": Row(_sample(lambda world: world.frame.ResultHistoryGet()), _frame_destroy, "port"),
    "FrameFieldModifierIncremental": Row(*_frame_modifier("ModifierFieldIncrementalAdd",
                                                          "ModifierFieldIncrementalDestroy"), "port"),
    "FrameFieldModifierRandom": Row(*_frame_modifier("ModifierFieldRandomAdd", "ModifierFieldRandomDestroy"), "port"),
    "FrameSizeModifierGrowing": Row(lambda world: world.size_modifier, _size_modifier_destroy, "port"),
    "FrameSizeModifierRandom": Row(*_frame_modifier("ModifierSizeRandomSet", "ModifierSizeRandomDestroy"), "port"),
    "FrameSizeModifierResultSnapshot": Row(lambda world: world.size_modifier.ResultGet(), _size_modifier_destroy,
                                           "port"),
    # Receive analysers and their results.
    "TriggerBasic": Row(*TRIGGER, "port"),
    "TriggerBasicResultSnapshot": Row(*_owned(TRIGGER, lambda world, one: one.ResultGet()), "port"),
    "TriggerBasicResultHistory": Row(*_owned(TRIGGER, lambda world, one: one.ResultHistoryGet()), "port"),
    "TriggerBasicResultData": Row(*_owned(TRIGGER, lambda world, one: _sample(lambda _: one.ResultHistoryGet())(
        world)), "port"),
    "TriggerSizeDistribution": Row(*SIZES, "port"),
    "TriggerSizeDistributionResultSnapshot": Row(*_owned(SIZES, lambda world, one: one.ResultGet()), "port"),
    "OutOfSequence": Row(*SEQUENCE, "port"),
    "FrameTagRx": Row(*_owned(SEQUENCE, lambda world, one: one.FrameTagGet()), "port"),
    "OutOfSequenceResultSnapshot": Row(*_owned(SEQUENCE, lambda world, one: one.ResultGet()), "port"),
    "OutOfSequenceResultHistory": Row(*_owned(SEQUENCE, lambda world, one: one.ResultHistoryGet()), "port"),
    "OutOfSequenceResultData": Row(*_owned(SEQUENCE, lambda world, one: _sample(lambda _: one.ResultHistoryGet())(
        world)), "port"),
    "LatencyBasic": Row(*LATENCY, "port"),
    "LatencyBasicResultSnapshot": Row(*_owned(LATENCY, lambda world, one: one.ResultGet()), "port"),
    "LatencyBasicResultHistory": Row(*_owned(LATENCY, lambda world, one: one.ResultHistoryGet()), "port"),
    "LatencyBasicResultData": Row(*_owned(LATENCY, lambda world, one: _sample(lambda _: one.ResultHistoryGet())(
        world)), "port"),
    "LatencyDistribution": Row(*DISTRIBUTION, "port"),
    "LatencyDistributionResultSnapshot": Row(*_owned(DISTRIBUTION, lambda world, one: one.ResultGet()), "port"),
    "LatencyDistributionResultHistory": Row(*_owned(DISTRIBUTION, lambda world, one: one.ResultHistoryGet()),
                                            "port"),
    "LatencyDistributionResultData": Row(*_owned(DISTRIBUTION, lambda world, one: _sample(
        lambda _: one.ResultHistoryGet())(world)), "port"),
    "CaptureRawPacket": Row(lambda world: world.capture, _capture_remove, "port"),
    "CaptureResultSnapshot": Row(lambda world: world.capture.ResultGet(), _capture_remove, "port"),
    "CapturedFrame": Row(lambda world: world.capture.ResultGet().FramesGetByIndex(0), _capture_remove, "port"),
    # HTTP, TCP and telnet.
    "HTTPServer": Row(lambda world: world.port.ProtocolHttpServerAdd(),
                      lambda world, server: world.port.ProtocolHttpServerRemove(server), "port"),
    "HTTPClient": Row(lambda world: world.download[0], _client_remove, "port"),
    "HTTPScheduleRequestPage": Row(lambda world: world.scheduled_client.ScheduleGet()[0],
                                   lambda world, schedule: world.scheduled_client.ScheduleRemove(schedule), "port"),
    "HTTPSessionInfo": Row(lambda world: world.session, _client_remove, "port"),
    "HTTPResultSnapshot": Row(lambda world: world.session.ResultGet(), _client_remove, "port"),
    "HTTPResultHistory": Row(lambda world: world.session.ResultHistoryGet(), _client_remove, "port"),
    "HTTPResultData": Row(lambda world: world.session.ResultHistoryGet().CumulativeLatestGet(), _client_remove,
                          "port"),
    "TCPSessionInfo": Row(lambda world: world.tcp_session, _client_remove, "port"),
    "TCPResultSnapshot": Row(lambda world: world.tcp_session.ResultGet(), _client_remove, "port"),
    "TCPResultHistory": Row(lambda world: world.tcp_session.ResultHistoryGet(), _client_remove, "port"),
    "TCPResultData": Row(lambda world: world.tcp_session.ResultHistoryGet().CumulativeLatestGet(), _client_remove,
                         "port"),
    "CapturedHTTPData": Row(lambda world: world.download[0].CaptureGet(), _client_remove, "port"),
    "HTTPMultiClient": Row(lambda world: world.multi_client, _multi_client_remove, "port"),
    "HTTPMultiServer": Row(lambda world: world.port.ProtocolHttpMultiServerAdd(),
                           lambda world, server: world.port.ProtocolHttpMultiServerRemove(server), "port"),
    "HTTPMultiResultSnapshot": Row(lambda world: world.multi_client.ResultGet(), _multi_client_remove, "port"),
    "HTTPMultiResultHistory": Row(lambda world: world.flowing_multi_client.ResultHistoryGet(), _flowing_remove, "port"),
    "HTTPMultiResultData": Row(_sample(lambda world: world.flowing_multi_client.ResultHistoryGet()), _flowing_remove,
                               "port"),
    "TCPTunnel": Row(lambda world: world.port.TunnelTcpAdd(),
                     lambda world, tunnel: world.port.TunnelTcpRemove(tunnel), "port"),
    "TelnetClient": Row(lambda world: world.port.ProtocolTelnetClientAdd(),
                        lambda world, client: world.port.ProtocolTelnetClientRemove(client), "port"),
    # The Hubstead connection, its Roamlings and what they run.
    "Hubstead": Row(lambda world: world.hubstead, lambda world, hub: world.root.HubsteadRemove(hub), "root"),
    "HubsteadServiceInfo": Row(lambda world: world.hubstead.ServiceInfoGet(), _hubstead_remove, "hubstead"),
    "UserMobile": Row(lambda world: _first_user(world.hubstead, world.phone), _hubstead_remove, "hubstead"),
    "Roamling": Row(lambda world: world.phone, lambda world, phone: world.hubstead.DeviceDestroy(phone), "hubstead"),
    "DeviceInfo": Row(lambda world: world.device_info, _hubstead_remove, "hubstead"),
    "NetworkInfo": Row(lambda world: world.device_info.NetworkInfoGet(), _hubstead_remove, "hubstead"),
    "NetworkInterface": Row(lambda world: world.device_info.NetworkInfoGet().InterfaceGet()[0], _hubstead_remove,
                            "hubstead"),
    "NetworkInfoMonitor": Row(lambda world: world.monitor, _monitor_remove, "hubstead"),
    "NetworkInfoMonitorResultHistory": Row(lambda world: world.monitor.ResultHistoryGet(), _monitor_remove,
                                           "hubstead"),
    "NetworkInfoMonitorResultData": Row(lambda world: world.sampled(world.monitor.ResultHistoryGet())
                                        .IntervalLatestGet(), _monitor_remove, "hubstead"),
    "StreamMobile": Row(lambda world: world.mobile_stream, _phone_stream_remove, "hubstead"),
    "FrameMobile": Row(lambda world: world.mobile_stream.FrameAdd(),
                       lambda world, frame: world.mobile_stream.FrameDestroy(frame), "hubstead"),
    "TriggerBasicMobile": Row(*MOBILE_TRIGGER, "hubstead"),
    "LatencyBasicMobile": Row(*MOBILE_LATENCY, "hubstead"),
    "LatencyDistributionMobile": Row(*MOBILE_DISTRIBUTION, "hubstead"),
    "HTTPClientMobile": Row(*MOBILE_HTTP, "hubstead"),
}
ROWS = _rows

# Schedules a script makes and owns itself (MLD): its session's end detaches
# them rather than destroying them; their getters keep answering and the rest
# raise ConfigError. Rows as above; `destroy` ends the session.
def _mld(world):
    return world.ipv6.ProtocolMldGet()


SCRIPT_OWNED = {
    "MLDv1StartListening": Row(lambda world: world.bm.MLDv1StartListening(world.mld_session),
                               lambda world, _: _mld(world).SessionDestroy(world.mld_session), "port"),
    "MLDv1StopListening": Row(lambda world: world.bm.MLDv1StopListening(world.mld_session),
                              lambda world, _: _mld(world).SessionDestroy(world.mld_session), "port"),
    "MLDv2IPMulticastListen": Row(lambda world: world.bm.MLDv2IPMulticastListen(world.mld_v2_session),
                                  lambda world, _: _mld(world).SessionDestroy(world.mld_v2_session), "port"),
}

# Classes with no objects of their own -> a class whose objects are theirs.
STANDS_FOR = {
    "AbstractObject": "BurstmillPort",
    "AbstractRefreshableResult": "BurstmillPortResultSnapshot",
    "ServiceInfo": "BurstmillServerServiceInfo",
    "Layer2Configuration": "EthernetConfiguration",
    "Layer25Configuration": "VLANTag",
    "Layer3Configuration": "IPv4Configuration",
    "PPPAuthProtocol": "PAPProtocol",
    "PPPNetworkControlProtocol": "IPv4CPProtocol",
    "IGMPMemberSession": "IGMPv2MemberSession",
    "MLDMulticastListenerSession": "MLDv1MulticastListenerSession",
    "SchedulableObject": "HTTPClient",
    "GroupSchedulableObject": "Stream",
    "Schedule": "HTTPScheduleRequestPage",
    "AbstractModifier": "MultipleBurstModifier",
    "FrameFieldModifier": "FrameFieldModifierIncremental",
    "FrameSizeModifier": "FrameSizeModifierGrowing",
    "FrameTag": "FrameTagTx",
    "Rx": "TriggerBasic",
    "Trigger": "TriggerBasic",
    "TaggedRx": "OutOfSequence",
    "Latency": "LatencyBasic",
    "Capture": "CaptureRawPacket",
}

# Plain values: Python owns them, nothing destroys them.
# Plain values, and the process-wide registry of live objects (no owner
# destroys it: it lives as long as the process).
VALUES = {"DataSize", "Duration", "DataRate", "TimeConvertor", "LeakChecker"}


def wait_for(condition, seconds):
    deadline = time.monotonic() + seconds
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.01)
    return True
