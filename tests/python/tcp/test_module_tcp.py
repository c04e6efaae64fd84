"""The TCP tools of a port through the Python module: the port-mapping tunnel
relaying local connections to a real local echo server behind a simulated
address (the simulator's "tcp-endpoint" mapping) and to a simulated port's own
echo service, its session limit, remotes that refuse or reset, a server that
goes away, stopping it while connections are busy, removing its port while it
runs, what it warns about; and the telnet client against a simulated port's
telnet and echo services, long texts sent while another thread receives, and
how a loopback endpoint sees a session closed or gone with bytes still on their
way. What either relays reaches the simulator's journal as its length only.
And the connection-state enumeration's texts, exact both ways."""

import fcntl
import logging
import os
import queue
import re
import socket
import socketserver
import struct
import termios
import threading
import time
import warnings

import pytest

import ctrlc
import wireclient
from wireclient import Int64, List

MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"
# Outside the ports' subnet: only the simulator's mapping makes it reachable.
MAPPED_ADDRESS = "198.51.100.7"
MAPPED_PORT = 7
# Mapped to a loopback port where nothing listens.
DEAD_ADDRESS = "198.51.100.9"
# Mapped to a local server that sends RESET_AFTER and resets the connection.
RESETTING_ADDRESS = "198.51.100.8"
RESET_AFTER = os.urandom(256 * 1024)
# Mapped to a local server that reads until its connection ends and tells how
# it ended (recording_server).
RECORDING_ADDRESS = "198.51.100.10"
# Mapped to a local server that ends its stream at once and reads only once the
# test lets it, then tells how the connection ended (ends_first_server).
ENDS_FIRST_ADDRESS = "198.51.100.11"
# Mapped to a local server that reads only once the test lets it, then tells
# how the connection ended (late_reader_server).
LATE_READER_ADDRESS = "198.51.100.12"


class _Echo(socketserver.BaseRequestHandler):
    def handle(self):
        try:
            while True:
                data = self.request.recv(1 << 16)
                if not data:
                    break
                self.request.sendall(data)
            self.request.shutdown(socket.SHUT_WR)
        except ConnectionResetError:
            pass


class _Records(socketserver.BaseRequestHandler):
    """Puts what the connection brought and how it ended ("eof" or "reset")
    into the server's `endings`, then closes it."""

    def handle(self):
        self.server.endings.put(read_until_ended(self.request))


class _EchoServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class _RecordsOnceLet(_Records):
    """Reads nothing until the server's `reading` is set, then records as
    _Records."""

    def handle(self):
        self.server.reading.wait(wireclient.PATIENCE_SECONDS)
        super().handle()


class _EndsFirstThenRecords(_RecordsOnceLet):
    """Ends its sending direction at once, then records as _RecordsOnceLet."""

    def handle(self):
        self.request.shutdown(socket.SHUT_WR)
        super().handle()


class _SmallWindowServer(_EchoServer):
    """Its connections take little before they are read (the receive buffer
    is inherited from the listener), so that a sender's bytes wait on its side."""

    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
        super().server_bind()


class _SendsThenResets(socketserver.BaseRequestHandler):
    def handle(self):
        self.request.recv(1)
        self.request.sendall(RESET_AFTER)
        # Everything sent has reached the simulator before the reset, which
        # would drop what is still queued here.
        while struct.unpack("i", fcntl.ioctl(self.request, termios.TIOCOUTQ, b"\0" * 4))[0] > 0:
            time.sleep(0.001)
        self.request.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        # Closed here, before the server would shut the sending side down.
        self.request.close()


@pytest.fixture
def resetting_server():
    server = _EchoServer(("127.0.0.1", 0), _SendsThenResets)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server.server_address[1]
    server.shutdown()
    server.server_close()


@pytest.fixture
def recording_server():
    server = _EchoServer(("127.0.0.1", 0), _Records)
    server.endings = queue.Queue()
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server
    server.shutdown()
    server.server_close()


def held_back_server(handler):
    server = _SmallWindowServer(("127.0.0.1", 0), handler)
    server.endings = queue.Queue()
    server.reading = threading.Event()
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server
    server.reading.set()
    server.shutdown()
    server.server_close()


@pytest.fixture
def ends_first_server():
    yield from held_back_server(_EndsFirstThenRecords)


@pytest.fixture
def late_reader_server():
    yield from held_back_server(_RecordsOnceLet)


