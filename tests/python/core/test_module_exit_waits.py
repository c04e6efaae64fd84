"""A script that ends while another of its threads is in one of the library's
waits: a daemon thread, or a non-daemon worker that Python's exit waits for
until Ctrl-C (or SIGTERM) ends that wait. However the script ends (normally, by
an exception, by Ctrl-C or by SIGTERM), the thread's wait ends as an
interruption, the process exits and its teardown destroys everything the
script made, also when a second Ctrl-C or SIGTERM comes during the teardown.
Against a simulator that keeps what a closed connection owned, as a real
server does, so that whatever the teardown missed stays in its object table."""

import signal
import subprocess
import sys

import pytest
import wireclient
from simcontrol import hubstead_port
from wireclient import Int32, Int64, wait_for

# How long a script may take to exit once it was told to: generous, never a
# measure of speed.
EXIT_SECONDS = 60
HOLD_LIMIT_NS = int(wireclient.PATIENCE_SECONDS * 1e9)
HOUR_NS = 3600 * 10**9

# Two traffic connections with ports (the first with an HTTP download that
# never ends on the simulator's stopped clock, and IGMP totals, whose removal
# the teardown waits for) and, for the Roamling's wait, a Hubstead connection;
# a thread that waits; then the script ends as the test says on its standard
# input, or by the signal the test sends. Python's exit prints "joining" just
# before it waits for the script's non-daemon threads.
SCRIPT = r"""
import sys
import threading
import burstmill

host, port, hub_port, thread_kind, wait_kind = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4], sys.argv[5]
limit = 60 * 10**9
root = burstmill.BM()
first, second = root.ServerAdd(host, port, limit), root.ServerAdd(host, port, limit)
a, b = first.PortCreate("trunk-1-2"), first.PortCreate("trunk-1-2")
for each, mac, address in ((a, "00:00:5e:00:53:a1", "10.0.0.1/24"), (b, "00:00:5e:00:53:b2", "10.0.0.2/24")):
    each.Layer2EthIISet().AddressSet(mac)
    each.Layer3IPv4Set().IpSet(address)
second.PortCreate("trunk-1-1").TxStreamAdd()
totals = a.Layer3IPv4Get().ProtocolIgmpGet().ProtocolInfoGet()
http_server = b.ProtocolHttpServerAdd()
http_server.PortSet(8080)
http_server.Start()
client = a.ProtocolHttpClientAdd()
client.RemoteAddressSet("10.0.0.2")
client.RemotePortSet(8080)
client.RequestDurationSet(10**15)
client.RequestStart()
if wait_kind == "Roamling Prepare":
    phone = root.HubsteadAdd(host, hub_port, limit).DeviceGet("sim-phone-1")
    phone.Lock(True)
    # An hour of heartbeats: the deadline cannot end the wait first.
    phone.HeartbeatIntervalSet(3600 * 10**9)
    wait = phone.Prepare
elif wait_kind == "a call whose reply is held":
    wait = client.ClientIdGet
else:
    wait = lambda: client.WaitUntilFinished(10**18)


def waiting():
    print("the wait returned", wait(), flush=True)


threading._register_atexit(lambda: print("joining", flush=True))
threading.Thread(target=waiting, daemon=thread_kind == "daemon").start()
print("ready", flush=True)
if sys.stdin.readline() == "raise\n":
    raise RuntimeError("the script failed")
"""

# How the main thread ends: what the test does, the signal (if any) that then
# ends Python's wait for a non-daemon worker (none after SIGTERM, which ends
# the process without that wait, as its default action does), and the exit
# status.
ENDINGS = {
    "normally": ("\n", signal.SIGINT, 0),
    "by an exception": ("raise\n", signal.SIGINT, 1),
    "by Ctrl-C": (signal.SIGINT, signal.SIGINT, -signal.SIGINT),
    "by SIGTERM": (signal.SIGTERM, None, 128 + signal.SIGTERM),
}

HELD = "a call whose reply is held"
CASES = [
    # (thread, ending, second signal during the shutdown, wait)
    *[(thread, ending, None, "HTTP WaitUntilFinished") for thread in ("daemon", "worker") for ending in ENDINGS],
    *[(thread, ending, ENDINGS[ending][0], "HTTP WaitUntilFinished") for thread in ("daemon", "worker")
      for ending in ("by Ctrl-C", "by SIGTERM")],
    *[(thread, ending, None, wait) for thread, ending in (("daemon", "normally"), ("worker", "by Ctrl-C"))
      for wait in (HELD, "Roamling Prepare")],
]


def case_name(case):
    thread, ending, second, wait = case
    return f"{thread} in {wait}, ended {ending}" + (f", {second.name} during the teardown" if second else "")




def read_line(process, expected):
    line = process.stdout.readline()
    if line != expected + "\n":
        process.kill()
        _, errors = process.communicate()
        pytest.fail(f"the script said {line!r}, not {expected!r}: {errors}")


def commands(control, name):
    return sum(entry.command == name for entry in control.journal())


@pytest.mark.parametrize("case", CASES, ids=case_name)
def test_a_script_ending_while_another_thread_waits_exits_and_destroys_what_it_made(bm, start_sim, case):
    thread, ending, second, wait = case
    how, join_ender, status = ENDINGS[ending]
    simulator = start_sim("--port", "0", "--hubstead-port", "0", "--test-control", "--clock", "manual",
                          "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = set(control.objects())
    held = {"Roamling Prepare": "MobileDevice.Prepare", HELD: "HTTP.Client.GetClientId"}
    if wait in held:
        control.add_fault(held[wait], "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])
    if second:
        # The teardown waits for this reply: the second signal comes meanwhile.
        control.add_fault("IGMP.ProtocolInfo.Destroy", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])

    process = subprocess.Popen(
        [sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), str(hubstead_port(simulator)), thread,
         wait],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        read_line(process, "ready")
        # In the wait: the held request sent, the heartbeat requests that
        # follow the prepare request, or a second status poll.
        if wait == "Roamling Prepare":
            wait_for(lambda: commands(control, "MobileDevice.GetScenarioHeartbeatInterval") == 1, "the Prepare's wait")
        elif wait in held:
            wait_for(lambda: commands(control, held[wait]) == 1, "the held call")
        else:
            wait_for(lambda: commands(control, "HTTP.Client.GetRequestStatus") >= 2, "the HTTP wait's polls")
        if isinstance(how, str):
            process.stdin.write(how)
            process.stdin.flush()
        else:
            process.send_signal(how)
        if thread == "worker" and join_ender is not None:
            read_line(process, "joining")
            process.send_signal(join_ender)
        if wait in held:
            # Once the teardown runs, the wait was given up: its reply may come.
            wait_for(lambda: commands(control, "Port.Destroy") > 0, "the teardown")
            control.release_held()
        if second:
            wait_for(lambda: control.held_count() == 1, "the teardown's wait")
            process.send_signal(second)
            control.release_held()
        output, errors = process.communicate(timeout=EXIT_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    assert process.returncode == status, errors
    assert "Sanitizer" not in errors and "Fatal Python error" not in errors, errors
    # The wait ended as an interruption: it returned nothing.
    assert "the wait returned" not in output

    own = control.connection_id()
    for connection in {entry.connection for entry in control.journal()} - {own}:
        control.wait_closed(connection)
    left = set(control.objects()) - before
    assert not left, sorted(left)
