"""Flows of the Hubstead side for the fault matrix (matrix.py): connecting to a
Hubstead, listing its Roamlings with their device and network information, a
Roamling's run (lock, settings, traffic objects, prepare, start, stop, results,
unlock) and a Roamling's HTTP download from a traffic server's port, each with
the teardown that removes what the script still holds once one of its requests
failed.

Objects the flows make below a parent they keep (a Roamling's streams, a
port's HTTP objects) would go unnoticed once the teardown removes the parent,
which takes them with it; so each flow keeps the object table taken once its
parents were made, and the teardown checks against it what stays below them
before it removes them (matrix.check_nothing_left_under)."""

from matrix import Flow, default_documented

SECOND = 1000000000
PHONE = "sim-phone-1"
PORT_ADDRESS = "192.0.2.10"


class HubsteadConnection(Flow):
    """Connecting to a Hubstead and reading what a script reads first: service
    information, the clock, the devices with their network information, the
    users; then removing the connection."""

    name = "hubstead-connection"
    connects = ()

    def run(self, ctx):
        sim = ctx.sims[0]
        hubstead = ctx.bm.BM().HubsteadAdd(sim.host, sim.hubstead_port)
        info = hubstead.ServiceInfoGet()
        info.TypeGet()
        info.VersionGet()
        hubstead.TimestampGet()
        assert hubstead.DeviceListLengthGet() == len(hubstead.DeviceListGet())
        for roamling in hubstead.DeviceListGet():
            list(roamling.DeviceInfoGet().NetworkInfoGet().InterfaceGet())
            roamling.LockOwnerGet()
        list(hubstead.UsersGet())
        ctx.bm.BM().HubsteadRemove(hubstead)

    def documented(self, bm, kind):
        # Any failure while the connection is set up makes it unreachable.
        return default_documented(bm, kind) + (bm.HubsteadUnreachable,)


class HubsteadDevices(Flow):
    """On a kept Hubstead connection: the device list (one server handle per
    device), a device by identifier, the users, and a network-information
    monitor refreshed and removed; every Roamling destroyed again."""

    name = "hubstead-devices"
    connects = ("hubstead",)

    def run(self, ctx):
        hubstead = ctx.hubsteads[0]
        roamlings = list(hubstead.DeviceListGet())
        ctx.parents_objects = ctx.sims[0].ctl.objects()
        assert hubstead.DeviceGet(PHONE) in roamlings
        for roamling in roamlings:
            roamling.DeviceInfoGet().BatteryLevelGet()
        list(hubstead.UsersGet())
        device = hubstead.DeviceGet(PHONE).DeviceInfoGet()
        monitor = device.NetworkInfoMonitorAdd()
        ctx.bm.BM().ResultsRefresh([monitor.ResultHistoryGet()])
        device.NetworkInfoMonitorRemove(monitor)
        for roamling in roamlings:
            hubstead.DeviceDestroy(roamling)


class RoamlingRun(Flow):
    """A Roamling's scenario: locked, its heartbeat and scenario settings, a
    stream with a frame and two analysers, prepared, started, stopped while it
    runs, its results fetched and read, unlocked; the traffic objects and the
    Roamling removed again."""

    name = "roamling-run"
    connects = ("hubstead",)

    def run(self, ctx):
        hubstead, sim = ctx.hubsteads[0], ctx.sims[0]
        phone = hubstead.DeviceGet(PHONE)
        ctx.parents_objects = sim.ctl.objects()
        phone.Lock(True)
        assert phone.LockIsOwner()
        phone.HeartbeatIntervalSet(SECOND // 10)
        phone.ScenarioDurationSet(2 * SECOND)
        stream = phone.TxStreamAdd()
        stream.DestinationAddressSet(PORT_ADDRESS)
        stream.SourcePortSet(6000)
        stream.DestinationPortSet(7000)
        stream.NumberOfFramesSet(10)
        stream.FrameAdd().PayloadSet("de ad be ef")
        trigger = phone.RxTriggerBasicAdd()
        trigger.FilterUdpDestinationPortSet(9000)
        distribution = phone.RxLatencyDistributionAdd()
        distribution.RangeSet(0, 10000000)
        phone.Prepare()
        start = phone.Start()
        sim.ctl.advance_clock(start - sim.ctl.clock() + SECOND)
        assert phone.StatusGet() == ctx.bm.DeviceStatus_Running
        phone.Stop()
        phone.ResultGet()
        assert stream.ResultGet().PacketCountGet() == 10
        trigger.ResultGet().PacketCountGet()
        distribution.ResultGet()
        phone.Lock(False)
        phone.TxStreamRemove(stream)
        phone.RxTriggerBasicRemove(trigger)
        phone.RxLatencyDistributionRemove(distribution)


class RoamlingHttpRun(Flow):
    """A Roamling's HTTP client fetching from an HTTP server on a traffic
    server's port during its scenario: the port with its address and server,
    the device's client with its settings, the scenario run, the results of
    both ends read; the client, the server and the port removed again."""

    name = "roamling-http-run"
    connects = ("server", "hubstead")

    def run(self, ctx):
        server, hubstead, sim = ctx.servers[0], ctx.hubsteads[0], ctx.sims[0]
        port = server.PortCreate("nontrunk-1")
        port.Layer2EthIISet()
        port.Layer3IPv4Set().IpSet(PORT_ADDRESS)
        phone = hubstead.DeviceGet(PHONE)
        ctx.parents_objects = sim.ctl.objects()
        http_server = port.ProtocolHttpServerAdd()
        http_server.Start()
        phone.Lock(True)
        client = phone.ProtocolHttpClientAdd()
        client.RemoteAddressSet(PORT_ADDRESS)
        client.RemotePortSet(80)
        client.RequestDurationSet(SECOND)
        phone.ScenarioDurationSet(2 * SECOND)
        phone.Prepare()
        start = phone.Start()
        sim.ctl.advance_clock(start - sim.ctl.clock() + 3 * SECOND)
        phone.ResultGet()
        assert client.RequestStatusGet() == ctx.bm.HTTPRequestStatus_Finished
        received = client.ResultGet().RxByteCountPayloadGet()
        session = client.HttpSessionInfoGet()
        session.ResultHistoryGet()
        served = http_server.HttpSessionInfoGet(client.ServerClientIdGet())
        assert served.ResultGet().TxByteCountPayloadGet() == received > 0
        phone.Lock(False)
        phone.ProtocolHttpClientRemove(client)
        port.ProtocolHttpServerRemove(http_server)


HUBSTEAD_FLOWS = [
    HubsteadConnection(),
    HubsteadDevices(),
    RoamlingRun(),
    RoamlingHttpRun(),
]
