"""HTTP and TCP session information through the Python module after a
download on the simulator's manual clock: what each end's session reports, the
TCP counters as snapshot and history lists, the captured HTTP data with every
byte kept; requests stopped at either end at every stage, each head and
segment counted where it left and, if it arrived in time, where it arrived; a
finished request's figures once its client is set up anew; and a session
whose request type no request has."""

import os
import stat

import pytest
from wireclient import Int32, Int64

MS = 10**6
SEGMENT = 1460
PACE_NS = (SEGMENT + 54 + 24) * 8
SEGMENTS = 50
ANSWER_HEAD = "HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (SEGMENTS * SEGMENT)


@pytest.fixture
def download(bm, sim, clocked_server, add_host):
    """A finished download of SEGMENTS full segments over a 1 ms link, with capture on."""
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpServerAdd()
    server.PortSet(8080)
    server.Start()
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(0), Int32(0))
    client = a.ProtocolHttpClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(8080)
    client.RequestSizeSet(SEGMENTS * SEGMENT)
    client.CaptureEnable(True)
    client.RequestStart()
    sim.ctl.advance_clock(6 * MS + SEGMENTS * PACE_NS + 3 * MS)
    assert client.RequestStatusGet() == bm.HTTPRequestStatus_Finished
    return client, server


def test_session_information_of_both_ends_after_a_download(bm, download):
    client, server = download
    at_client = client.HttpSessionInfoGet()
    at_server = server.HttpSessionInfoGet(client.ServerClientIdGet())
    assert client.HttpSessionInfoGet() is not None
    assert (at_client.RoleGet(), at_server.RoleGet()) == (bm.HTTPSessionInfo.Role_Client,
                                                          bm.HTTPSessionInfo.Role_Server)
    assert (at_client.ServerClientIdGet(), at_server.ServerClientIdGet()) == ("", client.ServerClientIdGet())
    for session in (at_client, at_server):
        assert session.RequestTypeGet() == bm.HTTPRequestType_Size
        assert (session.RequestSizeGet(), session.RequestDurationGet()) == (SEGMENTS * SEGMENT, 0)
        assert session.RequestMethodGet() == bm.HTTPRequestMethod_Get
        assert session.RequestStatusGet() == bm.HTTPRequestStatus_Finished
        assert session.ErrorMessageGet() == ""
    assert "Request.Size" in at_client.DescriptionGet() and "Role" in at_server.DescriptionGet()

    # The HTTP counters: the content reached the client, left the server.
    http_received, http_sent = at_client.ResultGet(), at_server.ResultGet()
    assert http_received.RxByteCountPayloadGet() == http_sent.TxByteCountPayloadGet() == SEGMENTS * SEGMENT
    assert http_received.AverageDataSpeedGet().ByteRateGet() == http_received.RxByteCountRateGet().ByteRateGet()
    http_samples = at_client.ResultHistoryGet().IntervalGet()
    assert type(http_samples).__name__ == "HTTPResultDataList"
    assert sum(sample.RxByteCountPayloadGet() for sample in http_samples) == SEGMENTS * SEGMENT

    client_tcp = at_client.TcpSessionInfoGet()
    server_tcp = at_server.TcpSessionInfoGet()
    assert client_tcp.ConnectionStateGet() == bm.TCPConnectionState_TIME_WAIT
    assert server_tcp.ConnectionStateGet() == bm.TCPConnectionState_CLOSED
    assert client_tcp.MaximumSegmentSizeGet() == SEGMENT
    assert client_tcp.CongestionAvoidanceAlgorithmGet() == bm.TCPCongestionAvoidanceAlgorithm_None
    description = client_tcp.DescriptionGet()
    assert "TIME_WAIT" in description and "none" in description

    # TCP carried the answer's head besides the content.
    received, sent = client_tcp.ResultGet(), server_tcp.ResultGet()
    assert received.RxByteCountPayloadGet() == sent.TxByteCountPayloadGet() == SEGMENTS * SEGMENT + len(ANSWER_HEAD)
    assert received.ConnectionStateGet() == bm.TCPConnectionState_TIME_WAIT
    history = client_tcp.ResultHistoryGet()
    samples = history.IntervalGet()
    assert type(samples).__name__ == "TCPResultDataList" and len(samples) == history.IntervalLengthGet()
    assert sum(sample.RxByteCountPayloadGet() for sample in samples) == SEGMENTS * SEGMENT + len(ANSWER_HEAD)
    assert history.CumulativeLatestGet().RxSegmentCountTotalGet() == received.RxSegmentCountTotalGet()

    # Destroyed through its owner: a handle to it then refuses.
    at_server.Destroy()
    with pytest.raises(ReferenceError):
        at_server.RoleGet()
    with pytest.raises(ReferenceError):
        server_tcp.ResultGet()


