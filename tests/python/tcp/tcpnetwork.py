"""What the TCP tools' tests share: the addresses the simulator maps to local
servers (tcp-endpoint), those servers' handlers, a tunnel started on a port,
and the reading and waiting the tests do on local connections."""

import fcntl
import os
import socket
import socketserver
import struct
import termios
import time

import wireclient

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


class Echo(socketserver.BaseRequestHandler):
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


class Records(socketserver.BaseRequestHandler):
    """Puts what the connection brought and how it ended ("eof" or "reset")
    into the server's `endings`, then closes it."""

    def handle(self):
        self.server.endings.put(read_until_ended(self.request))


class EchoServer(socketserver.ThreadingTCPServer):
    daemon_threads = True
    allow_reuse_address = True


class RecordsOnceLet(Records):
    """Reads nothing until the server's `reading` is set, then records as
    _Records."""

    def handle(self):
        self.server.reading.wait(wireclient.PATIENCE_SECONDS)
        super().handle()


class EndsFirstThenRecords(RecordsOnceLet):
    """Ends its sending direction at once, then records as RecordsOnceLet."""

    def handle(self):
        self.request.shutdown(socket.SHUT_WR)
        super().handle()


class SmallWindowServer(EchoServer):
    """Its connections take little before they are read (the receive buffer
    is inherited from the listener), so that a sender's bytes wait on its side."""

    def server_bind(self):
        self.socket.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, 64 * 1024)
        super().server_bind()


class SendsThenResets(socketserver.BaseRequestHandler):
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


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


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




def read_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        assert chunk, "the tunnel ended the connection early"
        data += chunk
    return data


def commands(sim, name):
    return [entry for entry in sim.ctl.journal() if entry.command == name]
