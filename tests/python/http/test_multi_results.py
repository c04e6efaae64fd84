"""The results of a multi-session HTTP flow through the Python module on the
simulator's manual clock: the client's and the server's snapshots agree on the
bytes of a flow of known size, the histories' interval samples add up to the
latest cumulative one, the debug counters are reachable by name, and the
fallback getters take their fallback."""

import pytest
from wireclient import Int32, Int64

MS = 10**6
SESSION_SIZE = 10 * 1460
SESSIONS = 6
# A full segment (1460 bytes and 78 of headers, FCS, preamble and gap) and an
# acknowledgement (a least frame of 60 bytes and 24) at 1 Gbit/s.
WIRE_ROUND_TRIP_NS = (1460 + 54 + 24) * 8 + (60 + 24) * 8


@pytest.fixture
def flow(bm, sim, clocked_server, add_host):
    """A flow of SESSIONS sessions of SESSION_SIZE bytes over a 1 ms link, sampled every 5 ms."""
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(0), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpMultiServerAdd()
    server.SamplingIntervalDurationSet(5 * MS)
    server.Start()
    client = a.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.SessionSizeSet(SESSION_SIZE)
    client.SizeSet(SESSIONS * SESSION_SIZE)
    client.SamplingIntervalDurationSet(5 * MS)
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
    assert at_client.RxByteCountGet() == at_server.TxByteCountGet() == SESSIONS * SESSION_SIZE
    assert at_client.RxTimestampFirstGet(-1) > 0 and at_server.TxTimestampFirstGet(-1) > 0
    assert at_client.RoundTripTimeAverageGet(-1) == 2 * MS + WIRE_ROUND_TRIP_NS
    assert at_client.DebugCountersGetByName("RxBytes") == SESSIONS * SESSION_SIZE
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
        assert sum(getattr(sample, side)() for sample in samples) == SESSIONS * SESSION_SIZE
        assert getattr(history.CumulativeLatestGet(), side)() == SESSIONS * SESSION_SIZE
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


# "GET / HTTP/1.1\r\nHost: 10.0.0.2:80\r\n\r\n", the head of each session's request
REQUEST_HEAD = 37


@pytest.mark.parametrize("method", ["GET", "PUT"])
def test_each_session_counts_its_request_head_where_it_left_and_where_it_arrived(
    bm, sim, clocked_server, add_host, method
):
    """Two slots over a 1 ms link, one begun per round trip once the address
    is resolved (2 ms): the first head leaves at 4 ms and arrives at 5 ms, the
    second leaves at 6 ms; six sessions in all."""
    sim.ctl._call("Sim.Link.Set", Int64(MS), Int64(0), Int32(0), Int32(0))
    a, _ = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    b, _ = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    server = b.ProtocolHttpMultiServerAdd()
    server.Start()
    client = a.ProtocolHttpMultiClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.HttpMethodSet(method)
    client.SessionSizeSet(SESSION_SIZE)
    client.MaximumConcurrentRequestsSet(2)
    client.CumulativeConnectionLimitSet(6)
    start = sim.ctl.clock()
    client.Start()
    history = client.ResultHistoryGet()

    sim.ctl.advance_clock(4 * MS + MS // 2)
    sent, received = client.ResultGet(), server.ResultGet()
    assert (sent.TxByteCountGet(), sent.TcpTxSegmentCountGet(), sent.TcpTxByteCountGet()) == (
        REQUEST_HEAD, 1, REQUEST_HEAD + 20)
    assert sent.TxTimestampFirstGet(-1) == sent.TxTimestampLastGet(-1) == start + 4 * MS
    assert received.RxByteCountGet() == 0 and received.RxTimestampFirstGet(-1) == -1
    sim.ctl.advance_clock(MS // 2)
    received.Refresh()
    assert (received.RxByteCountGet(), received.TcpRxSegmentCountGet()) == (REQUEST_HEAD, 1)
    assert received.RxTimestampFirstGet(-1) == start + 5 * MS

    sim.ctl.advance_clock(1000 * MS)
    sent.Refresh()
    received.Refresh()
    history.Refresh()
    uploaded = 6 * SESSION_SIZE if method == "PUT" else 0
    assert sent.FinishedGet() and sent.ConnectionsAttemptedGet() == 6
    assert sent.TxByteCountGet() == received.RxByteCountGet() == 6 * REQUEST_HEAD + uploaded
    if method == "GET":
        assert sent.TcpTxByteCountGet() == received.TcpRxByteCountGet() == 6 * (REQUEST_HEAD + 20)
    assert sum(sample.TxByteCountGet() for sample in history.IntervalGet()) == sent.TxByteCountGet()