def test_captured_http_data_keeps_every_byte_and_saves_it_for_its_owner(bm, download, tmp_path):
    client, _ = download
    captured = client.CaptureGet()
    text = captured.HttpBytesGet()
    assert text.startswith("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\n")
    assert captured.HttpSizeGet() == len(text.encode("utf-8", "surrogateescape"))
    target = tmp_path / "capture.http"
    captured.HttpBytesSave(str(target))
    assert target.read_bytes() == text.encode("utf-8", "surrogateescape")
    assert stat.S_IMODE(os.stat(target).st_mode) == 0o600
    with pytest.raises(bm.ConfigError, match="missing"):
        captured.HttpBytesSave(str(tmp_path / "missing" / "capture.http"))
    client.CaptureClear()
    with pytest.raises(ReferenceError):
        captured.HttpSizeGet()


def test_client_and_server_hand_out_the_session_results_themselves(bm, download):
    client, server = download
    assert client.ResultGet() == client.HttpSessionInfoGet().ResultGet()
    assert client.ResultHistoryGet() == client.HttpSessionInfoGet().ResultHistoryGet()
    served = server.ResultGet(client.ServerClientIdGet())
    assert served.TxByteCountPayloadGet() == client.ResultGet().RxByteCountPayloadGet() == SEGMENTS * SEGMENT
    assert served == server.HttpSessionInfoGet(client.ServerClientIdGet()).ResultGet()
    history = server.ResultHistoryGet(client.ServerClientIdGet())
    assert history.CumulativeLatestGet().TxByteCountPayloadGet() == SEGMENTS * SEGMENT
    with pytest.raises(bm.ConfigError, match="nobody/here"):
        server.ResultGet("nobody/here")
    # The snapshots of a server's sessions gather in their own list type.
    snapshots = bm.HTTPResultSnapshotList([served, client.ResultGet()])
    bm.BM().ResultsRefresh(snapshots)
    assert served.TxByteCountPayloadGet() == SEGMENTS * SEGMENT


def test_a_role_converts_through_the_class_and_the_module(bm):
    role = bm.HTTPSessionInfo.Role_Server
    assert bm.HTTPSessionInfo.ConvertRoleToString(role) == bm.ConvertRoleToString(role) == "Server"
    assert bm.HTTPSessionInfo.ConvertRoleToString(bm.HTTPSessionInfo.Role_Client) == "Client"
    assert bm.TCPCongestionAvoidanceAlgorithm__None == bm.TCPCongestionAvoidanceAlgorithm_None == 0


def test_the_capture_holds_the_heads_and_the_body_as_the_client_saw_them(bm, download):
    client, _ = download
    text = client.CaptureGet().HttpBytesGet()
    request_head = "GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\n\r\n"
    assert text.startswith(request_head + ANSWER_HEAD)
    assert len(text) == len(request_head) + len(ANSWER_HEAD) + SEGMENTS * SEGMENT
    # As far as the client's HTTP counters count it.
    session = client.ResultGet()
    assert len(text) == session.TxByteCountTotalGet() + session.RxByteCountTotalGet()


# A request type no request has: the reply is refused naming the command, in
# the script's words, and the object the server made is destroyed again.
def test_a_session_of_no_known_request_type_is_refused_and_destroyed(bm, sim, clocked_server, add_host):
    port, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    client = port.ProtocolHttpClientAdd()
    sim.ctl.clear_journal()
    sim.ctl.add_fault("HTTP.SessionInfo.GetRequestType", "result-code", [Int32(100), Int32(3)])
    with pytest.raises(bm.TechnicalError) as raised:
        client.HttpSessionInfoGet()
    assert str(raised.value) == (
        "Technical error: Malformed reply to HTTP.SessionInfo.GetRequestType: HTTP request type 3, none of 1, 2"
    )
    assert client.HttpSessionInfoGet().RequestTypeGet() == bm.HTTPRequestType_Size
    sent = [entry.command for entry in sim.ctl.journal() if entry.command.startswith("HTTP.SessionInfo")]
    assert sent[:4] == [
        "HTTP.SessionInfo.CreateClientInfo",
        "HTTP.SessionInfo.GetRequestType",
        "HTTP.SessionInfo.Destroy",
        "HTTP.SessionInfo.CreateClientInfo",
    ]


