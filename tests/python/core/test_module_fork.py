"""A process forked from a connected script (os.fork) ends at once with its
own status and touches nothing of the parent's connections, which the parent
goes on using; the parent's teardown at exit still removes everything. Against
a simulator that keeps what a closed connection owned, as a real server does,
so that whatever a teardown missed stays in its object table."""

import subprocess
import sys

import pytest

# How long a process may take to end: generous, never a measure of speed.
EXIT_SECONDS = 60

# A connection with a port and a stream, a child forked while the library's
# threads run; the parent says how the child ended, uses its connection
# again, then ends when the test says so.
SCRIPT = r"""
import os
import sys
import burstmill

host, port, ending = sys.argv[1], int(sys.argv[2]), sys.argv[3]
server = burstmill.BM().ServerAdd(host, port, 60 * 10**9)
made = server.PortCreate("trunk-1-1")
made.TxStreamAdd()
child = os.fork()
if child == 0:
    if ending == "an exception":
        raise RuntimeError("the child failed")
    sys.exit(3)
_, status = os.waitpid(child, 0)
print("child", os.waitstatus_to_exitcode(status), flush=True)
made.TxStreamAdd()
print("ready", flush=True)
sys.stdin.readline()
"""

ENDINGS = {"sys.exit(3)": 3, "an exception": 1}


@pytest.mark.parametrize("ending", ENDINGS)
def test_a_forked_child_ends_with_its_status_leaving_the_parents_connection_alone(bm, start_sim, ending):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    before = set(control.objects())
    process = subprocess.Popen([sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), ending],
                               stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        child = process.stdout.readline()
        ready = process.stdout.readline()
        made = set(control.objects()) - before
        destroyed = [entry.command for entry in control.journal() if entry.command.endswith(".Destroy")]
        output, errors = process.communicate("\n", timeout=EXIT_SECONDS)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    assert (child, ready) == (f"child {ENDINGS[ending]}\n", "ready\n"), errors
    assert "terminate called" not in errors and "Fatal Python error" not in errors, errors
    # The child destroyed nothing: the parent's port and both its streams are there.
    assert not destroyed
    assert len(made) == 3, sorted(made)
    assert process.returncode == 0, errors
    own = control.connection_id()
    for connection in {entry.connection for entry in control.journal()} - {own}:
        control.wait_closed(connection)
    assert set(control.objects()) == before
