"""HTTP connections that run at once share their interfaces' rate, on the
simulator's manual clock over a link without latency: a flow's sessions
however many, and single requests that overlap, never carry more than the
line; a request in the other direction goes its own way."""

import pytest

MS = 10**6
SECOND_NS = 10**9
SEGMENT = 1460
# A full segment with its headers, FCS, preamble and gap at 1 Gbit/s.
PACE_NS = (SEGMENT + 54 + 24) * 8
# "GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n", the head of a flow session's request
REQUEST_HEAD = 37


def hosts_on_two_interfaces(clocked_server, add_host):
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24", interface="trunk-1-1")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24", interface="trunk-1-2")
    return a, b


@pytest.mark.parametrize("sessions", [1, 4, 8, 64])
def test_a_flows_sessions_share_the_line_however_many_they_are(bm, sim, clocked_server, add_host, sessions):
    """Two seconds of a GET flow whose sessions all begin at once: they take
    turns on the line, first with their request's and answer's heads, then
    with their segments, so the flow moves what the line does, whatever their
    number."""
    a, b = hosts_on_two_interfaces(clocked_server, add_host)
    server = b.ProtocolHttpMultiServerAdd()
    server.Start()
    flow = a.ProtocolHttpMultiClientAdd()
    flow.RemoteAddressSet("10.0.0.2")
    flow.RemotePortSet(80)
    flow.MaximumConcurrentRequestsSet(sessions)
    flow.MaximumConcurrentConnectionAttemptsSet(sessions)
    flow.SessionSizeSet(10**12)
    flow.DurationSet(2 * SECOND_NS)
    flow.Start()
    sim.ctl.advance_clock(3 * SECOND_NS)

    received, sent = flow.ResultGet(), server.ResultGet()
    # Each head in a segment of its own, with 78 bytes of headers, FCS,
    # preamble and gap.
    answer = len("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % 10**12)
    heads_ns = sessions * (REQUEST_HEAD + 78 + answer + 78) * 8
    segments = (2 * SECOND_NS - heads_ns) // PACE_NS
    assert received.FinishedGet()
    # TCP also counts each session's SYN-ACK and the server's FIN, which take
    # no time on the line.
    assert received.TcpRxSegmentCountGet() == sent.TcpTxSegmentCountGet() == segments + 3 * sessions
    assert received.RxByteCountGet() == sent.TxByteCountGet() == segments * SEGMENT + sessions * answer
    # Never beyond the line: alone, two seconds hold 162,548 full segments.
    assert (segments * (SEGMENT + 78) + sessions * (answer + 78)) * 8 <= 2 * SECOND_NS


LINE_BYTES_PER_SECOND = 10**9 // 8
# What a segment carries on the wire besides its payload: Ethernet, IP and TCP
# headers, FCS, preamble and gap.
OVERHEAD = 14 + 20 + 20 + 24


def turns_on_the_line(slots, session_size, answer, until_ns):
    """Counted item by item: what `slots` sessions that begin together send by
    `until_ns` over a 1 Gbit/s line without latency, taking turns, each round
    each slot's request head, then each slot's answer head, then each slot's
    first segment and so on, each taking the time of its own bytes with their
    overhead. Returns the requests, the answers, the body's segments and its
    bytes."""
    items = [("request", REQUEST_HEAD), ("answer", answer)]
    items += [("segment", min(SEGMENT, session_size - start)) for start in range(0, session_size, SEGMENT)]
    round_ns = slots * sum((size + OVERHEAD) * 8 for _, size in items)
    rounds, left_ns = divmod(until_ns, round_ns)
    counts = {"request": rounds * slots, "answer": rounds * slots, "segment": rounds * slots * (len(items) - 2)}
    body = rounds * slots * session_size
    for kind, size in items:
        done = min(slots, left_ns // ((size + OVERHEAD) * 8))
        counts[kind] += done
        body += done * size if kind == "segment" else 0
        left_ns -= done * (size + OVERHEAD) * 8
        if done < slots:
            break
    return counts["request"], counts["answer"], counts["segment"], body


@pytest.mark.parametrize("slots", [1, 64, 100_000, 10_000_000, 2**31 - 1])
@pytest.mark.parametrize("session_size", [1, SEGMENT, 10 * SEGMENT + 100])
def test_no_second_of_a_flow_carries_more_than_the_line_on_either_end(
    bm, sim, clocked_server, add_host, slots, session_size
):
    """Three seconds of a flow whose sessions all begin at once, of one byte,
    one segment or eleven with a short last one: each second of either end's
    history carries at most what the line does, the heads counted with their
    segments' overhead as the bodies' are (and the segment on the wire as a
    second begins, which counts in it once it went). The totals are what
    sending every head and segment in turn gives. The segments without HTTP
    bytes (SYNs, ACKs, FINs) take no time on the line, as a single request's:
    TCP counts them besides."""
    a, b = hosts_on_two_interfaces(clocked_server, add_host)
    server = b.ProtocolHttpMultiServerAdd()
    flow = a.ProtocolHttpMultiClientAdd()
    for end in (server, flow):
        end.SamplingIntervalDurationSet(SECOND_NS)
    server.Start()
    flow.RemoteAddressSet("10.0.0.2")
    flow.RemotePortSet(80)
    flow.MaximumConcurrentRequestsSet(slots)
    flow.MaximumConcurrentConnectionAttemptsSet(slots)
    flow.SessionSizeSet(session_size)
    flow.DurationSet(3 * SECOND_NS)
    flow.Start()
    (flow_id,) = [entry.arguments[0] for entry in sim.ctl.journal() if entry.command == "HTTP.MultiClient.Start"]
    # The bodies each second, as the flow carried them.
    carried = [dict.fromkeys(("bytes", "dataSegments", "sentBytes", "sentSegments"), 0)]
    for _ in range(4):
        sim.ctl.advance_clock(SECOND_NS)
        carried.append(control_rows(sim, "Sim.Http.Flow", flow_id))

    answer = len("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % session_size)
    # (end, side): the bodies' bytes and segments that went that way, and the
    # head each item of the rest is.
    directions = {(flow, "Tx"): (None, None, REQUEST_HEAD), (flow, "Rx"): ("bytes", "dataSegments", answer),
                  (server, "Rx"): (None, None, REQUEST_HEAD), (server, "Tx"): ("sentBytes", "sentSegments", answer)}
    for end in (flow, server):
        samples = end.ResultHistoryGet().IntervalGet()
        assert len(samples) == 4
        for second, sample in enumerate(samples):
            for side in ("Rx", "Tx"):
                bytes_key, segments_key, head = directions[(end, side)]
                body, segments = (0, 0) if bytes_key is None else (
                    carried[second + 1][bytes_key] - carried[second][bytes_key],
                    carried[second + 1][segments_key] - carried[second][segments_key])
                http = getattr(sample, side + "ByteCountGet")()
                heads, rest = divmod(http - body, head)
                assert rest == 0, (side, second)
                wire = http + (heads + segments) * OVERHEAD
                assert wire <= LINE_BYTES_PER_SECOND + SEGMENT + OVERHEAD, (side, second)

    requests, answers, segments, body = turns_on_the_line(slots, session_size, answer, 3 * SECOND_NS)
    at_client, at_server = flow.ResultGet(), server.ResultGet()
    # Each session began with its SYN and ended, by itself or with the flow,
    # with the closing exchange: SYN, FIN and last ACK from the client,
    # SYN-ACK and FIN from the server; the client acknowledged each body
    # segment.
    sessions = at_client.ConnectionsAttemptedGet()
    assert sessions >= slots
    assert (at_client.TcpTxSegmentCountGet(), at_client.TxByteCountGet()) == (
        requests + 3 * sessions + segments, requests * REQUEST_HEAD)
    assert (at_server.TcpRxSegmentCountGet(), at_server.RxByteCountGet()) == (
        requests + 3 * sessions + segments, requests * REQUEST_HEAD)
    for result, side in ((at_client, "Rx"), (at_server, "Tx")):
        assert getattr(result, "Tcp" + side + "SegmentCountGet")() == answers + segments + 2 * sessions, side
        assert getattr(result, side + "ByteCountGet")() == answers * answer + body, side


def control_rows(sim, command, object_id):
    return {name.text: value.value for name, value in sim.ctl._call(command, object_id)}


@pytest.mark.parametrize(
    "second_method, first_ends_ns, second_ends_ns",
    [
        # Both download: they share the server's sending line and the client's
        # receiving one, which carry a segment per pace throughout.
        ("GET", 2000 * PACE_NS - 5 * MS, 2000 * PACE_NS),
        # An upload crosses the other direction of each interface: both go
        # at the whole line's pace.
        ("PUT", 1000 * PACE_NS, 5 * MS + 1000 * PACE_NS),
    ],
)
def test_requests_that_overlap_share_the_lines_they_cross(
    bm, sim, clocked_server, add_host, second_method, first_ends_ns, second_ends_ns
):
    """A download of 1000 segments, and 5 ms later a second request of 1000
    segments between the same ports."""
    a, b = hosts_on_two_interfaces(clocked_server, add_host)
    b.ProtocolHttpServerAdd().Start()
    requests = []
    for method in ("GET", second_method):
        client = a.ProtocolHttpClientAdd()
        client.RemoteAddressSet("10.0.0.2")
        client.HttpMethodSet(method)
        client.RequestSizeSet(1000 * SEGMENT)
        requests.append(client)
    start = sim.ctl.clock()
    requests[0].RequestStart()
    sim.ctl.advance_clock(5 * MS)
    requests[1].RequestStart()
    ids = [entry.arguments[0] for entry in sim.ctl.journal() if entry.command == "HTTP.Client.StartRequest"]
    sim.ctl.advance_clock(100 * MS)

    ends = [control_rows(sim, "Sim.Http.Client", client_id)["endNs"] for client_id in ids]
    assert ends == [start + first_ends_ns, start + second_ends_ns]
    for client in requests:
        assert client.RequestStatusGet() == bm.HTTPRequestStatus_Finished
        session = client.HttpSessionInfoGet().ResultGet()
        assert session.RxByteCountPayloadGet() + session.TxByteCountPayloadGet() == 1000 * SEGMENT


@pytest.mark.parametrize("extra", [0, 1, 730])
def test_a_requests_last_segment_takes_the_wire_time_of_its_own_bytes(bm, sim, clocked_server, add_host, extra):
    """A download of 1000 full segments and `extra` bytes more: a shorter last
    segment goes out in the time of its own bytes and its 78 of headers, FCS,
    preamble and gap, not in a full segment's."""
    a, b = hosts_on_two_interfaces(clocked_server, add_host)
    b.ProtocolHttpServerAdd().Start()
    client = a.ProtocolHttpClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RequestSizeSet(1000 * SEGMENT + extra)
    start = sim.ctl.clock()
    client.RequestStart()
    (client_id,) = [entry.arguments[0] for entry in sim.ctl.journal() if entry.command == "HTTP.Client.StartRequest"]
    sim.ctl.advance_clock(100 * MS)

    last = (extra + 78) * 8 if extra else 0
    assert control_rows(sim, "Sim.Http.Client", client_id)["endNs"] == start + 1000 * PACE_NS + last
    assert client.HttpSessionInfoGet().ResultGet().RxByteCountPayloadGet() == 1000 * SEGMENT + extra


def test_what_a_download_by_duration_counted_stays_when_another_request_joins(bm, sim, clocked_server, add_host):
    """Alone, ten milliseconds would carry 812 segments (1,185,520 bytes); a
    request that joins after one shares the line, and the download carries
    fewer. Its answer's head, counted as it arrived, cannot have named a length
    it did not know: the body ends with the connection."""
    a, b = hosts_on_two_interfaces(clocked_server, add_host)
    b.ProtocolHttpServerAdd().Start()
    download = a.ProtocolHttpClientAdd()
    download.RemoteAddressSet("10.0.0.2")
    download.RequestDurationSet(10 * MS)
    download.CaptureEnable(True)
    download.RequestStart()
    sim.ctl.advance_clock(MS)
    session = download.HttpSessionInfoGet().ResultGet()
    head_then = session.RxByteCountHeaderGet()
    assert head_then == len("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n")

    joining = a.ProtocolHttpClientAdd()
    joining.RemoteAddressSet("10.0.0.2")
    joining.RequestSizeSet(1000 * SEGMENT)
    joining.RequestStart()
    sim.ctl.advance_clock(100 * MS)
    session.Refresh()
    assert download.RequestStatusGet() == bm.HTTPRequestStatus_Finished
    assert session.RxByteCountHeaderGet() == head_then
    assert session.RxByteCountPayloadGet() < 812 * SEGMENT
    assert "HTTP/1.1 200 OK\r\nConnection: close\r\n\r\n" in download.CaptureGet().HttpBytesGet()
