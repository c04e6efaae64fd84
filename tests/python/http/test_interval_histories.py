"""The interval histories of HTTP and TCP sessions and of multi-session flows
on the simulator's manual clock: whatever a request or flow did, its first
moment included (on a link without latency its SYN and its request leave the
instant it starts), the interval samples add up to the latest cumulative one
and to the snapshot, counter by counter."""

import pytest

MS = 10**6

HTTP_COUNTS = ("RxByteCountHeaderGet", "RxByteCountPayloadGet", "TxByteCountHeaderGet", "TxByteCountPayloadGet")
TCP_COUNTS = ("RxSegmentCountTotalGet", "RxSegmentCountOutOfOrderGet", "TxSegmentCountTotalGet",
              "RxByteCountHeaderGet", "RxByteCountPayloadGet", "TxByteCountHeaderGet", "TxByteCountPayloadGet",
              "RetransmissionCountTotalGet", "NumberOfSynSentGet", "NumberOfSynReceivedGet", "NumberOfFinSentGet",
              "NumberOfFinReceivedGet")
FLOW_COUNTS = ("RxByteCountGet", "TxByteCountGet", "TcpRxByteCountGet", "TcpTxByteCountGet",
               "TcpRxSegmentCountGet", "TcpTxSegmentCountGet", "RetransmissionsGet", "ConnectionsAttemptedGet",
               "ConnectionsEstablishedGet", "ConnectionsAbortedGet", "ConnectionsRefusedGet", "SessionsFinishedGet",
               "SessionsAbortedGet", "SessionsResetByPeerGet")


def http_session(request, role):
    client, server = request
    return client.HttpSessionInfoGet() if role == "client" else server.HttpSessionInfoGet(client.ServerClientIdGet())


# Each row: what to start, and how to reach the history, the snapshot and the
# counters of one end.
ROWS = {
    "HTTP session of the client": ("request", lambda r: http_session(r, "client"), HTTP_COUNTS),
    "HTTP session of the server": ("request", lambda r: http_session(r, "server"), HTTP_COUNTS),
    "TCP session of the client": ("request", lambda r: http_session(r, "client").TcpSessionInfoGet(), TCP_COUNTS),
    "TCP session of the server": ("request", lambda r: http_session(r, "server").TcpSessionInfoGet(), TCP_COUNTS),
    "multi-session client": ("flow", lambda f: f[0], FLOW_COUNTS),
    "multi-session server": ("flow", lambda f: f[1], FLOW_COUNTS),
}


@pytest.mark.parametrize("row", ROWS)
def test_interval_samples_add_up_to_the_cumulative_counters_from_the_first_instant(
    bm, sim, clocked_server, add_host, row
):
    kind, end_of, counts = ROWS[row]
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    if kind == "request":
        server = b.ProtocolHttpServerAdd()
        server.Start()
        client = a.ProtocolHttpClientAdd()
        client.RemoteAddressSet("10.0.0.2")
        client.RequestSizeSet(100 * 1460)
        client.RequestStart()
        started = (client, server)
    else:
        server = b.ProtocolHttpMultiServerAdd()
        server.SamplingIntervalDurationSet(MS)
        server.Start()
        client = a.ProtocolHttpMultiClientAdd()
        client.RemoteAddressSet("10.0.0.2")
        client.RemotePortSet(80)
        client.SessionSizeSet(20 * 1460)
        client.MaximumConcurrentRequestsSet(4)
        client.CumulativeConnectionLimitSet(10)
        client.SamplingIntervalDurationSet(MS)
        client.Start()
        started = (client, server)
    end = end_of(started)
    history = end.ResultHistoryGet()
    if kind == "request":
        history.SamplingIntervalDurationSet(MS)
    for step in (MS // 3, MS, 2 * MS, 5 * MS):
        sim.ctl.advance_clock(step)
        history.Refresh()
    snapshot = end.ResultGet()
    snapshot.Refresh()
    latest = history.CumulativeLatestGet()
    samples = history.IntervalGet()
    for count in counts:
        total = getattr(snapshot, count)()
        assert getattr(latest, count)() == total, count
        assert sum(getattr(sample, count)() for sample in samples) == total, count
    assert any(getattr(snapshot, count)() for count in counts)
