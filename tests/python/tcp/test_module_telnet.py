"""The telnet client through the Python module, against a simulated port's telnet
and echo services: long texts sent while another thread receives, a send the
server has no room for, and how a loopback endpoint sees a session closed or
gone with bytes still on their way; what the tunnel and telnet relay reaches
the simulator's journal as its length only; and the connection-state
enumeration's texts, exact both ways."""

import os
import re
import threading
import time

import pytest

import ctrlc
import wireclient
from tcpnetwork import LATE_READER_ADDRESS, MAPPED_PORT, commands, connect, read_exactly, started_tunnel
from wireclient import wait_for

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