@pytest.fixture
def echo_server():
    server = _EchoServer(("127.0.0.1", 0), _Echo)
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    yield server.server_address[1]
    server.shutdown()
    server.server_close()


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@pytest.fixture
def network(bm, start_sim, echo_server, resetting_server, recording_server, ends_first_server, late_reader_server,
            tmp_path, add_host):
    """A simulator mapping MAPPED_ADDRESS:7 to the local echo server (and
    DEAD_ADDRESS:7 to a closed loopback port, RESETTING_ADDRESS:7 to one that
    resets, RECORDING_ADDRESS:7 to the recording server, ENDS_FIRST_ADDRESS:7
    to the one that ends first, LATE_READER_ADDRESS:7 to the one that reads
    late), its control
    connection, and a connection to it with ports a (10.0.0.1) and b
    (10.0.0.2)."""
    config = tmp_path / "sim.conf"
    config.write_text(f"tcp-endpoint {MAPPED_ADDRESS} {MAPPED_PORT} 127.0.0.1 {echo_server}\n"
                      f"tcp-endpoint {DEAD_ADDRESS} {MAPPED_PORT} 127.0.0.1 {free_port()}\n"
                      f"tcp-endpoint {RESETTING_ADDRESS} {MAPPED_PORT} 127.0.0.1 {resetting_server}\n"
                      f"tcp-endpoint {RECORDING_ADDRESS} {MAPPED_PORT} 127.0.0.1 "
                      f"{recording_server.server_address[1]}\n"
                      f"tcp-endpoint {ENDS_FIRST_ADDRESS} {MAPPED_PORT} 127.0.0.1 "
                      f"{ends_first_server.server_address[1]}\n"
                      f"tcp-endpoint {LATE_READER_ADDRESS} {MAPPED_PORT} 127.0.0.1 "
                      f"{late_reader_server.server_address[1]}\n")
    sim = start_sim("--port", "0", "--test-control", "--config", str(config))
    sim.ctl = sim.control(sim.connect())
    connection = bm.BM().ServerAdd(sim.host, sim.port)
    ports = [add_host(connection, mac, address)[0] for mac, address in ((MAC_A, "10.0.0.1/24"), (MAC_B, "10.0.0.2/24"))]
    connection.sim = sim
    connection.ports = ports
    yield connection
    bm.BM().ServerRemove(connection)


def started_tunnel(port, address=MAPPED_ADDRESS, remote_port=MAPPED_PORT, limit=None):
    tunnel = port.TunnelTcpAdd()
    local_port = free_port()
    tunnel.LocalPortSet(local_port)
    tunnel.RemoteAddressSet(address)
    tunnel.RemotePortSet(remote_port)
    if limit is not None:
        tunnel.SessionLimitSet(limit)
    tunnel.Start()
    tunnel.local_port = local_port
    return tunnel


def connect(tunnel):
    return socket.create_connection(("127.0.0.1", tunnel.local_port))


def read_to_end(connection):
    return read_until_ended(connection)[0]


def read_until_ended(connection):
    """What the connection brings until it ends, and how it ended: "eof" or "reset"."""
    chunks = []
    while True:
        try:
            chunk = connection.recv(1 << 16)
        except ConnectionResetError:
            return b"".join(chunks), "reset"
        if not chunk:
            return b"".join(chunks), "eof"
        chunks.append(chunk)


def wait_for(condition, what):
    deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
    while not condition():
        assert time.monotonic() < deadline, what
        time.sleep(0.01)


def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        assert chunk, "the tunnel ended the connection early"
        data += chunk
    return data


def commands(sim, name):
    return [entry for entry in sim.ctl.journal() if entry.command == name]


@pytest.mark.parametrize("size", [1, 1 << 20])
@pytest.mark.parametrize("remote", [(MAPPED_ADDRESS, MAPPED_PORT), ("10.0.0.2", 7)],
                         ids=["local-echo-server", "simulated-echo-service"])
def test_a_local_client_exchanges_bytes_through_the_tunnel_and_half_closes(network, size, remote):
    tunnel = started_tunnel(network.ports[0], *remote)
    payload = os.urandom(size - 1) + b"\x00"
    with connect(tunnel) as client:
        sender = threading.Thread(target=lambda: (client.sendall(payload), client.shutdown(socket.SHUT_WR)))
        sender.start()
        echoed = read_to_end(client)
        sender.join()
    assert echoed == payload
    # Both ends finished: the server socket was shut, then destroyed.
    network.ports[0].MDLGet()
    assert len(commands(network.sim, "TCP.Socket.Shutdown")) == 1
    assert len(commands(network.sim, "TCP.Socket.Destroy")) == 1


