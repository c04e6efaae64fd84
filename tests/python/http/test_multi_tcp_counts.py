"""The TCP counts of a multi-session HTTP flow on the simulator's manual
clock: each connection's handshake, its heads and body segments, one
acknowledgement per body segment received and its closing exchange, counted
as a single request's TCP view counts them, where each left and where it
arrived; on a clean link what one end sent is what the other received."""

import pytest
from wireclient import Int32, Int64

MS = 10**6
SEGMENT = 1460
TCP_HEADER = 20
# A SYN's options, as a single request's TCP view counts them.
SYN_OPTIONS = 12
# "GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n" (PUT alike), each session's request
REQUEST_HEAD = 37
SESSION_SIZE = 10 * SEGMENT
SIZED_ANSWER = len("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % SESSION_SIZE)


def hosts(sim, add_host, clocked_server, loss_ppm=0):
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(loss_ppm), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    return a, b


def flow_to(b, a, method, session_size, sessions, slots=1, port=80):
    server = b.ProtocolHttpMultiServerAdd()
    server.PortSet(port)
    server.Start()
    client = a.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(port)
    client.HttpMethodSet(method)
    client.SessionSizeSet(session_size)
    client.MaximumConcurrentRequestsSet(slots)
    client.CumulativeConnectionLimitSet(sessions)
    return client, server


def tcp(result, side):
    """What `result` counted on `side` ("Rx", "Tx"): TCP segments, and TCP bytes less the HTTP bytes (the
    headers and options)."""
    return (getattr(result, "Tcp" + side + "SegmentCountGet")(),
            getattr(result, "Tcp" + side + "ByteCountGet")() - getattr(result, side + "ByteCountGet")())


@pytest.mark.parametrize("method, size", [("GET", 5000), ("PUT", 5000), ("GET", 20 * SEGMENT)])
def test_a_one_session_flow_counts_what_a_single_request_counts(bm, sim, clocked_server, add_host, method, size):
    """Both ends of a flow of one session and of a single request of the same
    size over the same link: the same segments and header bytes each way
    (a 5,000-byte GET's client sends its SYN with its options, the request,
    an ACK for each of the four body segments, its FIN and its last ACK: 8
    segments and 172 header bytes)."""
    a, b = hosts(sim, add_host, clocked_server)
    single_server = b.ProtocolHttpServerAdd()
    single_server.Start()
    single = a.ProtocolHttpClientAdd()
    single.RemoteAddressSet("10.0.0.2")
    single.HttpMethodSet(method)
    single.RequestSizeSet(size)
    flow, multi_server = flow_to(b, a, method, size, 1, port=8080)
    single.RequestStart()
    flow.Start()
    sim.ctl.advance_clock(100 * MS)

    assert single.RequestStatusGet() == bm.HTTPRequestStatus_Finished and flow.ResultGet().FinishedGet()
    at_single_client = single.HttpSessionInfoGet().TcpSessionInfoGet().ResultGet()
    at_single_server = single_server.HttpSessionInfoGet(single.ServerClientIdGet()).TcpSessionInfoGet().ResultGet()
    for single_end, flow_end in ((at_single_client, flow.ResultGet()), (at_single_server, multi_server.ResultGet())):
        for side in ("Rx", "Tx"):
            counted = (getattr(single_end, side + "SegmentCountTotalGet")(),
                       getattr(single_end, side + "ByteCountHeaderGet")())
            assert tcp(flow_end, side) == counted, side
    if (method, size) == ("GET", 5000):
        assert tcp(flow.ResultGet(), "Tx") == (8, 8 * TCP_HEADER + SYN_OPTIONS)


def test_each_end_counts_the_handshakes_and_heads_as_they_leave_and_arrive(bm, sim, clocked_server, add_host):
    """Two slots over a 1 ms link, one begun per round trip once the address
    is resolved (2 ms): each SYN reaches the server 1 ms after it left, whose
    SYN-ACK goes back at once; each request's head leaves as its handshake
    ends, the answer's head as the request arrived (the heads take a few
    microseconds on the wire), its body's segments after it. (time since the start in ms; the client's
    segments and header bytes sent and received, the server's received and
    sent)"""
    a, b = hosts(sim, add_host, clocked_server)
    client, server = flow_to(b, a, "GET", SESSION_SIZE, 6, slots=2)
    start = sim.ctl.clock()
    client.Start()
    syn = (1, TCP_HEADER + SYN_OPTIONS)
    request = (1, TCP_HEADER)
    answer = (1, TCP_HEADER)
    nothing = (0, 0)

    def times(count, segment):
        return (count * segment[0], count * segment[1])

    def plus(*counts):
        return tuple(map(sum, zip(*counts)))

    rows = [
        (1.5, nothing, nothing, nothing, nothing),
        (2.5, syn, nothing, nothing, nothing),
        (3.5, syn, nothing, syn, syn),
        # The second slot's SYN leaves at 4 ms, as the first slot's SYN-ACK arrives.
        (4.5, plus(times(2, syn), request), syn, syn, syn),
        # The first answer's head left, its body not yet.
        (5.01, plus(times(2, syn), request), syn, plus(times(2, syn), request), plus(times(2, syn), answer)),
    ]
    at_client, at_server = client.ResultGet(), server.ResultGet()
    for at_ms, client_sent, client_received, server_received, server_sent in rows:
        sim.ctl.advance_clock(start + int(at_ms * MS) - sim.ctl.clock())
        at_client.Refresh()
        at_server.Refresh()
        assert (tcp(at_client, "Tx"), tcp(at_client, "Rx"), tcp(at_server, "Rx"), tcp(at_server, "Tx")) == (
            client_sent, client_received, server_received, server_sent), at_ms


@pytest.mark.parametrize("method, loss_ppm", [("GET", 0), ("PUT", 0), ("GET", 100_000), ("PUT", 100_000)])
def test_what_one_end_sent_the_other_received(bm, sim, clocked_server, add_host, method, loss_ppm):
    """Six sessions of ten segments in two slots, over once nothing is on its
    way: each connection's SYN, request (with the handshake's last ACK), FIN
    and last ACK from the client, its SYN-ACK, answer and FIN from the
    server, and the body's segments one way and an ACK for each that arrived
    the other. The sender also sent the segments the link lost again; each
    interval of the histories adds up to the totals."""
    a, b = hosts(sim, add_host, clocked_server, loss_ppm)
    client, server = flow_to(b, a, method, SESSION_SIZE, 6, slots=2)
    for end in (client, server):
        end.SamplingIntervalDurationSet(10 * MS)
    client.Start()
    histories = (client.ResultHistoryGet(), server.ResultHistoryGet())
    sim.ctl.advance_clock(300 * MS)

    at_client, at_server = client.ResultGet(), server.ResultGet()
    assert at_client.FinishedGet() and at_client.ConnectionsAttemptedGet() == 6
    retransmissions = at_client.RetransmissionsGet()
    assert (retransmissions > 0) == (loss_ppm > 0)
    body = 6 * 10
    # Per session: SYN, request, FIN, last ACK; SYN-ACK, answer, FIN.
    client_segments = 6 * 4 + body
    server_segments = 6 * 3 + body
    if method == "GET":
        sent_by_server = server_segments + retransmissions
        sent_by_client = client_segments
    else:
        sent_by_server = server_segments
        sent_by_client = client_segments + retransmissions
    assert at_client.TcpTxSegmentCountGet() == sent_by_client
    assert at_server.TcpTxSegmentCountGet() == sent_by_server
    assert at_server.TcpRxSegmentCountGet() == client_segments
    assert at_client.TcpRxSegmentCountGet() == server_segments
    if method == "GET":
        assert tcp(at_client, "Tx") == tcp(at_server, "Rx") == (
            client_segments, client_segments * TCP_HEADER + 6 * SYN_OPTIONS)
    else:
        assert tcp(at_server, "Tx") == tcp(at_client, "Rx") == (
            server_segments, server_segments * TCP_HEADER + 6 * SYN_OPTIONS)
    for history, now in zip(histories, (at_client, at_server)):
        history.Refresh()
        samples = history.IntervalGet()
        for counter in ("TcpRxSegmentCountGet", "TcpTxSegmentCountGet", "TcpRxByteCountGet", "TcpTxByteCountGet"):
            assert sum(getattr(sample, counter)() for sample in samples) == getattr(now, counter)(), counter


def flow_carried(sim):
    """The bodies' bytes and data segments the latest flow's receiver got and its sender sent, as the
    simulator counts them."""
    flow_id = [entry.arguments[0] for entry in sim.ctl.journal() if entry.command == "HTTP.MultiClient.Start"][-1]
    counters = {name.text: value.value for name, value in sim.ctl._call("Sim.Http.Flow", flow_id)}
    return (counters["bytes"], counters["dataSegments"]), (counters["sentBytes"], counters["sentSegments"])


TOTAL = 50_000


@pytest.mark.parametrize(
    "method, session_size, session_duration, slots, attempts, loss_ppm",
    [
        # A session cut short in each of two slots, another one's SYN-ACK on its way.
        ("GET", SESSION_SIZE, 0, 2, 1, 0),
        ("PUT", SESSION_SIZE, 0, 2, 1, 0),
        # Sessions ending in a short segment, an answer's head on its way.
        ("GET", 5000, 0, 3, 1, 100_000),
        ("PUT", 5000, 0, 3, 1, 100_000),
        # Slots taking turns on the line in fours.
        ("GET", SESSION_SIZE, 0, 7, 4, 0),
        ("PUT", SESSION_SIZE, 0, 7, 4, 100_000),
        # One session per slot for the whole flow; sessions by duration.
        ("GET", 0, 0, 4, 2, 50_000),
        ("PUT", 0, 20 * MS, 3, 3, 50_000),
    ],
)
def test_a_flow_cut_by_its_total_size_balances(
    bm, sim, clocked_server, add_host, method, session_size, session_duration, slots, attempts, loss_ppm
):
    """A flow limited to 50,000 bytes ends as the total reached the bodies'
    receiver, cutting its running sessions short: their sender sent none of
    what the total leaves out, and the server no answer's head or SYN-ACK that
    would reach the client after it closed. Once nothing is on its way each
    end received what the other sent, HTTP and TCP, but the segments the link
    lost, which the bodies' sender sent twice; both ends count the total, and
    their histories add up to it."""
    a, b = hosts(sim, add_host, clocked_server, loss_ppm)
    client, server = flow_to(b, a, method, session_size, 0, slots)
    client.MaximumConcurrentConnectionAttemptsSet(attempts)
    if session_duration:
        client.SessionDurationSet(session_duration)
    client.SizeSet(TOTAL)
    for end in (client, server):
        end.SamplingIntervalDurationSet(10 * MS)
        end.SamplingBufferLengthSet(200)
    client.Start()
    histories = (client.ResultHistoryGet(), server.ResultHistoryGet())
    sim.ctl.advance_clock(2000 * MS)

    at_client, at_server = client.ResultGet(), server.ResultGet()
    assert at_client.FinishedGet()
    received, sent = flow_carried(sim)
    assert received == sent and received[0] == TOTAL
    lost = at_client.RetransmissionsGet()
    assert (lost > 0) == (loss_ppm > 0)
    retransmitted = (lost, lost * (SEGMENT + TCP_HEADER))
    upload = method == "PUT"
    for way, sender, receiver, bodies in (("up", at_client, at_server, upload),
                                          ("down", at_server, at_client, not upload)):
        sent_tcp = (sender.TcpTxSegmentCountGet(), sender.TcpTxByteCountGet())
        if bodies:
            sent_tcp = (sent_tcp[0] - retransmitted[0], sent_tcp[1] - retransmitted[1])
        assert (sender.TxByteCountGet(), *sent_tcp) == (
            receiver.RxByteCountGet(), receiver.TcpRxSegmentCountGet(), receiver.TcpRxByteCountGet()), way
    for history, now in zip(histories, (at_client, at_server)):
        history.Refresh()
        samples = history.IntervalGet()
        for counter in ("RxByteCountGet", "TxByteCountGet", "TcpRxSegmentCountGet", "TcpTxSegmentCountGet",
                        "TcpRxByteCountGet", "TcpTxByteCountGet"):
            assert sum(getattr(sample, counter)() for sample in samples) == getattr(now, counter)(), counter
