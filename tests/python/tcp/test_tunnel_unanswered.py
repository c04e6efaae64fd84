"""A relayed connection whose server leaves one of its requests unanswered (the
simulator's no-reply fault) ends within the connection's time limit, here one
second: the local application sees a reset, never an end of stream that looks
complete, the tunnel's log names the request, and the connection gives its
place below the session limit to the next one."""

import logging
import socket

import pytest

import wireclient
from tcpnetwork import MAC_A, MAC_B, connect, read_exactly, read_until_ended, started_tunnel
from wireclient import wait_for

SECOND_NS = 10**9


def echoed(client):
    client.sendall(b"x")
    assert read_exactly(client, 1) == b"x"


def echoed_and_half_closed(client):
    echoed(client)
    client.shutdown(socket.SHUT_WR)


# The request the server never answers, and what the local application does
# that makes the tunnel send it.
UNANSWERED = {
    "TCP.Socket.Create": lambda client: None,
    "TCP.Socket.Open": lambda client: None,
    "TCP.Socket.Send": lambda client: client.sendall(b"x"),
    # The echo service ends its side only once it has the shutdown.
    "TCP.Socket.Shutdown": echoed_and_half_closed,
    # Both sides ended cleanly; without the destroy's answer nobody knows the
    # server socket gone, so the end is a reset all the same.
    "TCP.Socket.Destroy": echoed_and_half_closed,
}


@pytest.fixture
def impatient(bm, start_sim, add_host):
    """A port (10.0.0.1) of a connection with a one-second time limit, beside
    the echo service of another port (10.0.0.2); the simulator's control as
    `.ctl`."""
    sim = start_sim("--port", "0", "--test-control")
    connection = bm.BM().ServerAdd(sim.host, sim.port, SECOND_NS)
    port, _ = add_host(connection, MAC_A, "10.0.0.1/24")
    add_host(connection, MAC_B, "10.0.0.2/24")
    port.ctl = sim.control(sim.connect())
    yield port
    bm.BM().ServerRemove(connection)


@pytest.mark.parametrize("command", list(UNANSWERED))
def test_a_request_the_server_never_answers_resets_the_connection_within_the_time_limit(impatient, caplog, command):
    tunnel = started_tunnel(impatient, "10.0.0.2", 7, limit=1)
    impatient.ctl.add_fault(command, "no-reply")
    with caplog.at_level(logging.WARNING, logger="burstmill"):
        with connect(tunnel) as first, connect(tunnel) as second:
            first.settimeout(wireclient.PATIENCE_SECONDS)
            UNANSWERED[command](first)
            assert read_until_ended(first) == (b"", "reset")
            # The first one's place went to the second, which waited unaccepted.
            second.settimeout(wireclient.PATIENCE_SECONDS)
            echoed(second)
        wait_for(lambda: unanswered(caplog.records, command), f"no log line naming {command}")


def unanswered(records, command):
    return [each for each in records if f"the server did not answer {command} within 1 s" in each.getMessage()]