@pytest.mark.parametrize("method", ["GET", "PUT", "HEAD"])
def test_tcp_carries_exactly_the_http_heads_and_bodies_of_both_ends(bm, sim, clocked_server, add_host, method):
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    b.ProtocolHttpServerAdd().Start()
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(0), Int32(0))
    client = a.ProtocolHttpClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.HttpMethodSet(method)
    client.RequestSizeSet(5000)
    client.RequestStart()
    sim.ctl.advance_clock(100 * MS)

    ends = ((client.HttpSessionInfoGet(), "client"),
            (b.ProtocolHttpServerGet()[0].HttpSessionInfoGet(client.ServerClientIdGet()), "server"))
    # A HEAD's answer names the length a GET's body would have.
    answer = len("HTTP/1.1 200 OK\r\nContent-Length: 5000\r\n\r\n")
    for session, role in ends:
        http, tcp = session.ResultGet(), session.TcpSessionInfoGet().ResultGet()
        assert tcp.RxByteCountPayloadGet() == http.RxByteCountTotalGet(), role
        assert tcp.TxByteCountPayloadGet() == http.TxByteCountTotalGet(), role
        answer_counted = http.RxByteCountHeaderGet() if role == "client" else http.TxByteCountHeaderGet()
        assert answer_counted == answer, role


STOPPED_SEGMENTS = 100
STOPPED_REQUEST_HEAD = len("GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n")
STOPPED_ANSWER_HEAD = len("HTTP/1.1 200 OK\r\nContent-Length: %d\r\n\r\n" % (STOPPED_SEGMENTS * SEGMENT))
HTTP_COUNTS = ("RxByteCountHeaderGet", "RxByteCountPayloadGet", "TxByteCountHeaderGet", "TxByteCountPayloadGet")
TCP_COUNTS = ("RxSegmentCountTotalGet", "RxSegmentCountOutOfOrderGet", "TxSegmentCountTotalGet",
              "RxByteCountHeaderGet", "RxByteCountPayloadGet", "TxByteCountHeaderGet", "TxByteCountPayloadGet",
              "RetransmissionCountTotalGet", "NumberOfSynSentGet", "NumberOfSynReceivedGet", "NumberOfFinSentGet",
              "NumberOfFinReceivedGet")


