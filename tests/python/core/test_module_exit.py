"""Interpreter exit with objects still alive: the root's teardown at exit
destroys what a script left behind, sending commands whose names were first
used after the root existed, while threads of the library (a running tunnel, a
packet dump's download) and of the script (one in a call whose reply the
simulator holds) still run. Under `make sanitize` a name freed before the root,
or a thread touching what the teardown freed, fails the script's exit."""

import subprocess
import sys
from pathlib import Path

import pytest
import wireclient

sys.path.insert(0, str(Path(__file__).resolve().parent / "stale"))
import stale_objects  # noqa: E402
from simcontrol import hubstead_port  # noqa: E402

# Each script removes one object of a kind (the first use of that kind's destroy
# command) and leaves its twin alive for the exit.
LEFT_ALIVE = {
    "port": """
a, b = server.PortCreate("trunk-1-1"), server.PortCreate("trunk-1-2")
server.PortDestroy(a)
""",
    "stream": """
port = server.PortCreate("trunk-1-1")
first, second = port.TxStreamAdd(), port.TxStreamAdd()
port.TxStreamRemove(first)
""",
    "capture": """
port = server.PortCreate("trunk-1-1")
first, second = port.RxCaptureBasicAdd(), port.RxCaptureBasicAdd()
port.RxCaptureBasicRemove(first)
""",
    "packet dump": """
name = server.InterfaceNamesGet()[0]
first, second = server.PacketDumpCreate(name), server.PacketDumpCreate(name)
server.PacketDumpDestroy(first)
""",
    "script-made frame": """
port = server.PortCreate("trunk-1-1")
first, second = burstmill.CapturedFrame(port, 1, b"x"), burstmill.CapturedFrame(port, 2, b"y")
child = burstmill.CapturedFrame(second, 3, b"z")
del first
""",
    "echo session": """
port = server.PortCreate("trunk-1-1")
port.Layer2EthIISet().AddressSet("00:00:5e:00:53:a1")
ipv4 = port.Layer3IPv4Set()
ipv4.IpSet("192.0.2.1")
protocol = ipv4.ProtocolIcmpGet()
first, second = protocol.SessionAdd(), protocol.SessionAdd()
protocol.SessionDestroy(first)
""",
}

# The connection's time limit is the tests' patience, not the 10 s default: a
# fresh interpreter on a loaded machine can take that long to be answered.
SCRIPT_HEAD = """
import sys
import burstmill
server = burstmill.BM().ServerAdd(sys.argv[1], int(sys.argv[2]), int(float(sys.argv[3]) * 1e9))
"""


@pytest.mark.parametrize("kind", sorted(LEFT_ALIVE))
def test_a_script_exits_cleanly_with_objects_left_alive(bm, start_sim, kind):
    simulator = start_sim("--port", "0")
    script = SCRIPT_HEAD + LEFT_ALIVE[kind] + "print('left alive')\n"
    result = subprocess.run(
        [sys.executable, "-c", script, simulator.host, str(simulator.port), str(wireclient.PATIENCE_SECONDS)], capture_output=True, text=True
    )
    assert result.returncode == 0 and result.stdout == "left alive\n", result.stderr
    assert "Sanitizer" not in result.stderr, result.stderr


