"""What a script holds does not depend on when it read: each row runs read only
at its end and polled at three cadences (every_way.py), and every figure of
every result, history sample, session and client list must agree. The rows
stop, restart, clear and remove what is being counted, fire schedules out of
their clients' order, change settings (an MDL, an address, filters, a latency
range) and the link mid-run, and send commands at exactly a history
boundary."""

import pytest

from every_way import MS, Row, expect_every_way_holds_the_same

MAC_SENDER = "00:00:5e:00:53:01"
MAC_RECEIVER = "00:00:5e:00:53:02"
MAC_SERVER = "00:00:5e:00:53:b2"


def frame_hex(mac, size):
    return mac.replace(":", "") + "00" * (size - 6)


def stream_to(port, frames, gap_ns, size=60, time_stamped=False):
    """A stream from `port` to the receiver of `frames` frames (-1: until
    stopped), `gap_ns` apart; not started."""
    stream = port.TxStreamAdd()
    frame = stream.FrameAdd()
    frame.BytesSet(frame_hex(MAC_RECEIVER, size))
    if time_stamped:
        frame.FrameTagTimeGet().Enable(True)
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(gap_ns)
    return stream


def sampled(script, name, owner, interval_ns):
    """The results of `owner` (snapshot and history), the history sampled
    every `interval_ns` from now."""
    script.results(name, owner)
    owner.ResultHistoryGet().SamplingIntervalDurationSet(interval_ns)


def two_ports(script):
    """A sending and a receiving port, started."""
    sender = script.host("nontrunk-1", MAC_SENDER, "10.0.1.1/24")
    receiver = script.host("nontrunk-2", MAC_RECEIVER, "10.0.1.2/24")
    script.server.PortsStartAll()
    return sender, receiver


def watch_frames(script, receiver, stream, interval_ns):
    """The receiver's, the stream's, its frame's and a trigger's results."""
    sampled(script, "receiving port", receiver, interval_ns)
    sampled(script, "stream", stream, interval_ns)
    sampled(script, "frame", stream.FrameGet()[0], interval_ns)
    sampled(script, "trigger", receiver.RxTriggerBasicAdd(), interval_ns)


def stopped_and_started_again(script):
    sender, receiver = two_ports(script)
    stream = stream_to(sender, -1, 10_000)
    watch_frames(script, receiver, stream, 100 * MS)
    stream.Start()
    script.at(300 * MS, stream.Stop)
    script.at(600 * MS, stream.Start)


def one_a_millisecond_restarted(script):
    sender, receiver = two_ports(script)
    stream = stream_to(sender, -1, MS)
    sampled(script, "stream", stream, 100 * MS)
    script.results("frame", stream.FrameGet()[0])
    sampled(script, "receiving port", receiver, 100 * MS)
    stream.Start()
    script.at(400 * MS, stream.Stop)
    script.at(900 * MS, stream.Start)


def one_a_millisecond_cleared(script):
    sender, _ = two_ports(script)
    stream = stream_to(sender, -1, MS)
    sampled(script, "stream", stream, 100 * MS)
    script.results("frame", stream.FrameGet()[0])
    stream.Start()
    script.at(760 * MS, stream.ResultClear)


def cleared_by_another_connection_between_boundaries(script):
    sender, receiver = two_ports(script)
    stream = stream_to(sender, -1, 100_000)
    watch_frames(script, receiver, stream, 100 * MS)
    stream.Start()
    for command, kind, index in (("Port.ResetCounters", "port", 1), ("Stream.ClearCounters", "stream", 0),
                                 ("Frame.ClearCounters", "frame", 0), ("Trigger.ClearCounters", "trigger", 0)):
        script.at(333_333_333, script.by_another_connection(command, kind, index))


PHONE_ADDRESS = "192.0.2.21"
PHONE_MAC = "02005e100021"
PORT_ADDRESS = "192.0.2.10"


