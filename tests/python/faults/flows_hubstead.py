"""Flows of the Hubstead side for the fault matrix (matrix.py): connecting to a
Hubstead, listing its Roamlings with their device and network information, a
Roamling's run (lock, settings, traffic objects, prepare, start, stop, results,
unlock) and a Roamling's HTTP download from a traffic server's port, each with
the teardown that removes what the script still holds once one of its requests
failed.

Objects the flows make below a parent they keep (a Roamling's streams, a
port's HTTP objects) would go unnoticed once the teardown removes the parent,
which takes them with it; so the teardown compares the object table with the
one taken once the parents were made before it removes them
(check_nothing_left_under)."""

import wireclient
from matrix import Flow, default_documented, quietly

SECOND = 1000000000
PHONE = "sim-phone-1"
PORT_ADDRESS = "192.0.2.10"


def settle(ctx, connection):
    """One request answered on `connection`: the simulator handles a
    connection's requests in order, so the destroy requests sent before it
    (which are not answered) have been carried out once it returns. False
    once the connection is lost: nothing to wait for then."""
    return quietly(ctx, connection.TimestampGet) is not None


def _destroyed_ids(journal):
    """The ids the journal's destroy requests name, as Sim.State.Objects prints them."""
    ids = set()
    for entry in journal:
        if "Destroy" in entry.command.rsplit(".", 1)[-1] and len(entry.arguments) > 0:
            node = entry.arguments[0]
            ids.add(str(node.value) if node.kind == wireclient.INT64 else node.text)
    return ids


def check_nothing_left_under(ctx, expected, connection):
    """Fails when the simulator holds objects beyond `expected` (its object
    table taken once the flow's parents were made): what the flow made below
    them and gave up. A teardown calls it after removing what the script holds
    and before removing the parents, which would take such objects with them.

    An object whose destroy request went out stays when the fault refused that
    request (the library does not wait for destroy replies), and so do its
    children; every other one must be gone. Skipped once the connection is
    lost: the simulator ends what it owned."""
    if expected is None or not settle(ctx, connection):
        return
    sim = ctx.sims[0]
    after = sim.ctl.objects()
    excused = _destroyed_ids(sim.ctl.journal())
    for each in after:
        if each.parent in excused:
            excused.add(each.id)
    extra = [entry for entry in after if entry not in expected and entry.id not in excused]
    assert not extra, f"left over below the flow's parents: {extra}"


class HubsteadConnection(Flow):
    """Connecting to a Hubstead and reading what a script reads first: service
    information, the clock, the devices with their network information, the
    users; then removing the connection."""

    name = "hubstead-connection"
    connects = ()

    def run(self, ctx):
        sim = ctx.sims[0]
        ctx.hubstead = ctx.bm.BM().HubsteadAdd(sim.host, sim.hubstead_port)
        info = ctx.hubstead.ServiceInfoGet()
        info.TypeGet()
        info.VersionGet()
        ctx.hubstead.TimestampGet()
        assert ctx.hubstead.DeviceListLengthGet() == len(ctx.hubstead.DeviceListGet())
        for roamling in ctx.hubstead.DeviceListGet():
            list(roamling.DeviceInfoGet().NetworkInfoGet().InterfaceGet())
            roamling.LockOwnerGet()
        list(ctx.hubstead.UsersGet())
        ctx.bm.BM().HubsteadRemove(ctx.hubstead)

    def teardown(self, ctx):
        root = ctx.bm.BM()
        if ctx.held("hubstead") is not None and ctx.hubstead in root.HubsteadGet():
            root.HubsteadRemove(ctx.hubstead)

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
        ctx.roamlings = list(hubstead.DeviceListGet())
        assert hubstead.DeviceGet(PHONE) in ctx.roamlings
        for roamling in ctx.roamlings:
            roamling.DeviceInfoGet().BatteryLevelGet()
        list(hubstead.UsersGet())
        ctx.device = device = hubstead.DeviceGet(PHONE).DeviceInfoGet()
        ctx.monitor = device.NetworkInfoMonitorAdd()
        ctx.bm.BM().ResultsRefresh([ctx.monitor.ResultHistoryGet()])
        device.NetworkInfoMonitorRemove(ctx.monitor)
        while ctx.roamlings:
            hubstead.DeviceDestroy(ctx.roamlings.pop())

    def teardown(self, ctx):
        hubstead = ctx.hubsteads[0]
        if ctx.held("monitor") is not None:
            quietly(ctx, ctx.device.NetworkInfoMonitorRemove, ctx.monitor)
        for roamling in ctx.held("roamlings") or []:
            quietly(ctx, hubstead.DeviceDestroy, roamling)
        settle(ctx, hubstead)