def test_a_connection_whose_ends_are_both_done_ends_only_once_the_server_socket_is_gone(network):
    ctl = network.sim.ctl
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 7)
    # The destroy runs at once; its answer waits until the test lets it go.
    ctl.add_fault("TCP.Socket.Destroy", "hold", [wireclient.Int32(0), wireclient.Int64(0)])
    with connect(tunnel) as client:
        client.sendall(b"x")
        assert read_exactly(client, 1) == b"x"
        client.shutdown(socket.SHUT_WR)
        wait_for(lambda: ctl.held_count() == 1, "the server socket was not destroyed")
        # Both ends are done and the socket is gone, but the tunnel has not
        # heard so yet: the connection stays open.
        client.setblocking(False)
        with pytest.raises(BlockingIOError):
            client.recv(1)
        client.setblocking(True)
        assert ctl.release_held() == 1
        assert read_until_ended(client) == (b"", "eof")
        assert socket_ids(network.sim) == []


def test_the_tunnel_relays_no_more_connections_at_once_than_its_limit(network):
    tunnel = started_tunnel(network.ports[0], limit=1)
    first = connect(tunnel)
    first.sendall(b"a")
    assert read_exactly(first, 1) == b"a"
    second = connect(tunnel)
    second.sendall(b"b")
    # A round trip of the first proves the tunnel's loop went on meanwhile.
    first.sendall(b"c")
    assert read_exactly(first, 1) == b"c"
    assert len(commands(network.sim, "TCP.Socket.Create")) == 1
    first.shutdown(socket.SHUT_WR)
    assert read_to_end(first) == b""
    first.close()
    # The second waited, unaccepted, and is served now that the first ended.
    assert read_exactly(second, 1) == b"b"
    second.close()
    assert len(commands(network.sim, "TCP.Socket.Create")) == 2


@pytest.mark.parametrize("remote", [("10.0.0.2", 9), (DEAD_ADDRESS, MAPPED_PORT), ("10.0.0.99", 7)],
                         ids=["simulated-port-refuses", "loopback-endpoint-refuses", "nobody-holds-it"])
def test_a_remote_that_refuses_closes_the_local_connection_and_the_tunnel_goes_on(network, remote):
    tunnel = started_tunnel(network.ports[0], *remote)
    for _ in range(2):
        with connect(tunnel) as client:
            assert read_to_end(client) == b""
    assert "Status: Started" in tunnel.DescriptionGet()


def test_a_refused_shutdown_ends_the_local_connection_instead_of_leaving_it_waiting(network):
    # Without the shutdown the echo service never finishes its side.
    network.sim.ctl.add_fault("TCP.Socket.Shutdown", "exception",
                              [wireclient.String("TechnicalError"), wireclient.String("refused")])
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 7)
    with connect(tunnel) as client:
        client.settimeout(wireclient.PATIENCE_SECONDS)
        client.sendall(b"x")
        assert read_exactly(client, 1) == b"x"
        client.shutdown(socket.SHUT_WR)
        assert read_to_end(client) == b""
    network.ports[0].MDLGet()
    assert len(commands(network.sim, "TCP.Socket.Destroy")) == 1
    assert "Status: Started" in tunnel.DescriptionGet()


def test_stopping_while_a_socket_is_being_created_leaves_no_socket_behind(network):
    ctl = network.sim.ctl
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 7)
    before = ctl.objects()
    ctl.add_fault("TCP.Socket.Create", "hold", [wireclient.Int32(0), wireclient.Int64(0)])
    with connect(tunnel):
        deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
        while ctl.held_count() == 0:
            assert time.monotonic() < deadline, "the tunnel asked for no socket"
            time.sleep(0.01)
        tunnel.Stop()
    ctl.clear_faults()
    assert ctl.release_held() == 1
    network.ports[0].MDLGet()
    assert ctl.objects() == before