def roamling_results_cleared(script):
    """A phone's stream to a port, and a port's time-stamped stream to the
    phone's trigger and latency analyser, each sampled, the device's results
    cleared between boundaries."""
    port = script.server.PortCreate("nontrunk-1")
    port.Layer2EthIISet()
    port.Layer3IPv4Set().IpSet(PORT_ADDRESS)
    phone = script.hubstead.DeviceGet("sim-phone-1")
    phone.Lock(True)
    sent = phone.TxStreamAdd()
    sent.DestinationAddressSet(PORT_ADDRESS)
    sent.SourcePortSet(6000)
    sent.DestinationPortSet(7000)
    sent.NumberOfFramesSet(-1)
    sent.InterFrameGapSet(MS)
    sent.FrameAdd().PayloadSet("de ad be ef")
    sampled(script, "phone stream", sent, 100 * MS)
    sampled(script, "phone frame", sent.FrameGet()[0], 100 * MS)
    trigger = phone.RxTriggerBasicAdd()
    latency = phone.RxLatencyBasicAdd()
    for analyser in (trigger, latency):
        analyser.FilterSourceAddressSet(PORT_ADDRESS)
        analyser.FilterUdpSourcePortSet(8000)
        analyser.FilterUdpDestinationPortSet(9000)
    sampled(script, "phone trigger", trigger, 100 * MS)
    sampled(script, "phone latency", latency, 100 * MS)
    address = "".join(f"{int(part):02x}" for part in PORT_ADDRESS.split(".")) + "".join(
        f"{int(part):02x}" for part in PHONE_ADDRESS.split("."))
    received = port.TxStreamAdd()
    frame = received.FrameAdd()
    frame.BytesSet(PHONE_MAC + "02000000000a" + "0800" + "450000420000400040110000" + address + "1f402328002e0000"
                   + "00" * 38)
    frame.FrameTagTimeGet().Enable(True)
    received.NumberOfFramesSet(-1)
    received.InterFrameGapSet(MS)
    phone.ScenarioDurationSet(10 * 1_000 * MS)
    phone.Prepare()
    # The device starts at its next heartbeat, a second on: asked and answered
    # before any way moves the clock.
    assert phone.Start() == script.ctl.clock() + 1_000 * MS
    script.at(1_000 * MS, port.Start)
    script.at(1_333_333_333, phone.ResultClear)


def removed_after_it_finished(script):
    sender, receiver = two_ports(script)
    stream = stream_to(sender, 30_000, 10_000)
    sampled(script, "receiving port", receiver, 100 * MS)
    sampled(script, "trigger", receiver.RxTriggerBasicAdd(), 100 * MS)
    stream.Start()
    script.at(400 * MS, lambda: sender.TxStreamRemove(stream))


def started_at_a_boundary(script):
    sender, receiver = two_ports(script)
    stream = stream_to(sender, -1, MS)
    watch_frames(script, receiver, stream, 100 * MS)
    script.at(100 * MS, stream.Start)


def latency_range_changed_at_boundaries(script):
    script.link(100_000, 80_000)
    sender, receiver = two_ports(script)
    stream = stream_to(sender, -1, MS, time_stamped=True)
    tracker = receiver.RxLatencyDistributionAdd()
    tracker.RangeSet(0, 200_000)
    sampled(script, "latency distribution", tracker, 100 * MS)
    stream.Start()
    script.at(200 * MS, lambda: tracker.RangeSet(50_000, 150_000))
    script.at(400 * MS + 1_000, lambda: tracker.RangeSet(0, 300_000))


def filters_changed_mid_run(script):
    sender, receiver = two_ports(script)
    short = stream_to(sender, -1, MS, size=60, time_stamped=True)
    long = stream_to(sender, -1, 3 * MS, size=200, time_stamped=True)
    trigger = receiver.RxTriggerBasicAdd()
    tracker = receiver.RxLatencyDistributionAdd()
    sampled(script, "trigger", trigger, 100 * MS)
    sampled(script, "latency distribution", tracker, 100 * MS)
    short.Start()
    long.Start()
    script.at(350 * MS, lambda: trigger.FilterSet("len >= 100"))
    script.at(550 * MS, lambda: tracker.FilterSet("len < 100"))


# ---------------------------------------------------------------------------
# HTTP


def http_server(port, tcp_port=80):
    server = port.ProtocolHttpServerAdd()
    server.PortSet(tcp_port)
    server.Start()
    return server


def http_client(port, size, interval_ns=None, to="10.0.0.2"):
    client = port.ProtocolHttpClientAdd()
    client.RemoteAddressSet(to)
    client.RequestSizeSet(size)
    if interval_ns is not None:
        client.HistorySamplingIntervalDurationSet(interval_ns)
        client.TcpHistorySamplingIntervalDurationSet(interval_ns)
    return client


