"""HTTP clients and servers through the Python module, against a simulator whose
clock moves only when a test says: a client on one simulated port fetching from
a server on another, by size and by duration, with exact times and bytes; how a
request fails (no server, a stopped server, an address nobody holds, a server
stopped under it); the page-request schedule; the request URI; multi-session
flows against a multi-session server with their concurrency and total limits;
schedule groups with HTTP clients on two traffic servers."""

import pytest
from wireclient import Int32, Int64

MS = 10**6
SECOND_NS = 10**9
MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"
# A full segment at the default MDL (1514) and segment size: 1460 bytes of
# payload, 54 of headers and 24 of FCS, preamble and gap at 1 Gbit/s.
SEGMENT = 1460
PACE_NS = (SEGMENT + 54 + 24) * 8
# A round trip besides the link's latency: that segment and an acknowledgement
# (a least frame of 60 bytes and 24) on the wire.
WIRE_ROUND_TRIP_NS = PACE_NS + (60 + 24) * 8
# A flow session's request and answer heads on the wire, each in a segment of
# its own with 78 bytes of headers, FCS, preamble and gap: the answer names the
# session's size, or the connection's end.
REQUEST_WIRE = len("GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n") + 78


def answer_wire(session_size=None):
    length = "Content-Length: %d" % session_size if session_size else "Connection: close"
    return len("HTTP/1.1 200 OK\r\n%s\r\n\r\n" % length) + 78


@pytest.fixture
def hosts(clocked_server, add_host):
    """Ports a (10.0.0.1) and b (10.0.0.2) on one segment."""
    return add_host(clocked_server, MAC_A, "10.0.0.1/24")[0], add_host(clocked_server, MAC_B, "10.0.0.2/24")[0]


def listening_server(port, tcp_port=8080):
    server = port.ProtocolHttpServerAdd()
    server.PortSet(tcp_port)
    server.Start()
    return server


def client_towards(port, address="10.0.0.2", tcp_port=8080):
    client = port.ProtocolHttpClientAdd()
    client.RemoteAddressSet(address)
    client.RemotePortSet(tcp_port)
    return client


def object_id(ctl, command):
    """The server-side id of the object the last `command` named."""
    return [entry.arguments[0] for entry in ctl.journal() if entry.command == command][-1]


def carried(ctl, control, object_id):
    return {name.text: value.value for name, value in ctl._call(control, object_id)}


def set_latency(ctl, latency_ns, loss_ppm=0):
    ctl._call("Sim.Link.Set", Int64(latency_ns), Int64(0), Int32(loss_ppm), Int32(0))


def advance_to(ctl, when_ns):
    ctl.advance_clock(when_ns - ctl.clock())


def test_a_download_by_size_takes_its_exact_time_and_bytes(bm, sim, clocked_server, hosts):
    a, b = hosts
    server = listening_server(b)
    set_latency(sim.ctl, 1 * MS)
    client = client_towards(a)
    client.RequestSizeSet(1000 * SEGMENT)
    start = sim.ctl.clock()
    client.RequestStart()
    client_id = object_id(sim.ctl, "HTTP.Client.StartRequest")

    # ARP and the handshake take a round trip each.
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Connecting and not client.HasSession()
    advance_to(sim.ctl, start + 4 * MS - 1)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Connecting
    advance_to(sim.ctl, start + 4 * MS)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Running and client.HasSession()
    assert list(server.ClientIdentifiersGet()) == [client.ServerClientIdGet()]
    assert server.HasSession(client.ServerClientIdGet())

    # The request reaches the server (L), the first segment arrives (L).
    first_arrival_base = start + 6 * MS
    advance_to(sim.ctl, first_arrival_base + 500 * PACE_NS)
    halfway = carried(sim.ctl, "Sim.Http.Client", client_id)
    assert (halfway["dataSegments"], halfway["bytes"], halfway["paceNs"]) == (500, 500 * SEGMENT, PACE_NS)
    assert (halfway["connectedNs"], halfway["roundTripNs"], halfway["endNs"]) == (start + 4 * MS, 2 * MS + WIRE_ROUND_TRIP_NS, -1)

    end = first_arrival_base + 1000 * PACE_NS
    advance_to(sim.ctl, end - 1)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Running and not client.FinishedGet()
    advance_to(sim.ctl, end)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Finished and client.FinishedGet()
    done = carried(sim.ctl, "Sim.Http.Client", client_id)
    assert (done["bytes"], done["dataSegments"], done["endNs"], done["retransmissions"]) == (
        1000 * SEGMENT, 1000, end, 0)
    assert client.ErrorMessageGet() == "" and client.WaitUntilFinished(0)