def test_stop_while_connections_are_busy_ends_them_all(network):
    tunnel = started_tunnel(network.ports[0])
    clients = [connect(tunnel) for _ in range(3)]
    for client in clients:
        client.sendall(b"x")
        assert read_exactly(client, 1) == b"x"
    # One that sent a lot and reads nothing, one waiting for the remote.
    clients[0].sendall(os.urandom(1 << 20))
    tunnel.Stop()
    assert "Status: Stopped" in tunnel.DescriptionGet()
    for client in clients:
        read_to_end(client)
        client.close()
    network.ports[0].MDLGet()
    assert len(commands(network.sim, "TCP.Socket.Destroy")) == 3
    with pytest.raises(ConnectionRefusedError):
        connect(tunnel)
    # Settings may change while stopped, and it starts again.
    tunnel.LocalPortSet(free_port())
    tunnel.local_port = int(tunnel.DescriptionGet().split("LocalPort: ")[1].split()[0])
    tunnel.Start()
    with connect(tunnel) as client:
        client.sendall(b"again")
        assert read_exactly(client, 5) == b"again"


def test_removing_the_port_stops_its_tunnel(bm, network):
    port = network.ports[0]
    tunnel = started_tunnel(port)
    client = connect(tunnel)
    client.sendall(b"x")
    assert read_exactly(client, 1) == b"x"
    network.PortDestroy(port)
    assert read_to_end(client) == b""
    client.close()
    with pytest.raises(ConnectionRefusedError):
        connect(tunnel)
    with pytest.raises(ReferenceError):
        tunnel.Stop()


def test_tunnel_settings_and_their_refusals(bm, network):
    tunnel = network.ports[0].TunnelTcpAdd()
    assert tunnel.PortGet() == network.ports[0]
    description = tunnel.DescriptionGet()
    for line in ("LocalAddress: 127.0.0.1", "LocalPort: (empty)", "RemoteAddress: (empty)", "RemotePort: (empty)",
                 "SessionLimit: 64", "Status: Stopped"):
        assert line in description
    for missing, setter in (("LocalPort", lambda: tunnel.LocalPortSet(free_port())),
                            ("RemotePort", lambda: tunnel.RemotePortSet(7)),
                            ("RemoteAddress", lambda: tunnel.RemoteAddressSet(MAPPED_ADDRESS))):
        with pytest.raises(bm.ConfigError, match=missing):
            tunnel.Start()
        setter()
    for bad in (0, 65536, -1):
        with pytest.raises(bm.ConfigError, match=str(bad)):
            tunnel.LocalPortSet(bad)
    with pytest.raises(bm.ConfigError):
        tunnel.SessionLimitSet(0)
    with pytest.raises(bm.ConfigError):
        tunnel.LocalAddressSet("localhost")
    tunnel.Start()
    with pytest.raises(bm.InProgressError, match="AlreadyStarted"):
        tunnel.Start()
    with pytest.raises(bm.InProgressError, match="AlreadyStarted"):
        tunnel.RemotePortSet(8)
    # A second tunnel on the same local port cannot listen.
    other = network.ports[1].TunnelTcpAdd()
    other.LocalPortSet(int(tunnel.DescriptionGet().split("LocalPort: ")[1].split()[0]))
    other.RemotePortSet(7)
    other.RemoteAddressSet(MAPPED_ADDRESS)
    with pytest.raises(bm.ConfigError, match="bind"):
        other.Start()
    assert "Status: Stopped" in other.DescriptionGet()
    assert network.ports[0].TunnelTcpGet() == [tunnel]
    assert isinstance(network.ports[0].TunnelTcpGet(), bm.TCPTunnelList)
    network.ports[0].TunnelTcpRemove(tunnel)
    assert network.ports[0].TunnelTcpGet() == []
    assert not commands(network.sim, "TCP.Socket.Create")


def socket_ids(sim):
    return [int(each.id) for each in sim.ctl.objects() if each.kind == "tcp-socket"]


def reset_remote_sides(sim):
    for socket_id in socket_ids(sim):
        sim.ctl.client.call("Sim.Tcp.Reset", List(Int64(socket_id)))


def test_a_remote_side_that_resets_mid_download_resets_the_local_connection_after_its_bytes(network):
    tunnel = started_tunnel(network.ports[0], RESETTING_ADDRESS)
    with connect(tunnel) as client:
        client.sendall(b"?")
        assert read_until_ended(client) == (RESET_AFTER, "reset")


@pytest.mark.parametrize("end", ["remote resets", "server killed"])
def test_a_broken_relay_never_looks_complete(network, end):
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 7)
    with connect(tunnel) as client:
        client.sendall(b"abc")
        assert read_exactly(client, 3) == b"abc"
        if end == "remote resets":
            reset_remote_sides(network.sim)
        else:
            network.sim.process.kill()
            network.sim.process.wait()
        assert read_until_ended(client) == (b"", "reset")