def scheduled(client, wait_ns):
    client.RequestStartTypeSet(client.RequestStartType_Scheduled)
    client.RequestInitialTimeToWaitSet(wait_ns)
    client.ScheduleStart()


def watch_request(script, name, client):
    """The request's status and session, and its HTTP and TCP results."""
    script.value(f"{name} status", client.RequestStatusGet)
    script.results(name, client.HttpSessionInfoGet())
    script.results(f"{name} TCP", client.HttpSessionInfoGet().TcpSessionInfoGet())
    session = client.HttpSessionInfoGet()
    script.value(f"{name} session", lambda: {
        getter: getattr(session, getter)()
        for getter in ("RequestStatusGet", "RequestSizeGet", "RequestMethodGet", "ServerClientIdGet",
                       "ErrorMessageGet")})


def server_and_clients(script):
    server_port = script.host("trunk-1-1", MAC_SERVER, "10.0.0.2/24")
    client_port = script.host("trunk-1-2", "00:00:5e:00:53:a1", "10.0.0.1/24")
    return http_server(server_port), server_port, client_port


def schedules_out_of_their_clients_order(script):
    script.link(MS)
    server, _, port = server_and_clients(script)
    first = http_client(port, 200_000, 100 * MS)
    second = http_client(port, 200_000, 100 * MS)
    scheduled(first, 300 * MS)
    scheduled(second, 100 * MS)
    watch_request(script, "client made first", first)
    watch_request(script, "client made second", second)
    script.value("server's clients", server.ClientIdentifiersGet)


def scheduled_request_with_history_from_the_start(script):
    script.link(MS)
    _, _, port = server_and_clients(script)
    client = http_client(port, 200_000_000, 100 * MS)
    scheduled(client, 250 * MS)
    watch_request(script, "request", client)


def large_get_replaced_by_the_next_request(script):
    _, _, port = server_and_clients(script)
    client = http_client(port, 200_000_000)
    watch_request(script, "request", client)
    client.RequestStart()

    def next_request():
        client.RequestStop()
        client.RequestStart()

    script.at(700 * MS, next_request)


def five_clients_connecting_out_of_order(script):
    server, _, _ = server_and_clients(script)
    script.value("server's clients", server.ClientIdentifiersGet)
    for number, start_ms in enumerate((500, 100, 200, 50, 300), start=1):
        port = script.host("trunk-1-2", f"00:00:5e:00:53:0{number}", f"10.0.0.{10 + number}/24")
        client = http_client(port, 10_000)
        scheduled(client, start_ms * MS)
        if number == 3:
            script.at(600 * MS, lambda port=port, client=client: port.ProtocolHttpClientRemove(client))
        if number == 4:
            script.at(700 * MS, lambda port=port: port.Layer3IPv4Get().IpSet("10.0.0.55"))


def server_view_of_a_removed_client(script):
    script.link(MS)
    server, _, port = server_and_clients(script)
    client = http_client(port, 50_000_000)
    client.RequestStart()
    script.value("server's clients", server.ClientIdentifiersGet)

    def view():
        identifier = client.ServerClientIdGet()
        script.value("server has the client", lambda: server.HasSession(identifier))
        script.result("server's view", lambda: server.ResultGet(identifier))
        script.result("server's view history", lambda: server.ResultHistoryGet(identifier))

    script.at(200 * MS, view)
    script.at(600 * MS, lambda: port.ProtocolHttpClientRemove(client))


def mdl_and_link_changed_under_scheduled_requests(script):
    _, _, port = server_and_clients(script)
    before_mdl = http_client(port, 100_000_000, 100 * MS)
    before_link = http_client(port, 30_000_000, 100 * MS)
    scheduled(before_mdl, 200 * MS)
    scheduled(before_link, 500 * MS)
    watch_request(script, "fired at 200 ms", before_mdl)
    watch_request(script, "fired at 500 ms", before_link)
    script.at(500 * MS, lambda: port.MDLSet(600))
    script.at(800 * MS, lambda: script.link(5 * MS))


def flow(port, session_size, slots):
    client = port.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.SessionSizeSet(session_size)
    client.MaximumConcurrentRequestsSet(slots)
    client.MaximumConcurrentConnectionAttemptsSet(slots)
    return client


