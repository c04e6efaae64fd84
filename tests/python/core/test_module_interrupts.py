"""Ctrl-C during a blocking call: a script waiting for a server that does not
answer stops with KeyboardInterrupt, and its connection stays usable."""

import os
import pathlib
import signal
import subprocess
import sys
import time
import warnings

import pytest

import wireclient
from wireclient import PATIENCE_SECONDS, Int32, Int64

MAC_B = "00:00:5e:00:53:b2"
MAC_C = "00:00:5e:00:53:c3"
HOLD_LIMIT_NS = 60 * 1000000000

# Run in a process of its own, so that the signal comes from outside as a
# user's Ctrl-C does. The signal leaves only once the server holds the reply, so it cannot arrive
# before the call is waiting; a watchdog bounds the helper's own life.
SIGNAL_WHEN_HELD = r"""
import os, signal, sys, time
import wireclient
from wireclient import List

host, port, target = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
with wireclient.WireClient(host, port) as client:
    while client.call("Sim.Hold.Count", List()).value < 1:
        if time.monotonic() > deadline:
            os.kill(target, signal.SIGINT)
            sys.exit("no reply was held")
        time.sleep(0.01)
os.kill(target, signal.SIGINT)
"""


def signal_when_held(sim):
    environment = dict(os.environ)
    here = str(pathlib.Path(wireclient.__file__).resolve().parent)
    environment["PYTHONPATH"] = os.pathsep.join(filter(None, [here, environment.get("PYTHONPATH")]))
    return subprocess.Popen(
        [sys.executable, "-c", SIGNAL_WHEN_HELD, sim.host, str(sim.port), str(os.getpid())],
        env=environment,
    )


def test_ctrl_c_ends_a_resolve_the_server_never_answers_and_the_connection_stays_usable(bm, sim, add_host):
    # Python's own SIGINT handler, which raises KeyboardInterrupt.
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    server = bm.BM().ServerAdd(sim.host, sim.port)
    try:
        _, asker = add_host(server, "00:00:5e:00:53:a1", "10.0.0.1/24")
        add_host(server, MAC_B, "10.0.0.2/24")
        add_host(server, MAC_C, "10.0.0.3/24")
        # Held until released; should the signal go unnoticed, the server answers
        # an error after a minute rather than leave the test hanging.
        sim.ctl.add_fault("IPv4.ResolveIP", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])

        helper = signal_when_held(sim)
        try:
            with pytest.raises(KeyboardInterrupt):
                asker.Resolve("10.0.0.2")
        finally:
            assert helper.wait() == 0
        # The interruption came while the reply was still held.
        assert sim.ctl.held_count() == 1

        # The late reply is dropped; the next call gets its own.
        assert sim.ctl.release_held() == 1
        assert asker.Resolve("10.0.0.3") == MAC_C
        assert asker.Resolve("10.0.0.2") == MAC_B
    finally:
        bm.BM().ServerRemove(server)



def test_ctrl_c_during_a_removal_waiting_for_its_server_raises_keyboard_interrupt_and_the_removal_is_done(bm, sim):
    # Removing a capture clears its snapshot's frames on the server and waits for
    # that; the removal goes on whatever the request gives, and the Ctrl-C that
    # ended its wait must still reach the script (not as a SystemError), as
    # the interruption it is, not as a failed removal the library warns about.
    server = bm.BM().ServerAdd(sim.host, sim.port)
    try:
        port = server.PortCreate("trunk-1-1")
        capture = port.RxCaptureBasicAdd()
        capture.ResultGet()
        sim.ctl.add_fault("Capture.Clear", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])

        helper = signal_when_held(sim)
        try:
            # An "error" filter would not show the warning: the KeyboardInterrupt
            # already set takes precedence over it.
            with warnings.catch_warnings(record=True) as warned, pytest.raises(KeyboardInterrupt):
                warnings.simplefilter("always")
                port.RxCaptureBasicRemove(capture)
        finally:
            assert helper.wait() == 0
        assert [str(warning.message) for warning in warned] == []
        assert port.RxCaptureBasicGet() == []
        with pytest.raises(ReferenceError):
            capture.FilterGet()
        assert sim.ctl.release_held() == 1
        assert server.TimestampGet() > 0
    finally:
        bm.BM().ServerRemove(server)


def ipv6_groups_and_echoes(port):
    """An MLD protocol with three sessions, one with its counters, and two
    ICMPv6 echo sessions: each is destroyed by a request the removal waits for."""
    ipv6 = port.Layer3IPv6Set()
    mld = ipv6.ProtocolMldGet()
    mld.SessionV1Add("ff3e::1").SessionInfoGet()
    mld.SessionV1Add("ff3e::2")
    mld.SessionV2Add("ff3e::3")
    ipv6.ProtocolIcmpGet().SessionAdd()
    ipv6.ProtocolIcmpGet().SessionAdd()


def ipv4_groups_and_a_capture(port):
    """IGMP sessions with their counters and the protocol's, and a capture
    whose snapshot clears its frames."""
    igmp = port.Layer3IPv4Set().ProtocolIgmpGet()
    igmp.ProtocolInfoGet()
    igmp.SessionV2Add("239.1.1.1").SessionInfoGet()
    igmp.SessionV3Add("239.1.1.2").SessionInfoGet()
    port.RxCaptureBasicAdd().ResultGet()


# (label, what the port holds, {command the removal waits for: how many times})
SEVERAL_STEPS = [
    ("IPv6 groups and echo sessions", ipv6_groups_and_echoes,
     {"MLD.Destroy": 1, "MLD.SessionInfo.Destroy": 1, "MLD.DestroySession": 3, "ICMPv6.DestroySession": 2}),
    ("IPv4 groups and a capture", ipv4_groups_and_a_capture,
     {"IGMP.ProtocolInfo.Destroy": 1, "IGMP.SessionInfo.Destroy": 2, "IGMP.DestroySession": 2, "Capture.Clear": 1}),
]


@pytest.mark.parametrize("holds, awaited", [row[1:] for row in SEVERAL_STEPS], ids=[row[0] for row in SEVERAL_STEPS])
def test_ctrl_c_during_a_removal_of_several_server_steps_sends_every_step_and_waits_no_more(bm, sim, holds, awaited):
    # Every reply the removal would wait for is held: Ctrl-C ends the first
    # wait, and the removal goes on sending the rest without waiting for any
    # (else each further held reply would keep it until its time limit).
    server = bm.BM().ServerAdd(sim.host, sim.port)
    try:
        port = server.PortCreate("trunk-1-1")
        port.Layer2EthIISet()
        holds(port)
        for command, count in awaited.items():
            sim.ctl.add_fault(command, "hold", [Int32(0), Int64(HOLD_LIMIT_NS)], count=count)

        helper = signal_when_held(sim)
        try:
            with warnings.catch_warnings(record=True) as warned, pytest.raises(KeyboardInterrupt):
                warnings.simplefilter("always")
                server.PortDestroy(port)
        finally:
            assert helper.wait() == 0
        assert [str(warning.message) for warning in warned] == []
        # Each request ran on the server, its reply held there.
        deadline = time.monotonic() + PATIENCE_SECONDS
        while sim.ctl.held_count() < sum(awaited.values()) and time.monotonic() < deadline:
            time.sleep(0.01)
        assert sim.ctl.release_held() == sum(awaited.values())
        # Once this call is answered, every request sent before it has run.
        assert server.TimestampGet() >= 0
        assert [(item.kind, item.id) for item in sim.ctl.objects() if item.owner != -1] == []
    finally:
        bm.BM().ServerRemove(server)