# Scripts that leave running objects of every family to the exit, on a
# simulator with its Hubstead side and a manual clock. `world` is a
# stale/stale_objects.py World; `control` the simulator's test controls.
RUNNING_AT_EXIT = {
    "an object of every class": """
handles = [row.make(world) for row in stale_objects.ROWS.values()]
owned = [row.make(world) for row in stale_objects.SCRIPT_OWNED.values()]
""",
    "ports sending and capturing": """
capture = world.capture
stream = world.port.TxStreamAdd()
stream.FrameAdd().BytesSet(stale_objects.frame_to(stale_objects.MAC_B))
stream.NumberOfFramesSet(1000000)
stream.Start()
trigger = world.peer.RxTriggerBasicAdd()
latency = world.peer.RxLatencyBasicAdd()
world.advance(stale_objects.SECOND)
""",
    "an HTTP download half done": """
server = world.peer.ProtocolHttpServerAdd()
server.Start()
client = world.port.ProtocolHttpClientAdd()
client.RemoteAddressSet(stale_objects.ADDRESS_B)
client.RequestDurationSet(100 * stale_objects.SECOND)
client.RequestStart()
multi = world.port.ProtocolHttpMultiClientAdd()
world.advance(stale_objects.SECOND)
""",
    "a tunnel relaying a connection": """
import socket
echoing = world.peer  # the simulated port whose echo service (TCP 7) the tunnel reaches
tunnel = world.port.TunnelTcpAdd()
listener = socket.socket()
listener.bind(("127.0.0.1", 0))
local_port = listener.getsockname()[1]
listener.close()
tunnel.LocalPortSet(local_port)
tunnel.RemoteAddressSet(stale_objects.ADDRESS_B)
tunnel.RemotePortSet(7)
tunnel.Start()
relayed = socket.create_connection(("127.0.0.1", local_port))
relayed.sendall(b"echo")
echoed = b""
while len(echoed) < 4:
    echoed += relayed.recv(4)
assert echoed == b"echo"
telnet = echoing.ProtocolTelnetClientAdd()
""",
    "a packet dump downloading": """
import tempfile
dump = world.server.PacketDumpCreate("trunk-1-1")
dump.Start(tempfile.mkdtemp() + "/left.pcap")
""",
    "Roamlings running with monitors": """
monitor = world.monitor
stream = world.mobile_stream
stream.FrameAdd()
world.phone.RxTriggerBasicAdd()
world.phone.ScenarioDurationSet(100 * stale_objects.SECOND)
world.phone.Prepare()
world.advance(world.phone.Start() - control.clock() + stale_objects.SECOND)
laptop = world.hubstead.DeviceGet("sim-laptop-1")
laptop.Lock(True)
""",
    "a thread in a call whose reply is held": """
import threading
from wireclient import Int32, Int64
# Answered with an error a second later, after the script's end: the teardown
# at exit waits for that call to end.
control.add_fault("IPv4.ResolveIP", "hold", [Int32(0), Int64(stale_objects.SECOND)])
asker = world.port.Layer3IPv4Get()
threading.Thread(target=lambda: asker.Resolve(stale_objects.ADDRESS_B), daemon=True).start()
stale_objects.wait_for(lambda: control.held_count() == 1, wireclient.PATIENCE_SECONDS)
""",
}

RUNNING_HEAD = """
import sys
sys.path[:0] = sys.argv[1:3]
import burstmill
import stale_objects, wireclient
from simcontrol import SimControl


class Simulator:
    def __init__(self, host, port, hubstead_port):
        self.host, self.port, self.hubstead_port = host, port, hubstead_port

    def advance(self, ns):
        control.advance_clock(ns)


simulator = Simulator(sys.argv[3], int(sys.argv[4]), int(sys.argv[5]))
control = SimControl(wireclient.WireClient(simulator.host, simulator.port))
world = stale_objects.World(burstmill, simulator, int(wireclient.PATIENCE_SECONDS * 1e9))
"""


@pytest.mark.parametrize("case", sorted(RUNNING_AT_EXIT))
def test_a_script_exits_cleanly_while_objects_of_every_family_run(bm, start_sim, case):
    simulator = start_sim("--port", "0", "--hubstead-port", "0", "--test-control", "--clock", "manual")
    here = Path(__file__).resolve().parent
    script = RUNNING_HEAD + RUNNING_AT_EXIT[case] + "print('left running', flush=True)\n"
    result = subprocess.run(
        [sys.executable, "-c", script, str(here / "stale"), str(here.parent), simulator.host, str(simulator.port),
         str(hubstead_port(simulator))], capture_output=True, text=True, timeout=wireclient.PATIENCE_SECONDS)
    assert (result.returncode, result.stdout) == (0, "left running\n"), result.stderr
    assert result.stderr == ""