def flows_stopped_and_started_at_a_boundary(script):
    server_port = script.host("trunk-1-1", MAC_SERVER, "10.0.0.2/24")
    port = script.host("trunk-1-2", "00:00:5e:00:53:a1", "10.0.0.1/24")
    server = server_port.ProtocolHttpMultiServerAdd()
    server.Start()
    stopped = flow(port, 5_000_000, 4)
    started = flow(port, 2_000_000, 3)
    script.results("multi-session server", server)
    script.results("flow stopped at 1 s", stopped)
    script.results("flow started at 1 s", started)
    stopped.Start()
    script.at(1_000 * MS, stopped.Stop)
    script.at(1_000 * MS, started.Start)


def jitter_raised_mid_run(script):
    script.link(500_000)
    server_port = script.host("trunk-1-1", MAC_SERVER, "10.0.0.2/24")
    port = script.host("trunk-1-2", "00:00:5e:00:53:a1", "10.0.0.1/24")
    multi = server_port.ProtocolHttpMultiServerAdd()
    multi.SamplingIntervalDurationSet(500 * MS)
    multi.Start()
    http_server(server_port, 8080)
    running = flow(port, 1_000_000, 2)
    running.SamplingIntervalDurationSet(500 * MS)
    request = port.ProtocolHttpClientAdd()
    request.RemoteAddressSet("10.0.0.2")
    request.RemotePortSet(8080)
    request.RequestDurationSet(3_000 * MS)
    request.LatencyEnable(True)
    request.HistorySamplingIntervalDurationSet(500 * MS)
    request.TcpHistorySamplingIntervalDurationSet(500 * MS)
    script.results("multi-session server", multi)
    script.results("flow", running)
    running.Start()
    request.RequestStart()
    watch_request(script, "request by duration", request)
    script.at(1_500 * MS, lambda: script.link(500_000, 2 * MS))


ROWS = [
    Row("a stream stopped at 300 ms and started again at 600 ms", 1_000 * MS, stopped_and_started_again),
    Row("a stream stopped at 400 ms and started again at 900 ms", 1_500 * MS, one_a_millisecond_restarted),
    Row("a stream's results cleared at 760 ms", 1_500 * MS, one_a_millisecond_cleared),
    Row("a stream removed after it finished", 1_000 * MS, removed_after_it_finished),
    Row("another connection's reset and clears at 333.3 ms", 1_000 * MS,
        cleared_by_another_connection_between_boundaries),
    Row("a Roamling's results cleared at 1,333.3 ms", 2_000 * MS, roamling_results_cleared, hubstead=True),
    Row("a stream started at exactly a boundary", 500 * MS, started_at_a_boundary),
    Row("a latency range changed at and just after boundaries", 600 * MS, latency_range_changed_at_boundaries),
    Row("a trigger's and a tracker's filter changed mid-run", 800 * MS, filters_changed_mid_run),
    Row("two page-request schedules firing out of their clients' order", 1_000 * MS,
        schedules_out_of_their_clients_order),
    Row("a request fired at 250 ms, its history made at the start", 1_000 * MS,
        scheduled_request_with_history_from_the_start),
    Row("a large GET replaced by the client's next request", 1_500 * MS, large_get_replaced_by_the_next_request),
    Row("five clients connecting out of order, one removed, one re-addressed", 1_000 * MS,
        five_clients_connecting_out_of_order),
    Row("the server's view of a client removed", 1_000 * MS, server_view_of_a_removed_client),
    Row("the MDL and the link changed under scheduled requests", 1_000 * MS,
        mdl_and_link_changed_under_scheduled_requests),
    Row("a flow stopped and another started at exactly a boundary", 2_000 * MS,
        flows_stopped_and_started_at_a_boundary),
    Row("the link's jitter raised mid-run", 2_500 * MS, jitter_raised_mid_run),
]


@pytest.mark.parametrize("row", ROWS, ids=[row.name for row in ROWS])
def test_a_script_holds_the_same_figures_however_often_it_reads(row, start_sim, bm):
    hubstead = ("--hubstead-port", "0") if row.hubstead else ()
    expect_every_way_holds_the_same(
        row, bm, lambda: start_sim("--port", "0", *hubstead, "--test-control", "--clock", "manual"))
