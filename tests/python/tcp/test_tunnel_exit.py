"""A script stopped by Ctrl-C while its tunnel relays a connection still ends
what it made on the server: the relayed connection's socket, the tunnel's and
the ports' objects are destroyed by the teardown at exit, against a simulator
that keeps what a closed connection owned, as a real server does."""

import collections
import signal
import subprocess
import sys

import ctrlc
import wireclient

# A tunnel from a local port to port b's echo service, a local client sending
# and reading back through it on a thread of its own; the main thread waits
# until it is interrupted.
SCRIPT = r"""
import socket
import sys
import threading
import time
import burstmill

host, port = sys.argv[1], int(sys.argv[2])
server = burstmill.BM().ServerAdd(host, port)
ports = []
for mac, address in (("00:00:5e:00:53:a1", "10.0.0.1/24"), ("00:00:5e:00:53:b2", "10.0.0.2/24")):
    each = server.PortCreate("trunk-1-2")
    each.Layer2EthIISet().AddressSet(mac)
    each.Layer3IPv4Set().IpSet(address)
    ports.append(each)
with socket.socket() as probe:
    probe.bind(("127.0.0.1", 0))
    local_port = probe.getsockname()[1]
tunnel = ports[0].TunnelTcpAdd()
tunnel.LocalPortSet(local_port)
tunnel.RemoteAddressSet("10.0.0.2")
tunnel.RemotePortSet(7)
tunnel.Start()
client = socket.create_connection(("127.0.0.1", local_port))
echoed = threading.Event()

def transfer():
    try:
        while True:
            client.sendall(b"x" * 4096)
            if client.recv(1 << 16):
                echoed.set()
    except OSError:
        pass

threading.Thread(target=transfer, daemon=True).start()
echoed.wait()
print("ready", flush=True)
time.sleep(3600)
"""


def test_ctrl_c_during_a_relayed_transfer_destroys_the_servers_socket(start_sim):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = {(entry.id, entry.kind) for entry in control.objects()}

    process = subprocess.Popen(ctrlc.from_a_terminal([sys.executable, "-c", SCRIPT, simulator.host,
                                                      str(simulator.port)]),
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        line = process.stdout.readline()
        assert line == "ready\n", process.stderr.read() if process.poll() is not None else line
        process.send_signal(signal.SIGINT)
        _, errors = process.communicate(timeout=wireclient.PATIENCE_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.wait()
    assert process.returncode == -signal.SIGINT, errors
    assert "Sanitizer" not in errors, errors

    own = control.connection_id()
    script = {entry.connection for entry in control.journal()} - {own}
    assert len(script) == 1
    control.wait_closed(script.pop())
    commands = collections.Counter(entry.command for entry in control.journal() if entry.connection != own)
    assert commands["TCP.Socket.Create"] >= 1
    assert commands["TCP.Socket.Destroy"] == commands["TCP.Socket.Create"]
    left = collections.Counter(kind for _, kind in {(e.id, e.kind) for e in control.objects()} - before)
    assert not left, left
