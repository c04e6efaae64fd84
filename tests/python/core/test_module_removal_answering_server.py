"""A removal of thousands of objects at a short time limit, on a server that
answers every request: the time limit bounds the server's silence, not the
removal's work, so `ServerRemove` and the teardown at exit alike go on until
every destroy has been answered, leave nothing and warn nothing. A server that
answers some destroys and never others is given up on once it has said nothing
for the limit, and what is reported left is exactly what it did not answer.
Against a simulator that keeps what a closed connection owned, as a real
server does."""

import re

import pytest
from childscript import ToldScript

# The shortest time limit there is, which the removals below outlast.
TIME_LIMIT_SECONDS = 1
# Where the server is to be given up on: long enough that a simulator starved
# of a busy machine's cores is not taken for one that went silent while it
# still had destroys to serve, which would then be counted left though served.
STALLED_LIMIT_SECONDS = 3
PORTS = 3000
STREAMS = 2

# Makes the ports with their streams, says so, then removes the connection or
# exits as the test says, with what the library warns on standard error.
SCRIPT = r"""
import sys
import warnings
import burstmill

limit, ports, streams, host, port, how = (int(sys.argv[1]), int(sys.argv[2]), int(sys.argv[3]), sys.argv[4],
                                          int(sys.argv[5]), sys.argv[6])
warnings.simplefilter("always")
warnings.showwarning = lambda message, *rest: print("warning:", message, file=sys.stderr, flush=True)
root = burstmill.BM()
server = root.ServerAdd(host, port, limit * 10**9)
for _ in range(ports):
    made = server.PortCreate("trunk-1-1")
    for _ in range(streams):
        made.TxStreamAdd()
print("ready", flush=True)
sys.stdin.readline()
if how == "ServerRemove":
    root.ServerRemove(server)
    print("removed", flush=True)
"""

LEFT = re.compile(r"may have left (\d+) objects? \(with what (?:they|it) holds?\) on (\S+): "
                  r"the server did not answer (?:their|its) removal")


def run_script(simulator, control, how, stall=None, limit=TIME_LIMIT_SECONDS):
    """Runs SCRIPT against `simulator`, calls `stall` once the objects are
    made, and returns (objects made, objects left of them, standard error)."""
    before = set(control.objects())
    with ToldScript(SCRIPT, [limit, PORTS, STREAMS, simulator.host, simulator.port, how]) as process:
        made = set(control.objects()) - before
        script = control.journal()[-1].connection
        if stall is not None:
            stall(control)
        process.go()
        output, errors = process.finish()
    assert process.returncode == 0, errors
    if how == "ServerRemove":
        assert output.endswith("removed\n"), errors
    # Once the server has run all it was sent: only then may the faults go.
    control.wait_closed(script)
    control.clear_faults()
    return made, set(control.objects()) & made, errors


@pytest.mark.parametrize("how", ["ServerRemove", "exit"])
def test_a_removal_of_thousands_of_objects_on_an_answering_server_leaves_nothing_at_a_short_limit(
        bm, start_sim, how):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    made, left, errors = run_script(simulator, control, how)
    assert len(made) >= PORTS * (STREAMS + 1)
    assert not left, f"{len(left)} objects left; {errors}"
    assert not LEFT.search(errors), errors


@pytest.mark.parametrize("how", ["ServerRemove", "exit"])
def test_a_server_that_stops_answering_some_destroys_is_given_up_and_the_count_reported_is_what_it_left(
        bm, start_sim, how):
    simulator = start_sim("--port", "0", "--test-control", "--keep-closed-objects")
    control = simulator.control(simulator.connect())
    served = PORTS // 2
    # The ports after the first `served` neither go nor answer; everything
    # else is served as it comes.
    made, left, errors = run_script(
        simulator, control, how,
        stall=lambda control: control.add_fault("Port.Destroy", "no-reply", count=-1, skip=served),
        limit=STALLED_LIMIT_SECONDS)
    reports = LEFT.findall(errors)
    assert [server for _, server in reports] == [f"{simulator.host}:{simulator.port}"], errors
    assert int(reports[0][0]) == len(left) == PORTS - served, errors
    assert {each.kind for each in left} == {"port"}