def test_a_download_by_duration_carries_what_the_link_paces_in_that_time(bm, sim, clocked_server, hosts):
    a, b = hosts
    listening_server(b)
    client = client_towards(a)
    client.RequestDurationSet(SECOND_NS)
    assert (client.RequestDurationGet(), client.RequestSizeGet()) == (SECOND_NS, 0)
    start = sim.ctl.clock()
    client.RequestStart()
    client_id = object_id(sim.ctl, "HTTP.Client.StartRequest")
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Running
    advance_to(sim.ctl, start + SECOND_NS // 2)
    assert carried(sim.ctl, "Sim.Http.Client", client_id)["bytes"] == (SECOND_NS // 2 // PACE_NS) * SEGMENT
    advance_to(sim.ctl, start + SECOND_NS)
    done = carried(sim.ctl, "Sim.Http.Client", client_id)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Finished
    assert (done["bytes"], done["endNs"]) == ((SECOND_NS // PACE_NS) * SEGMENT, start + SECOND_NS)


def test_the_link_loss_costs_retransmissions_and_round_trips(bm, sim, clocked_server, hosts):
    a, b = hosts
    listening_server(b)
    set_latency(sim.ctl, 1 * MS, loss_ppm=10000)
    client = client_towards(a)
    client.RequestSizeSet(10000 * SEGMENT)
    start = sim.ctl.clock()
    client.RequestStart()
    client_id = object_id(sim.ctl, "HTTP.Client.StartRequest")
    advance_to(sim.ctl, start + 10 * SECOND_NS)
    done = carried(sim.ctl, "Sim.Http.Client", client_id)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Finished
    # About 1 % of 10000 segments, each a round trip later.
    assert 50 < done["retransmissions"] < 200
    assert done["endNs"] == start + 6 * MS + 10000 * PACE_NS + done["retransmissions"] * 2 * MS


def ceil_div(numerator, denominator):
    return -(-numerator // denominator)


@pytest.mark.parametrize(
    "case, latency_ns, configure, segment, pace_ns",
    [
        ("the link's rate", 0, lambda client: None, SEGMENT, PACE_NS),
        ("a smaller segment size", 0, lambda client: client.MaximumSegmentSizeSet(1000), 1000, (1000 + 78) * 8),
        ("the rate limit", 0, lambda client: client.RequestRateLimitSet(1460000), SEGMENT, 1000000),
        ("the scaled window per round trip", 10 * MS, lambda client: None, SEGMENT,
         ceil_div(SEGMENT * 20 * MS, 65535 << 3)),
        ("the window without scaling", 10 * MS, lambda client: client.ReceiveWindowScalingEnable(False), SEGMENT,
         ceil_div(SEGMENT * 20 * MS, 65535)),
    ],
)
def test_the_slowest_of_rate_limit_and_window_paces_the_data(
        sim, clocked_server, hosts, case, latency_ns, configure, segment, pace_ns):
    a, b = hosts
    listening_server(b)
    set_latency(sim.ctl, latency_ns)
    client = client_towards(a)
    client.RequestSizeSet(100 * segment)
    configure(client)
    start = sim.ctl.clock()
    client.RequestStart()
    client_id = object_id(sim.ctl, "HTTP.Client.StartRequest")
    sim.ctl.advance_clock(100 * SECOND_NS)
    done = carried(sim.ctl, "Sim.Http.Client", client_id)
    assert (done["segmentBytes"], done["paceNs"], done["bytes"]) == (segment, pace_ns, 100 * segment)
    assert done["endNs"] == start + 6 * latency_ns + 100 * pace_ns


def test_an_upload_is_paced_by_the_servers_window_and_ends_with_its_answer(bm, sim, clocked_server, hosts):
    a, b = hosts
    server = listening_server(b)
    server.ReceiveWindowScalingEnable(False)
    set_latency(sim.ctl, 10 * MS)
    client = client_towards(a)
    client.HttpMethodSet(bm.HTTPRequestMethod_Put)
    client.RequestSizeSet(100 * SEGMENT)
    start = sim.ctl.clock()
    client.RequestStart()
    client_id = object_id(sim.ctl, "HTTP.Client.StartRequest")
    sim.ctl.advance_clock(100 * SECOND_NS)
    done = carried(sim.ctl, "Sim.Http.Client", client_id)
    pace = ceil_div(SEGMENT * 20 * MS, 65535)
    # ARP and handshake, the segments one pace apart arriving L after they
    # leave, and the server's answer L later.
    assert (done["paceNs"], done["endNs"]) == (pace, start + 4 * 10 * MS + 100 * pace + 2 * 10 * MS)


@pytest.mark.parametrize(
    "case, address, error_class, fails_after_ns",
    [
        ("nobody listens", "10.0.0.2", "TCPConnectionRefused", 0),
        ("the server stopped", "10.0.0.2", "TCPConnectionRefused", 0),
        ("nobody holds the address", "10.0.0.77", "TCPConnectionTimout", 15 * SECOND_NS),
    ],
)
def test_a_connection_that_cannot_be_made_fails_with_its_error(
        bm, sim, clocked_server, hosts, case, address, error_class, fails_after_ns):
    a, b = hosts
    if case == "the server stopped":
        listening_server(b).Stop()
    client = client_towards(a, address)
    client.RequestSizeSet(SEGMENT)
    start = sim.ctl.clock()
    client.RequestStart()
    if fails_after_ns:
        advance_to(sim.ctl, start + fails_after_ns - 1)
        assert client.RequestStatusGet() == bm.HTTPRequestStatus_Connecting
        assert not client.WaitUntilConnected(0)
        advance_to(sim.ctl, start + fails_after_ns)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Error and client.HasError() and client.FinishedGet()
    assert not client.HasSession()
    assert client.ErrorMessageGet() != ""
    with pytest.raises(getattr(bm, error_class) if hasattr(bm, error_class) else bm.DomainError):
        client.WaitUntilFinished(10 * SECOND_NS)
    with pytest.raises(bm.TechnicalError):
        client.WaitUntilConnected(10 * SECOND_NS)


def test_a_server_stopped_under_a_request_resets_it(bm, sim, clocked_server, hosts):
    a, b = hosts
    server = listening_server(b)
    client = client_towards(a)
    client.RequestDurationSet(10 * SECOND_NS)
    client.RequestStart()
    sim.ctl.advance_clock(SECOND_NS)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Running
    server.Stop()
    assert server.StatusGet() == bm.HTTPServerStatus_Stopped
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Error
    with pytest.raises(bm.TCPConnectionResetByPeer):
        client.WaitUntilFinished(0)


def test_a_stopped_request_stays_stopped(bm, sim, clocked_server, hosts):
    a, b = hosts
    listening_server(b)
    client = client_towards(a)
    client.RequestDurationSet(10 * SECOND_NS)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Configuration
    with pytest.raises(bm.ConfigError):
        client.WaitUntilFinished(0)
    client.RequestStart()
    with pytest.raises(bm.ConfigError):
        client.RequestStart()
    with pytest.raises(bm.InProgressError):
        client.MaximumSegmentSizeSet(1000)
    assert not client.WaitUntilFinished(100 * MS)
    client.RequestStop()
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Stopped
    with pytest.raises(bm.ConfigError):
        client.WaitUntilConnected(0)
    with pytest.raises(bm.ConfigError):
        client.WaitUntilFinished(0)


def test_the_page_request_schedule_starts_the_request_after_its_wait(bm, sim, clocked_server, hosts):
    a, b = hosts
    listening_server(b)
    client = client_towards(a)
    client.RequestSizeSet(SEGMENT)
    client.RequestInitialTimeToWaitSet(2 * SECOND_NS)
    sim.ctl.clear_journal()
    client.RequestStartTypeSet(bm.HTTPClient.RequestStartType_Scheduled)
    commands = [entry.command for entry in sim.ctl.journal()]
    assert commands == ["HTTP.Client.CreatePageRequestSchedule", "HTTP.Client.SetRequestStartType",
                        "Schedule.SetInitialTimeToWait"]
    (schedule,) = client.ScheduleGet()
    assert isinstance(schedule, bm.Schedule)
    assert schedule.GetSchedulableObject() == client and schedule.InitialTimeToWaitGet() == 2 * SECOND_NS
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Scheduled

    start = sim.ctl.clock()
    client.ScheduleStart()
    advance_to(sim.ctl, start + 2 * SECOND_NS - 1)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Scheduled
    advance_to(sim.ctl, start + 2 * SECOND_NS + PACE_NS)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Finished

    sim.ctl.clear_journal()
    client.RequestStartTypeSet(bm.HTTPClient.RequestStartType_Direct)
    assert [entry.command for entry in sim.ctl.journal()] == ["Schedule.Destroy", "HTTP.Client.SetRequestStartType"]
    assert list(client.ScheduleGet()) == []


def test_the_request_uri_is_read_whole_before_anything_changes(bm, clocked_server, hosts):
    a, _ = hosts
    client = a.ProtocolHttpClientAdd()
    client.RequestUriSet("http://10.0.0.2:8080/index.html")
    assert (client.RemoteAddressGet(), client.RemotePortGet(), client.RequestPageGet()) == (
        "10.0.0.2", 8080, "/index.html")
    assert client.RequestUriGet() == "http://10.0.0.2:8080/index.html"
    client.RequestUriSet("http://[2001:db8::2]/")
    assert (client.RemoteAddressGet(), client.RemotePortGet(), client.RequestPageGet()) == ("2001:db8::2", 80, "/")
    for unreadable in ["http://server.example/", "http://10.0.0.2:99999/", "ftp://10.0.0.2/", "http://10.0.0.2:x/"]:
        with pytest.raises(bm.ConfigError):
            client.RequestUriSet(unreadable)
        assert (client.RemoteAddressGet(), client.RemotePortGet(), client.RequestPageGet()) == (
            "2001:db8::2", 80, "/")


def test_settings_are_kept_as_the_server_accepted_them(bm, clocked_server, hosts):
    a, b = hosts
    client = a.ProtocolHttpClientAdd()
    assert (client.HttpMethodGet(), client.RequestSizeGet(), client.IsCaptureEnabled()) == (
        bm.HTTPRequestMethod_Get, 0, False)
    client.HttpMethodSet("put")
    assert client.HttpMethodGet() == bm.HTTPRequestMethod_Put
    with pytest.raises(bm.ConfigError):
        client.HttpMethodSet("FETCH")
    with pytest.raises(bm.ConfigError) as refused:
        client.RemotePortSet(0)
    assert refused.value.getInfo() == "0"
    client.ReceiveWindowScalingValueSet(5)
    with pytest.raises(bm.ConfigError):
        client.ReceiveWindowScalingValueSet(9)
    assert client.ReceiveWindowScalingValueGet() == 5
    client.TcpCongestionAvoidanceAlgorithmSet(bm.TCPCongestionAvoidanceAlgorithm_SackWithCubic)
    assert client.TcpCongestionAvoidanceAlgorithmGet() == bm.TCPCongestionAvoidanceAlgorithm_SackWithCubic
    assert client.MaximumSegmentSizeGet() == 65535 and client.LocalPortGet() >= 49152
    description = client.DescriptionGet()
    assert "Request.Method: PUT" in description and "Request.StartType: direct" in description

    server = b.ProtocolHttpServerAdd()
    assert server.StatusGet() == bm.HTTPServerStatus_Stopped and server.PortGet() == 80
    assert server.SessionStorageIsEnabled()
    with pytest.raises(bm.ConfigError):
        server.PortSet(-5)
    server.TcpCongestionAvoidanceAlgorithmSet(bm.TCPCongestionAvoidanceAlgorithm_NewReno)
    assert "NumberOfClients: 0" in server.DescriptionGet()
    assert list(b.ProtocolHttpServerGet()) == [server] and list(a.ProtocolHttpClientGet()) == [client]
    assert isinstance(a.ProtocolHttpClientGet(), bm.HTTPClientList)
    a.ProtocolHttpClientRemove(client)
    assert list(a.ProtocolHttpClientGet()) == []
    with pytest.raises(ReferenceError):
        client.RequestStart()


def test_the_enumerations_convert_and_parse(bm):
    assert bm.ConvertHTTPRequestMethodToString(bm.HTTPRequestMethod_Get) == "GET"
    assert bm.ParseHTTPRequestMethodFromString("pUt") == bm.HTTPRequestMethod_Put
    assert bm.ParseHTTPRequestStatusFromString("RUNNING") == bm.HTTPRequestStatus_Running
    assert bm.ConvertHTTPRequestTypeToString(bm.HTTPRequestType_Duration) == "Duration"
    assert bm.ConvertRequestStartTypeToString(bm.HTTPClient.RequestStartType_Scheduled) == "scheduled"
    assert bm.ConvertHTTPMultiClientStatusToString(bm.HTTPMultiClientStatus_Stopped) == "Stopped"
    for parse, text, info in [(bm.ParseHTTPRequestMethodFromString, " GET", " GET"),
                              (bm.ParseHTTPRequestStatusFromString, "Idle", "HTTPRequestStatus: Idle"),
                              (bm.ParseHTTPRequestTypeFromString, "", ""),
                              (bm.ParseRequestStartType, " direct", "RequestStartType:  direct")]:
        with pytest.raises(bm.ConfigError) as refused:
            parse(text)
        assert refused.value.getInfo() == info


def flow_towards(port, concurrency, session_size=0, session_duration=0, limit=0):
    flow = port.ProtocolHttpMultiClientAdd()
    flow.RemoteAddressSet("10.0.0.2")
    flow.RemotePortSet(80)
    flow.MaximumConcurrentRequestsSet(concurrency)
    flow.SessionSizeSet(session_size)
    flow.SessionDurationSet(session_duration)
    flow.CumulativeConnectionLimitSet(limit)
    return flow


@pytest.fixture
def multi_server(hosts):
    server = hosts[1].ProtocolHttpMultiServerAdd()
    server.Start()
    return server


def test_a_flow_keeps_its_sessions_running_until_its_connection_limit(bm, sim, clocked_server, hosts, multi_server):
    a, _ = hosts
    flow = flow_towards(a, concurrency=4, session_size=10 * SEGMENT, limit=10)
    assert "NumberOfConnections: 4" in flow.DescriptionGet()
    begin = sim.ctl.clock()
    flow.Start()
    flow_id = object_id(sim.ctl, "HTTP.MultiClient.Start")
    server_id = object_id(sim.ctl, "HTTP.MultiServer.Start")
    # Four slots share the line: a session of ten segments and its heads takes
    # four times their wire time.
    session_wire = REQUEST_WIRE + answer_wire(10 * SEGMENT) + 10 * (SEGMENT + 78)
    session_ns = 4 * session_wire * 8
    advance_to(sim.ctl, begin + session_ns)
    first_round = carried(sim.ctl, "Sim.Http.Flow", flow_id)
    assert (first_round["sessionsCompleted"], first_round["sessionsActive"], first_round["bytes"]) == (
        4, 4, 4 * 10 * SEGMENT)
    assert flow.StatusGet() == bm.HTTPMultiClientStatus_Running and not flow.FinishedGet()
    # Ten connections over four slots: three, three, two, two sessions; the
    # last two run on their own, two ways: the line stays full to the end.
    end = begin + 10 * session_wire * 8
    advance_to(sim.ctl, end - 1)
    assert flow.StatusGet() == bm.HTTPMultiClientStatus_Running
    advance_to(sim.ctl, end)
    done = carried(sim.ctl, "Sim.Http.Flow", flow_id)
    assert flow.StatusGet() == bm.HTTPMultiClientStatus_Finished and flow.FinishedGet()
    assert (done["connections"], done["sessionsCompleted"], done["sessionsActive"], done["bytes"]) == (
        10, 10, 0, 100 * SEGMENT)
    served = carried(sim.ctl, "Sim.Http.Served", server_id)
    assert (served["connections"], served["bytes"]) == (10, 100 * SEGMENT)


def test_a_flow_ends_at_its_total_duration_and_size(bm, sim, clocked_server, hosts, multi_server):
    a, _ = hosts
    by_time = flow_towards(a, concurrency=2, session_duration=100 * MS)
    by_time.DurationSet(950 * MS)
    begin = sim.ctl.clock()
    by_time.Start()
    by_time_id = object_id(sim.ctl, "HTTP.MultiClient.Start")
    by_size = flow_towards(a, concurrency=1)
    by_size.SizeSet(1000000)
    by_size.Start()
    by_size_id = object_id(sim.ctl, "HTTP.MultiClient.Start")
    # The three slots share the line: the heads of a session without end, then
    # 685 segments carry a million bytes, at three times their wire time each.
    heads_wire = REQUEST_WIRE + answer_wire()
    shared_ns = (heads_wire + 685 * (SEGMENT + 78)) * 3 * 8
    advance_to(sim.ctl, begin + shared_ns - 1)
    assert by_size.StatusGet() == bm.HTTPMultiClientStatus_Running
    advance_to(sim.ctl, begin + shared_ns)
    assert by_size.StatusGet() == bm.HTTPMultiClientStatus_Finished
    assert carried(sim.ctl, "Sim.Http.Flow", by_size_id)["bytes"] == 1000000

    advance_to(sim.ctl, begin + 950 * MS)
    done = carried(sim.ctl, "Sim.Http.Flow", by_time_id)
    assert by_time.StatusGet() == bm.HTTPMultiClientStatus_Finished
    # Nine sessions per slot, and a tenth cut short at the end.
    assert (done["connections"], done["sessionsCompleted"]) == (20, 20)
    # Each slot carried its 685 segments after its first session's heads, then
    # went at two paces each but for the later sessions' heads.
    per_slot = 685 + (950 * MS - shared_ns - 9 * heads_wire * 2 * 8) // (2 * PACE_NS)
    assert done["bytes"] == 2 * per_slot * SEGMENT


def test_a_flow_stopped_or_refused_reports_it(bm, sim, clocked_server, hosts, multi_server):
    a, _ = hosts
    flow = flow_towards(a, concurrency=3, session_duration=SECOND_NS)
    flow.Start()
    flow_id = object_id(sim.ctl, "HTTP.MultiClient.Start")
    sim.ctl.advance_clock(SECOND_NS // 2)
    multi_server.Stop()
    assert multi_server.StatusGet() == bm.HTTPMultiServerStatus_Stopped
    # The running sessions are aborted; from now on each slot is refused once
    # per initial retransmission timeout.
    sim.ctl.advance_clock(SECOND_NS // 2)
    counters = carried(sim.ctl, "Sim.Http.Flow", flow_id)
    assert (counters["sessionsAborted"], counters["sessionsFailed"], counters["connections"]) == (3, 3, 6)
    sim.ctl.advance_clock(SECOND_NS)
    counters = carried(sim.ctl, "Sim.Http.Flow", flow_id)
    assert (counters["sessionsAborted"], counters["sessionsFailed"], counters["connections"]) == (3, 6, 9)
    flow.Stop()
    assert flow.StatusGet() == bm.HTTPMultiClientStatus_Stopped and flow.FinishedGet()


def test_schedule_groups_start_http_clients_on_two_servers(bm, sim, clocked_server, server, hosts, add_host):
    a, b = hosts
    listening_server(b)
    here = client_towards(a)
    here.RequestDurationSet(SECOND_NS)
    there_a, _ = add_host(server, MAC_A, "10.0.0.1/24")
    there_b, _ = add_host(server, MAC_B, "10.0.0.2/24")
    listening_server(there_b)
    there = client_towards(there_a)
    there.RequestDurationSet(3600 * SECOND_NS)

    group = bm.BM().ScheduleGroupCreate()
    group.MembersAdd(here)
    group.MembersAdd(there)
    assert group.MembersLengthGet() == 2
    group.Prepare()
    sim.ctl.clear_journal()
    group.Start()
    (started,) = [entry for entry in sim.ctl.journal() if entry.command == "ScheduleGroup.Start"]
    assert here.RequestStatusGet() == bm.HTTPRequestStatus_Running
    assert there.RequestStatusGet() == bm.HTTPRequestStatus_Running
    group.Stop()
    assert here.RequestStatusGet() == bm.HTTPRequestStatus_Stopped
    assert there.RequestStatusGet() == bm.HTTPRequestStatus_Stopped
    group.MembersClear()


def _client(hosts):
    return hosts[0].ProtocolHttpClientAdd()


def _server(hosts):
    return hosts[1].ProtocolHttpServerAdd()


def _flow(hosts):
    return hosts[0].ProtocolHttpMultiClientAdd()


def _multi_server(hosts):
    return hosts[1].ProtocolHttpMultiServerAdd()


# Bad values across the HTTP family: each is a ConfigError (so a script's
# `except BurstmillAPIException` catches it) whose text names the value or
# what is missing; "sent" tells whether the server had to judge it.
BAD_VALUES = [
    ("client remote port 0", _client, lambda c: c.RemotePortSet(0), "0", False),
    ("client local port -3", _client, lambda c: c.LocalPortSet(-3), "-3", False),
    ("client wait before now", _client, lambda c: c.RequestInitialTimeToWaitSet(-1), "-1", False),
    ("client method that is none", _client, lambda c: c.HttpMethodSet("fetch"), "fetch", False),
    ("client request size 100", _client, lambda c: c.RequestSizeSet(100),
     "Invalid request size. Minimum request size is 512. Requested size: 100 bytes.", True),
    ("client host name", _client, lambda c: c.RemoteAddressSet("server.example"), "server.example", True),
    ("client page without slash", _client, lambda c: c.RequestPageSet("index.html"), "index.html", True),
    ("client window scale 9", _client, lambda c: c.ReceiveWindowScalingValueSet(9), "9", True),
    ("client start without address", _client, lambda c: c.RequestStart(), "RemoteAddress", True),
    ("server port 0", _server, lambda s: s.PortSet(0), "0", False),
    ("server window scale -1", _server, lambda s: s.ReceiveWindowScalingValueSet(-1), "-1", True),
    ("flow remote port 0", _flow, lambda f: f.RemotePortSet(0), "0", True),
    ("flow no concurrency", _flow, lambda f: f.MaximumConcurrentRequestsSet(0), "0", True),
    ("flow port range upside down", _flow, lambda f: f.LocalPortRangeSet(30000, 20000), "30000 > 20000", True),
    ("flow host name", _flow, lambda f: f.RemoteAddressSet("server.example"), "server.example", True),
    ("flow start without address", _flow, lambda f: f.Start(), "RemoteAddress", True),
    ("multi-session server port 0", _multi_server, lambda s: s.PortSet(0), "0", False),
]


@pytest.mark.parametrize("case, make, call, named, sent", BAD_VALUES, ids=[row[0] for row in BAD_VALUES])
def test_a_bad_value_is_a_config_error_that_names_it(bm, sim, clocked_server, hosts, case, make, call, named, sent):
    target = make(hosts)
    sim.ctl.clear_journal()
    with pytest.raises(bm.BurstmillAPIException) as refused:
        call(target)
    assert isinstance(refused.value, bm.ConfigError), type(refused.value).__name__
    assert named in str(refused.value) and "(null)" not in str(refused.value)
    assert "Korbalux" not in str(refused.value)
    commands = [entry.command for entry in sim.ctl.journal() if entry.command != "Server.GetCurrentTimestamp"]
    assert bool(commands) == sent, commands


def test_a_method_text_goes_out_as_its_name(bm, sim, clocked_server, hosts):
    client = _client(hosts)
    flow = _flow(hosts)
    sim.ctl.clear_journal()
    client.HttpMethodSet("get")
    flow.HttpMethodSet("pUt")
    sent = [entry.arguments[1].text for entry in sim.ctl.journal()
            if entry.command in ("HTTP.Client.SetMethod", "HTTP.MultiClient.SetHTTPMethod")]
    assert sent == ["GET", "PUT"]


def test_an_address_of_the_other_family_is_refused_when_the_request_starts(bm, clocked_server, hosts):
    # The port's layer 3 may still change before the start: the address is
    # kept, and the start names it when the port cannot reach it.
    client = _client(hosts)
    client.RemoteAddressSet("::1")
    assert client.RemoteAddressGet() == "::1"
    with pytest.raises(bm.ConfigError, match="::1"):
        client.RequestStart()