class RoamlingRun(Flow):
    """A Roamling's scenario: locked, its heartbeat and scenario settings, a
    stream with a frame and two analysers, prepared, started, stopped while it
    runs, its results fetched and read, unlocked; the traffic objects and the
    Roamling removed again."""

    name = "roamling-run"
    connects = ("hubstead",)

    def run(self, ctx):
        hubstead, sim = ctx.hubsteads[0], ctx.sims[0]
        ctx.phone = phone = hubstead.DeviceGet(PHONE)
        ctx.phone_objects = sim.ctl.objects()
        phone.Lock(True)
        ctx.locked = True
        assert phone.LockIsOwner()
        phone.HeartbeatIntervalSet(SECOND // 10)
        phone.ScenarioDurationSet(2 * SECOND)
        ctx.stream = stream = phone.TxStreamAdd()
        stream.DestinationAddressSet(PORT_ADDRESS)
        stream.SourcePortSet(6000)
        stream.DestinationPortSet(7000)
        stream.NumberOfFramesSet(10)
        stream.FrameAdd().PayloadSet("de ad be ef")
        ctx.trigger = trigger = phone.RxTriggerBasicAdd()
        trigger.FilterUdpDestinationPortSet(9000)
        ctx.distribution = distribution = phone.RxLatencyDistributionAdd()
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
        ctx.locked = False
        phone.TxStreamRemove(stream)
        phone.RxTriggerBasicRemove(trigger)
        phone.RxLatencyDistributionRemove(distribution)

    def teardown(self, ctx):
        hubstead = ctx.hubsteads[0]
        phone = ctx.held("phone")
        if phone is None:
            # A Roamling that failed to be made sent its handle's destroy.
            settle(ctx, hubstead)
            return
        for name, remove in (("stream", phone.TxStreamRemove), ("trigger", phone.RxTriggerBasicRemove),
                             ("distribution", phone.RxLatencyDistributionRemove)):
            if ctx.held(name) is not None:
                quietly(ctx, remove, ctx.held(name))
        if ctx.held("locked"):
            quietly(ctx, phone.Lock, False)
        check_nothing_left_under(ctx, ctx.held("phone_objects"), hubstead)
        quietly(ctx, hubstead.DeviceDestroy, phone)
        settle(ctx, hubstead)


class RoamlingHttpRun(Flow):
    """A Roamling's HTTP client fetching from an HTTP server on a traffic
    server's port during its scenario: the port with its address and server,
    the device's client with its settings, the scenario run, the results of
    both ends read; the client, the server and the port removed again."""

    name = "roamling-http-run"
    connects = ("server", "hubstead")

    def run(self, ctx):
        server, hubstead, sim = ctx.servers[0], ctx.hubsteads[0], ctx.sims[0]
        ctx.port = port = server.PortCreate("nontrunk-1")
        port.Layer2EthIISet()
        port.Layer3IPv4Set().IpSet(PORT_ADDRESS)
        ctx.phone = phone = hubstead.DeviceGet(PHONE)
        ctx.parents_objects = sim.ctl.objects()
        ctx.http_server = http_server = port.ProtocolHttpServerAdd()
        http_server.Start()
        phone.Lock(True)
        ctx.locked = True
        ctx.client = client = phone.ProtocolHttpClientAdd()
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
        ctx.locked = False
        phone.ProtocolHttpClientRemove(client)
        port.ProtocolHttpServerRemove(http_server)

    def teardown(self, ctx):
        server, hubstead = ctx.servers[0], ctx.hubsteads[0]
        phone, port = ctx.held("phone"), ctx.held("port")
        if ctx.held("client") is not None:
            quietly(ctx, phone.ProtocolHttpClientRemove, ctx.client)
        if ctx.held("http_server") is not None:
            quietly(ctx, port.ProtocolHttpServerRemove, ctx.http_server)
        if ctx.held("locked"):
            quietly(ctx, phone.Lock, False)
        settle(ctx, server)
        check_nothing_left_under(ctx, ctx.held("parents_objects"), hubstead)
        if phone is not None:
            quietly(ctx, hubstead.DeviceDestroy, phone)
        if port is not None:
            quietly(ctx, server.PortDestroy, port)
        settle(ctx, hubstead)
        settle(ctx, server)


HUBSTEAD_FLOWS = [
    HubsteadConnection(),
    HubsteadDevices(),
    RoamlingRun(),
    RoamlingHttpRun(),
]