@pytest.mark.parametrize("end", ["half-closes", "resets"])
def test_the_remote_side_sees_the_local_application_end_as_it_did(network, recording_server, end):
    tunnel = started_tunnel(network.ports[0], RECORDING_ADDRESS)
    payload = os.urandom(4 << 20)
    client = connect(tunnel)
    client.sendall(payload)
    if end == "half-closes":
        client.shutdown(socket.SHUT_WR)
        # The recording server closes once its stream ended.
        assert read_until_ended(client) == (b"", "eof")
        client.close()
    else:
        client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        client.close()
    received, how = recording_server.endings.get(timeout=wireclient.PATIENCE_SECONDS)
    if end == "half-closes":
        assert how == "eof"
        assert received == payload
    else:
        # Never the end of a stream that only looks complete.
        assert how == "reset"
        assert payload.startswith(received)


def test_an_upload_after_the_remote_side_ended_reaches_it_whole_and_then_ends_in_order(network, ends_first_server):
    # The remote side reads nothing until the server socket was destroyed, so
    # the last bytes of the upload still wait in the server then.
    tunnel = started_tunnel(network.ports[0], ENDS_FIRST_ADDRESS)
    payload = os.urandom(4 << 20)
    with connect(tunnel) as client:
        assert read_until_ended(client) == (b"", "eof")
        client.sendall(payload)
        client.shutdown(socket.SHUT_WR)
        wait_for(lambda: commands(network.sim, "TCP.Socket.Destroy"), "the server socket was not destroyed")
    ends_first_server.reading.set()
    received, how = ends_first_server.endings.get(timeout=wireclient.PATIENCE_SECONDS)
    assert (len(received), how) == (len(payload), "eof")
    assert received == payload
    assert len(commands(network.sim, "TCP.Socket.Shutdown")) == 1


def test_a_connection_has_one_receive_outstanding_at_a_time_and_its_bytes_arrive_in_order(network):
    ctl = network.sim.ctl
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 7)
    # Every receive's answer waits until the test lets the held ones go: each
    # release must find exactly one.
    ctl.add_fault("TCP.Socket.Receive", "hold", [wireclient.Int32(0), wireclient.Int64(0)], count=-1)
    payload = os.urandom(3 << 20)
    echoed = []
    with connect(tunnel) as client:
        sender = threading.Thread(target=lambda: (client.sendall(payload), client.shutdown(socket.SHUT_WR)))
        reader = threading.Thread(target=lambda: echoed.append(read_until_ended(client)))
        sender.start()
        reader.start()
        releases = 0
        deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
        while reader.is_alive():
            assert time.monotonic() < deadline, "the echo did not come back"
            if ctl.held_count() > 0:
                assert ctl.release_held() == 1
                releases += 1
            else:
                time.sleep(0.001)
        sender.join()
    assert echoed == [(payload, "eof")]
    # Several answers, the last one empty: the echo ended.
    assert releases > 1
    assert len(commands(network.sim, "TCP.Socket.Receive")) == releases


def test_a_clean_remote_end_stays_the_end_of_the_stream(network):
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 23)
    with connect(tunnel) as client:
        client.sendall(b"exit\n")
        assert read_until_ended(client) == (b"burstmill-sim telnet\r\n> bye\r\n", "eof")


def test_an_answer_the_remote_side_gave_before_refusing_more_reaches_the_local_side_first(network):
    # The telnet service closes after "exit" with the rest unread: the server
    # refuses that send, and what it answered before comes first.
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 23)
    lines = b"".join(b"line %d\n" % number for number in range(20000))
    with connect(tunnel) as client:
        sender = threading.Thread(target=lambda: send_ignoring_reset(client, lines + b"exit\n" + b"more\n" * 100000))
        sender.start()
        data = read_to_end(client)
        sender.join()
    expected = (b"burstmill-sim telnet\r\n> " + b"".join(b"line %d\r\n> " % number for number in range(20000)) +
                b"bye\r\n")
    # How it ends depends on where the relayed bytes split: a clean end of the
    # service's stream may come before the refusal (tests/api/tcp checks the
    # reset with one piece).
    assert len(data) == len(expected)
    assert data == expected


def send_ignoring_reset(connection, data):
    try:
        connection.sendall(data)
    except (ConnectionResetError, BrokenPipeError):
        pass


