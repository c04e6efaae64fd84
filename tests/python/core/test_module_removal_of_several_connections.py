"""Removals of several connections at once against one server that answers
nothing: `DestroyInstance` removes each connection within its own time limit
and names each server in its own warning; `ServerRemoveAll` warns once its
list is consistent, so that a warning handler calling back into the library
finds the removed servers gone. Against simulators that keep what a closed
connection owned, as a real server does."""

import re
import warnings

import pytest
from childscript import ToldScript

SHORT_LIMIT_SECONDS = 1
# Long enough for the set-up on a busy machine; the healthy server's.
LONG_LIMIT_SECONDS = 30
STREAMS = 2

# Connects to each (port, limit) pair in turn, makes a port with streams on
# each, says so, then destroys the root and prints what it warned.
SCRIPT = r"""
import sys
import warnings
import burstmill

host, streams = sys.argv[1], int(sys.argv[2])
root = burstmill.BM()
for port, limit in zip(sys.argv[3::2], sys.argv[4::2]):
    made = root.ServerAdd(host, int(port), int(limit) * 10**9).PortCreate("trunk-1-1")
    for _ in range(streams):
        made.TxStreamAdd()
print("ready", flush=True)
sys.stdin.readline()
with warnings.catch_warnings(record=True) as seen:
    warnings.simplefilter("always")
    burstmill.Burstmill.DestroyInstance()
for each in seen:
    print("warning:", each.message, flush=True)
"""

LEFT = re.compile(r"may have left (\d+) objects \(with what they hold\) on (\S+): "
                  r"the server did not answer their removal")


def test_destroy_instance_names_each_server_and_gives_each_its_own_time_limit(bm, start_sim):
    healthy, silent = (start_sim("--port", "0", "--test-control", "--keep-closed-objects") for _ in range(2))
    control = silent.control(silent.connect())
    # The healthy one first: its limit and its name must not be the other's.
    try:
        with ToldScript(SCRIPT, [healthy.host, STREAMS, healthy.port, LONG_LIMIT_SECONDS, silent.port,
                                 SHORT_LIMIT_SECONDS]) as process:
            control.add_fault("*", "no-reply", count=-1)
            process.go()
            output, errors = process.finish()
    finally:
        control.clear_faults()
    assert process.returncode == 0, errors
    assert LEFT.findall(output) == [(str(STREAMS + 1), f"{silent.host}:{silent.port}")], output + errors


def test_server_remove_all_warns_once_the_list_is_consistent(bm, start_sim):
    silent = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = silent.control(silent.connect())
    root = bm.BM()
    servers = [root.ServerAdd(silent.host, silent.port, SHORT_LIMIT_SECONDS * 10**9) for _ in range(2)]
    for server in servers:
        server.PortCreate("trunk-1-1").TxStreamAdd()
    seen = []

    def handler(message, *rest):
        # A call back into the library from the warning handler.
        seen.append((str(message), root.ServerCount(), len(root.ServerGet())))

    control.add_fault("*", "no-reply", count=-1)
    try:
        with warnings.catch_warnings():
            warnings.simplefilter("always")
            warnings.showwarning = handler
            root.ServerRemoveAll()
    finally:
        control.clear_faults()
    assert [(count, listed) for _, count, listed in seen] == [(0, 0)] * len(servers), seen
    assert all(LEFT.search(message) for message, _, _ in seen), seen
