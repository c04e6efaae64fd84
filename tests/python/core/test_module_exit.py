"""Interpreter exit with objects still alive: the root's teardown at exit
destroys what a script left behind, sending commands whose names were first
used after the root existed. Under `make sanitize` a name freed before the
root fails the script's exit."""

import subprocess
import sys

import pytest
import wireclient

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