def test_a_listener_beyond_loopback_warns_the_script_at_the_line_of_start(bm, network):
    tunnel = network.ports[0].TunnelTcpAdd()
    tunnel.LocalAddressSet("0.0.0.0")
    tunnel.LocalPortSet(free_port())
    tunnel.RemoteAddressSet("10.0.0.2")
    tunnel.RemotePortSet(7)
    with pytest.warns(bm.BurstmillWarning, match="listening on 0.0.0.0 .* which other machines may reach") as seen:
        tunnel.Start()
    assert [each.filename for each in seen] == [__file__]
    # On loopback: no warning at all.
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        started_tunnel(network.ports[1], "10.0.0.1", 7)


def test_what_the_tunnels_own_thread_logs_reaches_pythons_logging(network, caplog):
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 9)
    with caplog.at_level(logging.WARNING, logger="burstmill"):
        with connect(tunnel) as client:
            assert read_until_ended(client) == (b"", "reset")
        wait_for(lambda: refused(caplog.records), "nothing reached the logger")
    [record] = refused(caplog.records)
    assert (record.name, record.levelname) == ("burstmill", "WARNING")


def refused(records):
    return [each for each in records
            if each.getMessage().startswith("TCP Tunnel: failed to create a connection to 10.0.0.2:9. Reason: ")]


BAD_INPUTS = [
    ("TunnelTcpAdd", "LocalAddressSet", "127.0.0.1\0x", r"127\.0\.0\.1\\x00x"),
    ("TunnelTcpAdd", "LocalAddressSet", "fe80::1%nosuchif0", "fe80::1%nosuchif0"),
    ("TunnelTcpAdd", "LocalAddressSet", "localhost", "localhost"),
    ("TunnelTcpAdd", "RemoteAddressSet", "host.example", "host.example"),
    ("TunnelTcpAdd", "RemoteAddressSet", "10.0.0.2\0x", r"10\.0\.0\.2\\x00x"),
    ("TunnelTcpAdd", "RemotePortSet", 0, ": 0$"),
    ("TunnelTcpAdd", "RemotePortSet", 65536, "65536"),
    ("TunnelTcpAdd", "LocalPortSet", -1, "-1"),
    ("TunnelTcpAdd", "SessionLimitSet", 0, ": 0$"),
    ("ProtocolTelnetClientAdd", "RemoteAddressSet", "10.0.0.2\0x", r"10\.0\.0\.2\\x00x"),
    ("ProtocolTelnetClientAdd", "RemoteAddressSet", "host.example", "host.example"),
    ("ProtocolTelnetClientAdd", "RemotePortSet", 0, ": 0$"),
    ("ProtocolTelnetClientAdd", "LocalPortSet", -5, "-5"),
]


@pytest.mark.parametrize("make, setter, value, named", BAD_INPUTS,
                         ids=[f"{row[0]}.{row[1]}({row[2]!r})" for row in BAD_INPUTS])
def test_a_bad_setting_of_the_tcp_tools_is_a_config_error_naming_it(bm, network, make, setter, value, named):
    tool = getattr(network.ports[0], make)()
    network.sim.ctl.clear_journal()
    before = tool.DescriptionGet()
    with pytest.raises(bm.ConfigError, match=named):
        getattr(tool, setter)(value)
    assert tool.DescriptionGet() == before
    # Refused before anything went to the server.
    assert [entry.command for entry in network.sim.ctl.journal()
            if not entry.command.endswith(("GetByteCounters", "GetRemoteAddress", "GetRemotePort", "GetLocalPort"))] == []


def test_a_scoped_link_local_address_naming_an_interface_here_is_taken(network):
    tunnel = network.ports[0].TunnelTcpAdd()
    tunnel.LocalAddressSet("fe80::1%lo")
    assert "LocalAddress: fe80::1%lo" in tunnel.DescriptionGet()


# ---- Telnet -----------------------------------------------------------------------

CLOSED, ESTABLISHED, CLOSE_WAIT = 1, 5, 9


def test_telnet_opens_sends_receives_and_closes(network):
    client = network.ports[0].ProtocolTelnetClientAdd()
    client.RemoteAddressSet("10.0.0.2")
    assert client.RemotePortGet() == 23
    assert client.ConnectionStateGet() == CLOSED
    client.Open()
    assert client.ConnectionStateGet() == ESTABLISHED
    received = [client.Receive(), client.Receive()]
    assert received == [b"burstmill-sim telnet\r\n> ", b""]
    sent = ["hello\r\n", b"\x00bytes\n"]
    for text in sent:
        client.Send(text)
    received.append(client.Receive())
    assert received[-1] == b"hello\r\n> \x00bytes\r\n> "
    sent.append("exit\n")
    client.Send(sent[-1])
    received.append(client.Receive())
    assert received[-1] == b"bye\r\n"
    assert client.ConnectionStateGet() == CLOSE_WAIT
    client.Refresh()
    assert (client.RxBytesGet(), client.TxBytesGet()) == (sum(map(len, received)), sum(map(len, sent)))
    client.Close()
    assert client.ConnectionStateGet() == CLOSED
    # A new session after the close, with the statistics reset.
    client.Open()
    assert client.ConnectionStateGet() == ESTABLISHED
    client.Refresh()
    assert client.TxBytesGet() == 0


