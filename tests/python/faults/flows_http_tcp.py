"""Flows of a port's HTTP and TCP tools for the fault matrix (matrix.py): an
HTTP client's run against an HTTP server of another port (server and client on
their TCP ports, the request run on the simulator's clock, the results of both
ends), and a session through the TCP tunnel (tunnel started, a local
connection relayed to a simulated port's echo service and back, the tunnel
stopped), each with the teardown that removes what the script still holds once
one of its requests failed."""

import socket
import time

import wireclient
from matrix import Flow, default_documented

MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"
ADDRESS_B = "10.0.0.2"
HTTP_PORT = 8080
ECHO_PORT = 7
SECOND = 1000000000
PAYLOAD = bytes(range(256)) * 16
# How long the local socket waits in one piece: short, so that Ctrl-C is seen.
SOCKET_SLICE_SECONDS = 0.05


class RelayEnded(Exception):
    """The tunnel ended the local connection before the remote side finished:
    how a failed set-up, send or receive of the relay shows to the local
    application (the tunnel logs the reason)."""


class PortsFlow(Flow):
    """A flow on two ports a (10.0.0.1) and b (10.0.0.2) of one segment. The
    teardown removes what the ports list (matrix.remove_everything_listed),
    checks that nothing else the flow made stays on the ports, then destroys
    the ports."""

    def make_ports(self, ctx):
        ports = []
        for mac, address in ((MAC_A, "10.0.0.1/24"), (MAC_B, ADDRESS_B + "/24")):
            port = ctx.servers[0].PortCreate("trunk-1-2")
            ports.append(port)
            port.Layer2EthIISet().AddressSet(mac)
            port.Layer3IPv4Set().IpSet(address)
        ctx.parents_objects = ctx.sims[0].ctl.objects()
        return ports


class HttpClientRun(PortsFlow):
    """An HTTP server on b's TCP port 8080 and a client on a fetching from it
    for a second of the simulator's clock: started, connected, finished, its
    session information with HTTP and TCP results and history read, the
    server's view of the client read; both removed again."""

    name = "http-client-run"

    def run(self, ctx):
        a, b = self.make_ports(ctx)
        ctl = ctx.sims[0].ctl
        server = b.ProtocolHttpServerAdd()
        server.PortSet(HTTP_PORT)
        server.Start()
        client = a.ProtocolHttpClientAdd()
        client.RequestUriSet(f"http://{ADDRESS_B}:{HTTP_PORT}/download")
        client.RequestDurationSet(SECOND)
        client.RequestStart()
        ctl.advance_clock(SECOND // 100)
        assert client.WaitUntilConnected(SECOND)
        ctl.advance_clock(2 * SECOND)
        assert client.WaitUntilFinished(SECOND)
        assert client.RequestStatusGet() == ctx.bm.HTTPRequestStatus_Finished
        session = client.HttpSessionInfoGet()
        received = session.ResultGet().RxByteCountPayloadGet()
        assert received > 0
        list(session.ResultHistoryGet().IntervalGet())
        session.TcpSessionInfoGet().ResultGet()
        served = server.HttpSessionInfoGet(client.ServerClientIdGet())
        assert served.ResultGet().TxByteCountPayloadGet() == received
        a.ProtocolHttpClientRemove(client)
        b.ProtocolHttpServerRemove(server)


class HttpScheduledAndMultiSession(PortsFlow):
    """A client started by its page-request schedule after a wait, switched
    back to a direct start (its schedule removed); a multi-session flow
    against a multi-session server run to its connection limit, with its
    results refreshed by the root; all removed again."""

    name = "http-scheduled-multi"

    def run(self, ctx):
        a, b = self.make_ports(ctx)
        bm, ctl = ctx.bm, ctx.sims[0].ctl
        server = b.ProtocolHttpServerAdd()
        server.PortSet(HTTP_PORT)
        server.Start()
        client = a.ProtocolHttpClientAdd()
        client.RemoteAddressSet(ADDRESS_B)
        client.RemotePortSet(HTTP_PORT)
        client.RequestSizeSet(100000)
        client.RequestInitialTimeToWaitSet(SECOND)
        client.RequestStartTypeSet(bm.HTTPClient.RequestStartType_Scheduled)
        client.ScheduleStart()
        ctl.advance_clock(2 * SECOND)
        assert client.WaitUntilFinished(SECOND)
        client.RequestStartTypeSet(bm.HTTPClient.RequestStartType_Direct)
        assert list(client.ScheduleGet()) == []

        multi_server = b.ProtocolHttpMultiServerAdd()
        multi_server.Start()
        flow = a.ProtocolHttpMultiClientAdd()
        flow.RemoteAddressSet(ADDRESS_B)
        flow.RemotePortSet(80)
        flow.MaximumConcurrentRequestsSet(2)
        flow.SessionSizeSet(10000)
        flow.CumulativeConnectionLimitSet(4)
        flow.Start()
        ctl.advance_clock(SECOND)
        assert flow.FinishedGet()
        results = [flow.ResultGet(), flow.ResultHistoryGet()]
        bm.BM().ResultsRefresh(results)
        a.ProtocolHttpMultiClientRemove(flow)
        b.ProtocolHttpMultiServerRemove(multi_server)
        a.ProtocolHttpClientRemove(client)
        b.ProtocolHttpServerRemove(server)


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


def relay_round_trip(local_port, payload):
    """Sends `payload` through the tunnel listening on `local_port`, half-closes
    and reads until the tunnel ends the connection; returns what came back.

    The socket waits in short slices, so that Ctrl-C reaches the main thread;
    a relay that neither answers nor ends within the tests' patience is a hang.
    """
    deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
    with socket.create_connection(("127.0.0.1", local_port)) as connection:
        connection.settimeout(SOCKET_SLICE_SECONDS)
        try:
            connection.sendall(payload)
            connection.shutdown(socket.SHUT_WR)
        except OSError as error:
            raise RelayEnded(f"sending: {error}") from error
        received = b""
        while True:
            try:
                chunk = connection.recv(1 << 16)
            except socket.timeout:
                assert time.monotonic() < deadline, f"the tunnel hangs after {len(received)} bytes"
                continue
            except OSError as error:
                raise RelayEnded(f"after {len(received)} bytes: {error}") from error
            if not chunk:
                return received
            received += chunk


class TunnelSession(PortsFlow):
    """A tunnel on a to b's echo service: started on a free local port, one
    local connection relayed there and back (set-up, sends, receives,
    half-close, end), the tunnel stopped and removed."""

    name = "tunnel-session"

    def run(self, ctx):
        a, _ = self.make_ports(ctx)
        tunnel = a.TunnelTcpAdd()
        local_port = free_port()
        tunnel.LocalPortSet(local_port)
        tunnel.RemoteAddressSet(ADDRESS_B)
        tunnel.RemotePortSet(ECHO_PORT)
        tunnel.Start()
        echoed = relay_round_trip(local_port, PAYLOAD)
        if echoed != PAYLOAD:
            raise RelayEnded(f"{len(echoed)} of {len(PAYLOAD)} bytes came back")
        tunnel.Stop()
        a.TunnelTcpRemove(tunnel)

    def documented(self, bm, kind):
        # The relay runs on the tunnel's thread: its failures end the local
        # connection rather than raise in the script.
        return default_documented(bm, kind) + (RelayEnded,)


HTTP_TCP_FLOWS = [
    HttpClientRun(),
    HttpScheduledAndMultiSession(),
    TunnelSession(),
]