# A request of 100 full segments over a 1 ms link (L), stopped by the client
# or by the server stopping under it, at a moment after the start: ARP and the
# handshake end at 4 ms, when the request's head leaves; it reaches the server
# at 5 ms. A GET's segment k leaves the server at 5 ms + k * PACE_NS (its first
# with the answer's head) and arrives L later; a PUT's leaves the client at
# 4 ms + k * PACE_NS, arrives L later, and the server answers as the last one
# arrived (6.2304 ms). A stopped client closes at once, the server as the
# client's FIN reaches it, L later; a stopped server at once, the client as the
# reset reaches it. Whatever left an end counts there; what reached an end
# after it closed does not count there. 40 segments take 0.49 ms, 100 1.23 ms.
# Each row: heads the server received, the answer's heads sent and received,
# body segments sent and received.
@pytest.mark.parametrize(
    "method, stopping, stop_ms, requests_received, answers_sent, answers_received, sent, received",
    [
        pytest.param("GET", "client", 3.0, 0, 0, 0, 0, 0, id="before the request leaves"),
        # The server answers before the FIN is there and sends until it is.
        pytest.param("GET", "client", 4.5, 1, 1, 0, 40, 0, id="while the request's head travels"),
        pytest.param("GET", "client", 5.5, 1, 1, 0, 100, 0, id="while the answer's head travels"),
        pytest.param("GET", "client", 6.5, 1, 1, 1, 100, 40, id="mid-body"),
        pytest.param("GET", "client", 10.0, 1, 1, 1, 100, 100, id="after the end"),
        pytest.param("GET", "server", 4.5, 0, 0, 0, 0, 0, id="server, while the request's head travels"),
        # The reset follows the segments the server sent: they all arrive.
        pytest.param("GET", "server", 5.5, 1, 1, 1, 40, 40, id="server, mid-body"),
        # The FIN follows the segments the client sent: they all arrive.
        pytest.param("PUT", "client", 4.5, 1, 0, 0, 40, 40, id="upload, mid-body"),
        pytest.param("PUT", "client", 6.5, 1, 1, 0, 100, 100, id="upload, while the answer's head travels"),
        # The client sends until the reset reaches it.
        pytest.param("PUT", "server", 5.5, 1, 0, 0, 100, 40, id="upload, server mid-body"),
    ],
)
def test_a_stopped_request_counts_what_left_an_end_there_and_what_arrived_in_time_where_it_arrived(
    bm, sim, clocked_server, add_host, method, stopping, stop_ms, requests_received, answers_sent,
    answers_received, sent, received
):
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpServerAdd()
    client = a.ProtocolHttpClientAdd()
    for end in (client, server):
        end.HistorySamplingIntervalDurationSet(5 * MS)
        end.TcpHistorySamplingIntervalDurationSet(5 * MS)
    server.Start()
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(0), Int32(0))
    client.RemoteAddressSet("10.0.0.2")
    client.HttpMethodSet(method)
    client.RequestSizeSet(STOPPED_SEGMENTS * SEGMENT)
    start = sim.ctl.clock()
    client.RequestStart()
    stop_at = start + int(stop_ms * MS)
    connected = stop_at >= start + 4 * MS

    def sessions():
        if not connected:
            return [client.HttpSessionInfoGet()]
        return [client.HttpSessionInfoGet(), server.HttpSessionInfoGet(client.ServerClientIdGet())]

    def read():
        """Every count of each end's HTTP and TCP session, read anew."""
        counts = []
        for session in sessions():
            http, tcp = session.ResultGet(), session.TcpSessionInfoGet().ResultGet()
            http.Refresh()
            tcp.Refresh()
            counts.append([getattr(http, count)() for count in HTTP_COUNTS] +
                          [getattr(tcp, count)() for count in TCP_COUNTS])
        return counts

    sim.ctl.advance_clock(stop_at - sim.ctl.clock())
    reads = [read()]
    (client.RequestStop if stopping == "client" else server.Stop)()
    for later in (0, MS // 2, MS, 2 * MS, 100 * MS):
        sim.ctl.advance_clock(stop_at + later - sim.ctl.clock())
        reads.append(read())
    # A count never goes back.
    for before, after in zip(reads, reads[1:]):
        for end_before, end_after in zip(before, after):
            assert all(b <= a for b, a in zip(end_before, end_after)), (end_before, end_after)

    upload = method == "PUT"
    body_sent, body_received = sent * SEGMENT, received * SEGMENT
    at_client = client.HttpSessionInfoGet().ResultGet()
    assert (at_client.TxByteCountHeaderGet(), at_client.TxByteCountPayloadGet(), at_client.RxByteCountHeaderGet(),
            at_client.RxByteCountPayloadGet()) == (
        STOPPED_REQUEST_HEAD if connected else 0, body_sent if upload else 0,
        answers_received * STOPPED_ANSWER_HEAD, 0 if upload else body_received)
    if not connected:
        assert list(server.ClientIdentifiersGet()) == []
        assert client.HttpSessionInfoGet().TcpSessionInfoGet().ResultGet().NumberOfSynReceivedGet() == 0
    else:
        at_server = server.HttpSessionInfoGet(client.ServerClientIdGet()).ResultGet()
        assert (at_server.RxByteCountHeaderGet(), at_server.RxByteCountPayloadGet(), at_server.TxByteCountHeaderGet(),
                at_server.TxByteCountPayloadGet()) == (
            requests_received * STOPPED_REQUEST_HEAD, body_received if upload else 0,
            answers_sent * STOPPED_ANSWER_HEAD, 0 if upload else body_sent)

    # TCP carried the same payload; the histories add up to the snapshots.
    for session in sessions():
        http, tcp = session.ResultGet(), session.TcpSessionInfoGet().ResultGet()
        assert (tcp.RxByteCountPayloadGet(), tcp.TxByteCountPayloadGet()) == (
            http.RxByteCountTotalGet(), http.TxByteCountTotalGet())
        for history, snapshot, counts in ((session.ResultHistoryGet(), http, HTTP_COUNTS),
                                          (session.TcpSessionInfoGet().ResultHistoryGet(), tcp, TCP_COUNTS)):
            samples = history.IntervalGet()
            for count in counts:
                assert sum(getattr(sample, count)() for sample in samples) == getattr(snapshot, count)(), count


def test_a_finished_requests_figures_stay_when_the_client_is_set_up_anew(bm, download):
    """The request's head is the one that travelled: a new address, port, page
    or method for the next request changes none of the finished one's figures
    at either end, nor its capture."""
    client, server = download
    sessions = (client.HttpSessionInfoGet(), server.HttpSessionInfoGet(client.ServerClientIdGet()))

    def figures():
        counts = []
        for session in sessions:
            http, tcp = session.ResultGet(), session.TcpSessionInfoGet().ResultGet()
            http.Refresh()
            tcp.Refresh()
            counts.append((http.TxByteCountHeaderGet(), http.RxByteCountHeaderGet(), tcp.TxByteCountPayloadGet(),
                           tcp.RxByteCountPayloadGet()))
        return counts, client.CaptureGet().HttpBytesGet()

    before = figures()
    assert before[0][0][0] == len("GET / HTTP/1.1\r\nHost: 10.0.0.2:8080\r\n\r\n")
    client.RequestUriSet("http://10.0.0.123:65000/a/much/longer/page")
    client.HttpMethodSet("POST")
    assert figures() == before