def test_telnet_refusals(bm, network):
    client = network.ports[0].ProtocolTelnetClientAdd()
    network.sim.ctl.clear_journal()
    for bad in ("2001:db8::1", "host.example", ""):
        with pytest.raises(bm.ConfigError, match="IPv4"):
            client.RemoteAddressSet(bad)
    with pytest.raises(bm.ConfigError):
        client.RemotePortSet(0)
    assert network.sim.ctl.journal() == []
    with pytest.raises(bm.ConfigError):
        client.Open()
    with pytest.raises(bm.ConfigError):
        client.Send("x")
    client.RemoteAddressSet("10.0.0.2")
    client.RemotePortSet(80)
    client.Open()
    assert client.ConnectionStateGet() == CLOSED
    with pytest.raises(bm.BurstmillAPIException):
        client.Receive()
    # A port without a layer 3 creates nothing on the server.
    bare = network.PortCreate("trunk-1-2")
    network.sim.ctl.clear_journal()
    with pytest.raises(bm.ConfigError):
        bare.ProtocolTelnetClientAdd()
    assert bare.ProtocolTelnetClientGet() == []
    assert commands(network.sim, "Telnet.Client.Create") == []
    network.ports[0].ProtocolTelnetClientRemove(client)
    network.ports[0].MDLGet()
    assert [entry.command for entry in network.sim.ctl.journal() if entry.command.startswith("Telnet.")] == [
        "Telnet.Client.Destroy"]


def telnet_session(port, remote_port=23, address="10.0.0.2"):
    client = port.ProtocolTelnetClientAdd()
    client.RemoteAddressSet(address)
    client.RemotePortSet(remote_port)
    client.Open()
    return client


def telnet_sends(sim):
    return len(commands(sim, "Telnet.Client.Send"))


# More than the server keeps of what came back and was not received yet.
FLOOD = 8 << 20


def test_a_long_telnet_text_goes_through_while_another_thread_receives(network):
    client = telnet_session(network.ports[0])
    lines = 1000000
    expected = b"burstmill-sim telnet\r\n> " + b"xx\r\n> " * lines
    received = []
    done = threading.Event()

    def receive():
        while not done.is_set():
            received.append(client.Receive())
            time.sleep(0.001)

    receiver = threading.Thread(target=receive)
    receiver.start()
    try:
        client.Send(b"xx\n" * lines)
        wait_for(lambda: sum(map(len, received)) >= len(expected), "the echo did not all come back")
    finally:
        done.set()
        receiver.join()
    assert b"".join(received) == expected


def test_a_telnet_send_the_server_has_no_room_for_ends_at_its_limit_naming_what_was_sent(bm, network):
    client = telnet_session(network.ports[0], 7)
    with pytest.raises(bm.ResponseTimeout, match=f"of {FLOOD} bytes sent") as raised:
        client.Send(b"y" * FLOOD)
    sent = int(re.search(rf"(\d+) of {FLOOD} bytes sent", str(raised.value)).group(1))
    assert 0 < sent < FLOOD
    # What was sent comes back, and the session goes on.
    echoed = b""
    while len(echoed) < sent:
        echoed += client.Receive()
    assert echoed == b"y" * sent
    client.Send(b"z")
    wait_for(lambda: client.Receive() == b"z", "the session did not go on")


def test_ctrl_c_ends_a_telnet_send_waiting_for_room_and_the_session_goes_on(network):
    client = telnet_session(network.ports[0], 7)

    def press_ctrl_c_once_it_waits():
        # 64 pieces fill what the server keeps: the last of them waits for room.
        wait_for(lambda: telnet_sends(network.sim) >= 64, "the send did not fill the server")
        ctrlc.press()

    with ctrlc.pressable():
        presser = threading.Thread(target=press_ctrl_c_once_it_waits)
        presser.start()
        try:
            with pytest.raises(KeyboardInterrupt):
                client.Send(b"y" * FLOOD)
        finally:
            presser.join()
    assert len(client.Receive()) > 0
    assert client.ConnectionStateGet() == ESTABLISHED


