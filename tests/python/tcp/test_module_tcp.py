"""The port-mapping tunnel through the Python module, relaying local
connections to a real local echo server behind a simulated address (the
simulator's "tcp-endpoint" mapping) and to a simulated port's own echo service:
its session limit, remotes that refuse or reset, a server that goes away,
stopping it while connections are busy, removing its port while it runs, what
it warns about, and the TCP tools' settings refused before anything is sent."""

import logging
import os
import socket
import struct
import threading
import time
import warnings

import pytest

import wireclient
from tcpnetwork import (DEAD_ADDRESS, ENDS_FIRST_ADDRESS, MAPPED_ADDRESS, MAPPED_PORT, RECORDING_ADDRESS,
                        RESET_AFTER, RESETTING_ADDRESS, commands, connect, free_port, read_exactly, read_to_end,
                        read_until_ended, started_tunnel)
from wireclient import Int64, List, wait_for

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
