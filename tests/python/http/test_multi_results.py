"""The results of a multi-session HTTP flow through the Python module on the
simulator's manual clock: the client's and the server's snapshots agree on the
bytes of a flow of known size, each session's request and answer heads count
where they left and where they arrived, the histories' interval samples add up
to the latest cumulative one, the debug counters are reachable by name, and
the fallback getters take their fallback."""

import pytest
from wireclient import Int32, Int64

MS = 10**6
SESSION_SIZE = 10 * 1460
SESSIONS = 6
# A full segment (1460 bytes and 78 of headers, FCS, preamble and gap) and an
# acknowledgement (a least frame of 60 bytes and 24) at 1 Gbit/s.
WIRE_ROUND_TRIP_NS = (1460 + 54 + 24) * 8 + (60 + 24) * 8
# "GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n", the head of each session's request
REQUEST_HEAD = 37
# The answer's head to a session by size, and to one whose length the server
# cannot know when it answers (by duration, unlimited).
SIZED_ANSWER = len("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % SESSION_SIZE)
OPEN_ANSWER = len("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")
TCP_HEADER = 20
# A full segment's time on the wire at 1 Gbit/s.
PACE_NS = (1460 + 78) * 8
# A head's time on the wire, in a segment of its own with 78 bytes of headers,
# FCS, preamble and gap, when two sessions share 1 Gbit/s: the request's and
# the sized answer's.
HEADS_NS = (REQUEST_HEAD + 78 + SIZED_ANSWER + 78) * 8 * 2


def flow_between_two_hosts(sim, clocked_server, add_host, latency):
    """A running server and a client of sessions of SESSION_SIZE bytes aimed
    at it, not started, over a link of `latency` ns each way; both sampled
    every 5 ms."""
    sim.ctl._call("Sim.Link.Set", Int64(latency), Int64(0), Int32(0), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpMultiServerAdd()
    server.SamplingIntervalDurationSet(5 * MS)
    server.Start()
    client = a.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.SessionSizeSet(SESSION_SIZE)
    client.SamplingIntervalDurationSet(5 * MS)
    return client, server


@pytest.fixture
def flow(bm, sim, clocked_server, add_host):
    """A flow of SESSIONS sessions of SESSION_SIZE bytes over a 1 ms link, sampled every 5 ms."""
    client, server = flow_between_two_hosts(sim, clocked_server, add_host, MS)
    client.SizeSet(SESSIONS * SESSION_SIZE)
    client.Start()
    return client, server


def test_both_ends_report_the_flow_and_their_histories_add_up(bm, sim, clocked_server, add_host, flow):
    client, server = flow
    histories = (client.ResultHistoryGet(), server.ResultHistoryGet())
    for step in (2, 9, 13, 250):
        sim.ctl.advance_clock(step * MS)
        for history in histories:
            history.Refresh()
    at_client, at_server = client.ResultGet(), server.ResultGet()
    assert client.ResultGet() is not None and at_client.FinishedGet()
    # Each session's answer came with its head.
    carried = SESSIONS * (SESSION_SIZE + SIZED_ANSWER)
    assert at_client.RxByteCountGet() == at_server.TxByteCountGet() == carried
    assert at_client.RxTimestampFirstGet(-1) > 0 and at_server.TxTimestampFirstGet(-1) > 0
    assert at_client.RoundTripTimeAverageGet(-1) == 2 * MS + WIRE_ROUND_TRIP_NS
    assert at_client.DebugCountersGetByName("RxBytes") == carried
    assert "SessionsFinished" in at_client.DebugCountersNamesGet()
    with pytest.raises(bm.DomainError):
        at_client.DebugCountersGetByName("NoSuchCounter")
    assert "RxByteCount" in at_client.DescriptionGet()
    # A flow that never began reports no time stamp: the fallbacks come back.
    idle_port, _ = add_host(clocked_server, "00:00:5e:00:53:c3", "10.0.0.3/24")
    idle = idle_port.ProtocolHttpMultiClientAdd().ResultGet()
    assert (idle.TxTimestampFirstGet(-1), idle.RxTimestampLastGet(-2), idle.RoundTripTimeAverageGet(-3)) == (-1, -2, -3)

    for history, side in zip(histories, ("RxByteCountGet", "TxByteCountGet")):
        samples = history.IntervalGet()
        assert type(samples) is bm.HTTPMultiDataList and bm.HTTPMultiResultDataList is bm.HTTPMultiDataList
        assert sum(getattr(sample, side)() for sample in samples) == carried
        assert getattr(history.CumulativeLatestGet(), side)() == carried
        assert all(sample.IntervalDurationGet() == 5 * MS for sample in samples)


def test_a_huge_lossy_flows_first_hour_read_lists_every_interval(bm, sim, clocked_server, add_host):
    """2^31 - 1 sessions at once over a lossy 1 us link, read first after an
    hour with a buffer of 3,600 one-second intervals: the server counts such a
    read in turns, and the samples it lists still add up to what the flow
    counted by then. (The sessions share the line: each gets a segment through
    rarely, the more so the later it began, so the link loses 5%.)"""
    second = 10**9
    sim.ctl._call("Sim.Link.Set", Int64(1000), Int64(0), Int32(50_000), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpMultiServerAdd()
    server.Start()
    client = a.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.SessionSizeSet(SESSION_SIZE)
    client.MaximumConcurrentRequestsSet(2**31 - 1)
    for end in (client, server):
        end.SamplingIntervalDurationSet(second)
        end.SamplingBufferLengthSet(3600)
    client.Start()
    sim.ctl.advance_clock(3600 * second)

    for end, side in ((client, "RxByteCountGet"), (server, "TxByteCountGet")):
        history = end.ResultHistoryGet()
        history.Refresh()
        samples = history.IntervalGet()
        assert len(samples) == 3600
        latest = history.CumulativeLatestGet()
        now = end.ResultGet()
        assert getattr(latest, side)() == getattr(now, side)() > 0
        assert latest.RetransmissionsGet() == now.RetransmissionsGet() > 0
        assert sum(sample.RetransmissionsGet() for sample in samples) == latest.RetransmissionsGet()
        assert sum(getattr(sample, side)() for sample in samples) == getattr(latest, side)()



@pytest.mark.parametrize(
    "latency, jitter, average, minimum, maximum",
    [
        (0, 0, WIRE_ROUND_TRIP_NS, WIRE_ROUND_TRIP_NS, WIRE_ROUND_TRIP_NS),
        (MS, 200_000, 2 * MS + WIRE_ROUND_TRIP_NS, 1_800_000 + WIRE_ROUND_TRIP_NS, 2_200_000 + WIRE_ROUND_TRIP_NS),
        # Half the jitter beyond the latency: the delays spread from 0 to twice it.
        (50_000, MS, 100_000 + WIRE_ROUND_TRIP_NS, WIRE_ROUND_TRIP_NS, 200_000 + WIRE_ROUND_TRIP_NS),
    ],
)
def test_a_flow_reports_the_round_trips_a_single_request_measures(
    bm, sim, clocked_server, add_host, latency, jitter, average, minimum, maximum
):
    """Also over a link without latency, where the round trip is the time the
    segments take on the wire: a flow's 0 would read as no round trip at all."""
    sim.ctl._call("Sim.Link.Set", Int64(latency), Int64(jitter), Int32(0), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    b.ProtocolHttpServerAdd().Start()
    server = b.ProtocolHttpMultiServerAdd()
    server.PortSet(8080)
    server.Start()
    single = a.ProtocolHttpClientAdd()
    single.RemoteAddressSet("10.0.0.2")
    single.RequestSizeSet(SESSION_SIZE)
    flow = a.ProtocolHttpMultiClientAdd()
    flow.RemoteAddressSet("10.0.0.2")
    flow.RemotePortSet(8080)
    flow.SessionSizeSet(SESSION_SIZE)
    flow.CumulativeConnectionLimitSet(3)
    single.RequestStart()
    flow.Start()
    sim.ctl.advance_clock(100 * MS)

    measured = single.HttpSessionInfoGet().TcpSessionInfoGet().ResultGet()
    assert (measured.RoundTripTimeAverageGet(), measured.RoundTripTimeMinimumGet(),
            measured.RoundTripTimeMaximumGet()) == (average, minimum, maximum)
    for end in (flow.ResultGet(), server.ResultGet()):
        assert (end.RoundTripTimeAverageGet(-1), end.RoundTripTimeMinimumGet(-1),
                end.RoundTripTimeMaximumGet(-1)) == (average, minimum, maximum)


def heads_flow(sim, add_host, clocked_server, method, session_size=0, session_duration=0, loss_ppm=0):
    """Two slots over a 1 ms link, one begun per round trip once the address
    is resolved (2 ms): the first request's head goes out at 4 ms and reaches
    the server 1 ms after it left, whose answer's head goes out at once and
    reaches the client 1 ms after it left, each head taking its own time on
    the wire (HEADS_NS together, the two slots sharing the line); the second
    slot's follow 2 ms later. Six sessions, at most 100 ms; both ends sampled
    every 5 ms. Returns the client, the server and the flow's id."""
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(loss_ppm), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpMultiServerAdd()
    server.SamplingIntervalDurationSet(5 * MS)
    server.Start()
    client = a.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.HttpMethodSet(method)
    client.SessionSizeSet(session_size)
    client.SessionDurationSet(session_duration)
    client.MaximumConcurrentRequestsSet(2)
    client.CumulativeConnectionLimitSet(6)
    client.DurationSet(100 * MS)
    client.SamplingIntervalDurationSet(5 * MS)
    client.Start()
    flow_id = [entry.arguments[0] for entry in sim.ctl.journal() if entry.command == "HTTP.MultiClient.Start"][-1]
    return client, server, flow_id


def heads_among(result, side, body, sender):
    """The HTTP bytes `result` counted on `side` ("Rx", "Tx") less the bodies
    the flow carried that way (`body`: its Sim.Http.Flow counters, None where
    they go the other way), as their sender sent them or their receiver
    received them: the heads' bytes."""
    carried = 0
    if body:
        carried = body["sentBytes"] if sender else body["bytes"]
    return getattr(result, side + "ByteCountGet")() - carried


def heads(count, head):
    return count * head


@pytest.mark.parametrize(
    "method, session_size, session_duration, loss_ppm, answer, sessions, answers_arrive",
    [
        ("GET", SESSION_SIZE, 0, 0, SIZED_ANSWER, 6, True),
        ("PUT", SESSION_SIZE, 0, 0, SIZED_ANSWER, 6, True),
        # Heads are not drawn for losses: the bodies' segments are.
        ("GET", SESSION_SIZE, 0, 100_000, SIZED_ANSWER, 6, True),
        ("GET", 0, 10 * MS, 0, OPEN_ANSWER, 6, True),
        # Sessions that end 1.9 ms after their handshake, before their
        # answer's head is back: only the server counts the answers.
        ("PUT", 0, 1_900_000, 0, OPEN_ANSWER, 6, False),
        # One session per slot until the flow's 100 ms are over.
        ("GET", 0, 0, 0, OPEN_ANSWER, 2, True),
    ],
)
def test_each_session_counts_its_request_and_answer_heads_where_they_left_and_where_they_arrived(
    bm, sim, clocked_server, add_host, method, session_size, session_duration, loss_ppm, answer, sessions,
    answers_arrive
):
    start = sim.ctl.clock()
    client, server, flow_id = heads_flow(sim, add_host, clocked_server, method, session_size, session_duration,
                                         loss_ppm)
    histories = (client.ResultHistoryGet(), server.ResultHistoryGet())
    download = method == "GET"
    sent, received = client.ResultGet(), server.ResultGet()

    def read():
        """Heads as each end counts them: the requests the client sent and the
        server received, the answers the server sent and the client received."""
        body = carried(sim.ctl, flow_id)
        for result in (sent, received, *histories):
            result.Refresh()
        return (heads_among(sent, "Tx", None if download else body, True),
                heads_among(received, "Rx", None if download else body, False),
                heads_among(received, "Tx", body if download else None, True),
                heads_among(sent, "Rx", body if download else None, False))

    # (time since the start in ms; requests sent, received; answers sent, received)
    for at_ms, counts in ((4.5, (1, 0, 0, 0)), (5.5, (1, 1, 1, 0)), (6.5, (2, 1, 1, 1)), (7.5, (2, 2, 2, 1))):
        sim.ctl.advance_clock(start + int(at_ms * MS) - sim.ctl.clock())
        requests_sent, requests_received, answers_sent, answers_received = counts
        assert read() == (heads(requests_sent, REQUEST_HEAD), heads(requests_received, REQUEST_HEAD),
                          heads(answers_sent, answer), heads(answers_received if answers_arrive else 0, answer)), at_ms
    # Where nothing else went that way yet, the heads' times are the end's.
    if not download and session_size:
        assert (received.TxTimestampFirstGet(-1), received.TxTimestampLastGet(-1)) == (
            start + 5 * MS + HEADS_NS, start + 7 * MS + HEADS_NS)
        assert (sent.RxTimestampFirstGet(-1), sent.RxTimestampLastGet(-1)) == (
            start + 6 * MS + HEADS_NS, start + 6 * MS + HEADS_NS)

    # Over within its 100 ms; the histories' buffers (60 intervals) hold all of it.
    sim.ctl.advance_clock(start + 200 * MS - sim.ctl.clock())
    assert read() == (heads(sessions, REQUEST_HEAD), heads(sessions, REQUEST_HEAD), heads(sessions, answer),
                      heads(sessions if answers_arrive else 0, answer))
    assert sent.FinishedGet() and sent.ConnectionsAttemptedGet() == sessions
    if loss_ppm:
        assert sent.RetransmissionsGet() > 0
    for history, now in zip(histories, (sent, received)):
        latest = history.CumulativeLatestGet()
        for counter in ("RxByteCountGet", "TxByteCountGet", "TcpRxSegmentCountGet", "TcpTxSegmentCountGet",
                        "TcpRxByteCountGet", "TcpTxByteCountGet"):
            assert sum(getattr(sample, counter)() for sample in history.IntervalGet()) == getattr(latest, counter)() \
                == getattr(now, counter)(), counter


@pytest.mark.parametrize(
    "stopping, stop_ms, requests_sent, requests_received, answers_received",
    [
        # The request's head travels: it still arrives and is answered.
        ("client", 4.5, 1, 1, 0),
        # The answer's head travels: the client has closed its session.
        ("client", 5.5, 1, 1, 0),
        # A stopped server takes no request: the one on its way is lost. The
        # client learns of the stop as the reset reaches it, 5.5 ms after the
        # start, sending until then.
        ("server", 4.5, 1, 0, 0),
        # The answer's head left before the stop: it reaches the client, which
        # learns of the stop at 6.5 ms, and whose second slot's request left
        # at 6 ms and a little, never to arrive.
        ("server", 5.5, 2, 1, 1),
    ],
)
def test_a_head_still_on_its_way_when_either_end_stops_counts_where_it_left_only(
    bm, sim, clocked_server, add_host, stopping, stop_ms, requests_sent, requests_received, answers_received
):
    start = sim.ctl.clock()
    client, server, flow_id = heads_flow(sim, add_host, clocked_server, "PUT", session_size=SESSION_SIZE)
    histories = (client.ResultHistoryGet(), server.ResultHistoryGet())
    sim.ctl.advance_clock(start + int(stop_ms * MS) - sim.ctl.clock())
    (client if stopping == "client" else server).Stop()
    for later in (MS, 150 * MS):
        sim.ctl.advance_clock(later)
        sent, received = client.ResultGet(), server.ResultGet()
        body = carried(sim.ctl, flow_id)
        assert heads_among(sent, "Tx", body, True) == heads(requests_sent, REQUEST_HEAD)
        assert heads_among(received, "Rx", body, False) == heads(requests_received, REQUEST_HEAD)
        assert heads_among(received, "Tx", None, True) == heads(requests_received, SIZED_ANSWER)
        assert heads_among(sent, "Rx", None, False) == heads(answers_received, SIZED_ANSWER)
    for history, now in zip(histories, (sent, received)):
        history.Refresh()
        assert sum(sample.TxByteCountGet() + sample.RxByteCountGet() for sample in history.IntervalGet()) == \
            now.TxByteCountGet() + now.RxByteCountGet()


@pytest.mark.parametrize("method", ["GET", "PUT"])
def test_a_server_stopped_under_a_flow_leaves_each_end_what_left_it_and_what_reached_it(
    bm, sim, clocked_server, add_host, method
):
    """One session without end over a 1 ms link, its server stopped 10 ms
    after the start, as a single request's: the server closes at once, taking
    nothing that arrives later; the client as the reset reaches it 1 ms later,
    sending until then and receiving what left the server before the stop.
    The body's first segment leaves once the address is resolved (2 ms), the
    handshake (2 ms), the request's trip (1 ms) and both heads went, and its
    segments one full segment's time apart."""
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(0), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpMultiServerAdd()
    server.Start()
    client = a.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.HttpMethodSet(method)
    start = sim.ctl.clock()
    client.Start()
    flow_id = [entry.arguments[0] for entry in sim.ctl.journal() if entry.command == "HTTP.MultiClient.Start"][-1]
    sim.ctl.advance_clock(10 * MS)
    server.Stop()
    sim.ctl.advance_clock(50 * MS)

    heads_ns = (REQUEST_HEAD + 78 + OPEN_ANSWER + 78) * 8
    first_leaves = start + 5 * MS + heads_ns

    def left_by(moment):
        return (moment - first_leaves) // PACE_NS

    body = carried(sim.ctl, flow_id)
    if method == "GET":
        # What left the server by the stop reached the client before the reset.
        expected = {"sentSegments": left_by(start + 10 * MS), "dataSegments": left_by(start + 10 * MS)}
    else:
        # The client sent until the reset reached it; the server took what
        # arrived before it stopped.
        expected = {"sentSegments": left_by(start + 11 * MS), "dataSegments": left_by(start + 9 * MS)}
    assert {name: body[name] for name in expected} == expected
    assert (body["sentBytes"], body["bytes"]) == (body["sentSegments"] * 1460, body["dataSegments"] * 1460)
    assert body["sessionsAborted"] == 1
    # Each end's results hold those bodies besides the heads the way they went.
    at_client, at_server = client.ResultGet(), server.ResultGet()
    download = method == "GET"
    head = heads(1, OPEN_ANSWER) if download else heads(1, REQUEST_HEAD)
    assert heads_among(at_client, "Rx" if download else "Tx", body, not download) == head
    assert heads_among(at_server, "Tx" if download else "Rx", body, download) == head


def test_a_finished_flows_figures_stay_when_the_client_is_set_up_anew(bm, sim, clocked_server, add_host, flow):
    """Each session's request head is the flow's: a new address, port or
    method for the next flow changes none of the finished one's figures at
    either end."""
    client, server = flow
    sim.ctl.advance_clock(200 * MS)
    results = (client.ResultGet(), server.ResultGet())

    def figures():
        for result in results:
            result.Refresh()
        return [(result.TxByteCountGet(), result.RxByteCountGet(), result.TcpTxByteCountGet(),
                 result.TcpRxByteCountGet()) for result in results]

    before = figures()
    assert results[0].FinishedGet() and before[0][0] == SESSIONS * REQUEST_HEAD
    client.RemoteAddressSet("10.0.0.123")
    client.RemotePortSet(65000)
    client.HttpMethodSet("POST")
    assert figures() == before


def carried(ctl, flow_id):
    """What the flow's bodies carried by now, as the simulator counts it."""
    return {name.text: value.value for name, value in ctl._call("Sim.Http.Flow", flow_id)}


# A request's and a sized answer's head on the wire at 1 Gbit/s, a slot alone
# on the line, each in a segment of its own.
REQUEST_NS = (REQUEST_HEAD + 78) * 8
ANSWER_NS = (SIZED_ANSWER + 78) * 8
SEGMENTS = SESSION_SIZE // 1460


@pytest.mark.parametrize("latency", [0, 100_000, MS])
@pytest.mark.parametrize("method", ["GET", "PUT"])
def test_each_end_answers_what_reached_it_and_receives_it_a_one_way_trip_after_it_left(
    bm, sim, clocked_server, add_host, method, latency
):
    """One slot, two sessions of SESSION_SIZE, over a link of `latency` each
    way: the first SYN leaves once the address is resolved (a round trip), the
    server's SYN-ACK as it arrives; each request's head leaves as its
    handshake ends, the answer's head as the request arrived, the body after
    it; the second session begins as the first's last segment arrived. Each
    end's first and last times, HTTP and TCP, are those of what it sent and
    received, in the snapshot as in the history, and its durations lie
    between them."""
    client, server = flow_between_two_hosts(sim, clocked_server, add_host, latency)
    client.HttpMethodSet(method)
    client.CumulativeConnectionLimitSet(2)
    start = sim.ctl.clock()
    client.Start()
    histories = (client.ResultHistoryGet(), server.ResultHistoryGet())
    sim.ctl.advance_clock(200 * MS)

    one_way = latency
    syn = start + 2 * one_way
    session_ns = 4 * one_way + REQUEST_NS + ANSWER_NS + SEGMENTS * PACE_NS
    requests = [syn + session * session_ns + 2 * one_way + REQUEST_NS for session in (0, 1)]
    answers = [request + one_way + ANSWER_NS for request in requests]
    end = syn + 2 * session_ns
    # The body's first segment arrives a full segment's time after its
    # answer's head did; its last as the flow ends.
    body = (answers[0] + one_way + PACE_NS, end)
    if method == "GET":
        client_http = {"Tx": (requests[0], requests[1]), "Rx": (answers[0] + one_way, end)}
        server_http = {"Rx": (requests[0] + one_way, requests[1] + one_way), "Tx": (answers[0], end - one_way)}
    else:
        client_http = {"Tx": (requests[0], end - one_way), "Rx": (answers[0] + one_way, answers[1] + one_way)}
        server_http = {"Rx": (requests[0] + one_way, end), "Tx": (answers[0], answers[1])}
    assert body[0] - one_way > answers[0]
    # TCP: from the first SYN, and the SYN-ACK that answered it, to the
    # closing exchange of the last session: the client's FIN as the flow
    # ends, the server's as it arrives, the client's last ACK as that one
    # arrives.
    client_tcp = {"Tx": (syn, end + 2 * one_way), "Rx": (syn + 2 * one_way, end + 2 * one_way)}
    server_tcp = {"Rx": (syn + one_way, end + 3 * one_way), "Tx": (syn + one_way, end + one_way)}

    for history in histories:
        history.Refresh()
    for end_result, latest, http, tcp in ((client.ResultGet(), histories[0].CumulativeLatestGet(), client_http,
                                           client_tcp),
                                          (server.ResultGet(), histories[1].CumulativeLatestGet(), server_http,
                                           server_tcp)):
        for result in (end_result, latest):
            for side in ("Rx", "Tx"):
                first, last = http[side]
                assert (getattr(result, side + "TimestampFirstGet")(-1),
                        getattr(result, side + "TimestampLastGet")(-1)) == (first, last), side
                assert result.DebugCountersGetByName(side + "Duration") == last - first, side
                first, last = tcp[side]
                assert (getattr(result, "Tcp" + side + "TimestampFirstGet")(-1),
                        getattr(result, "Tcp" + side + "TimestampLastGet")(-1)) == (first, last), side
                assert result.DebugCountersGetByName(side + "DurationTCP") == last - first, side
    # The server answers only what reached it; the client receives what the
    # server sent a one-way trip later, never before it asked.
    at_client, at_server = client.ResultGet(), server.ResultGet()
    assert at_server.TxTimestampFirstGet(-1) >= at_server.RxTimestampFirstGet(-1)
    assert at_client.RxTimestampFirstGet(-1) == at_server.TxTimestampFirstGet(-1) + one_way
    assert at_client.RxTimestampFirstGet(-1) > at_client.TxTimestampFirstGet(-1)
    assert at_client.TcpRxTimestampFirstGet(-1) == at_server.TcpTxTimestampFirstGet(-1) + one_way