def test_removing_a_telnet_client_while_its_send_waits_ends_the_send(bm, network):
    port = network.ports[0]
    client = telnet_session(port, 7)

    def remove_once_it_waits():
        wait_for(lambda: telnet_sends(network.sim) >= 64, "the send did not fill the server")
        port.ProtocolTelnetClientRemove(client)

    remover = threading.Thread(target=remove_once_it_waits)
    remover.start()
    try:
        with pytest.raises(bm.TCPConnectionAborted, match="removed during Send"):
            client.Send(b"y" * FLOOD)
    finally:
        remover.join()
    assert port.ProtocolTelnetClientGet() == []
    with pytest.raises(ReferenceError):
        client.Receive()


def test_a_telnet_close_delivers_every_byte_sent_then_ends_the_stream_in_order(bm, network, late_reader_server):
    client = telnet_session(network.ports[0], MAPPED_PORT, LATE_READER_ADDRESS)
    # The endpoint reads nothing yet: what the system's buffers do not hold
    # waits in the server, up to its limit, where the send ends.
    payload = os.urandom(FLOOD)
    try:
        client.Send(payload)
        sent = FLOOD
    except bm.ResponseTimeout as raised:
        sent = int(re.search(rf"(\d+) of {FLOOD} bytes sent", str(raised)).group(1))
    client.Close()
    assert client.ConnectionStateGet() == CLOSED
    # The delivery goes on without the client.
    network.ports[0].ProtocolTelnetClientRemove(client)
    network.ports[0].MDLGet()
    late_reader_server.reading.set()
    received, how = late_reader_server.endings.get(timeout=wireclient.PATIENCE_SECONDS)
    assert (len(received), how) == (sent, "eof")
    assert received == payload[:sent]


@pytest.mark.parametrize("goes", ["port removed", "client removed"])
def test_a_telnet_session_that_goes_unclosed_mid_transfer_resets_the_endpoint(network, late_reader_server, goes):
    port = network.ports[0]
    client = telnet_session(port, MAPPED_PORT, LATE_READER_ADDRESS)
    payload = os.urandom(3 << 20)
    client.Send(payload)
    if goes == "port removed":
        network.PortDestroy(port)
    else:
        port.ProtocolTelnetClientRemove(client)
    # Past the removal on the server before the endpoint reads.
    network.ports[1].MDLGet()
    late_reader_server.reading.set()
    received, how = late_reader_server.endings.get(timeout=wireclient.PATIENCE_SECONDS)
    # Never the end of a stream that only looks complete.
    assert how == "reset"
    assert len(received) < len(payload)
    assert payload.startswith(received)


def test_what_the_tunnel_and_telnet_carry_reaches_the_journal_as_its_length_only(network):
    secret = b"user alice\r\npassword hunter2\r\n"
    tunnel = started_tunnel(network.ports[0], "10.0.0.2", 7)
    with connect(tunnel) as relayed:
        relayed.sendall(secret)
        assert read_exactly(relayed, len(secret)) == secret
    client = telnet_session(network.ports[0])
    client.Send(secret)
    network.ports[0].MDLGet()
    journal = network.sim.ctl.journal()
    for command in ("TCP.Socket.Send", "Telnet.Client.Send"):
        lengths = [re.fullmatch(r"\((\d+) bytes\)", entry.arguments[1].text) for entry in journal
                   if entry.command == command]
        assert all(lengths) and sum(int(each.group(1)) for each in lengths) == len(secret), command
    assert b"hunter2" not in repr(journal).encode()


@pytest.mark.parametrize("text, value", [("CLOSED", 1), ("SYN_RECEIVED", 3), ("SYN_SENT", 4), ("FIN_WAIT_2", 7),
                                         ("CLOSING", 8), ("CLOSE_WAIT", 9), ("TIME_WAIT", 11)])
def test_connection_states_read_back_their_exact_names(bm, text, value):
    assert bm.ParseTCPConnectionStateFromString(text) == value
    assert bm.ConvertTCPConnectionStateToString(value) == text


@pytest.mark.parametrize("text", ["fin_wait_2", " CLOSED", ""])
def test_connection_state_names_are_exact(bm, text):
    with pytest.raises(bm.ConfigError):
        bm.ParseTCPConnectionStateFromString(text)
