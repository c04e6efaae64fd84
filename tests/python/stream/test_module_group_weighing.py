"""Which stream a schedule group's start refuses is the same from run to run.

Three streams that cannot all share their interface (70 %, 40 % and 25 % of
its speed, made in that order) are added to a group in the reverse order and
the group started: the simulator weighs them in the order they were made, so
the second made is refused. The module names a group's members by their
objects' addresses, which change from process to process and with what the
process allocated before; each run is therefore a fresh interpreter beside a
fresh simulator, and picks its three streams so that the second made lies
below the first in memory (when its allocator gave any such pair)."""

import subprocess
import sys

import wireclient

# A 60-byte frame takes 672 ns of a 1 Gbit/s line (trunk-1-1) with preamble,
# CRC and the least gap.
SCRIPT = """
import sys
import burstmill

host, port_number, patience_s = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
server = burstmill.BM().ServerAdd(host, port_number, int(patience_s * 1e9))
port = server.PortCreate("trunk-1-1")
address = burstmill._HandleIdentity

# Streams made before and after others are removed: the later ones may take
# the removed ones' memory, below that of streams made before them.
made = [port.TxStreamAdd() for _ in range(6)]
for removed in made[1::2]:
    port.TxStreamRemove(removed)
made = made[0::2] + [port.TxStreamAdd() for _ in range(6)]

# Three of them, in the order they were made, the second below the first in
# memory where any such pair exists.
inverted = [(x, y) for x in range(len(made)) for y in range(x + 1, len(made) - 1) if address(made[y]) < address(made[x])]
x, y = inverted[0] if inverted else (0, 1)
members = [made[x], made[y], made[y + 1]]
for other in made:
    if other not in members:
        port.TxStreamRemove(other)
for member, gap_ns in zip(members, (960, 1680, 2688)):
    member.FrameAdd()
    member.NumberOfFramesSet(-1)
    member.InterFrameGapSet(gap_ns)

group = burstmill.BM().ScheduleGroupCreate()
for member in reversed(members):
    group.MembersAdd(member)
group.Prepare()
group.Start()
conflict = burstmill.StreamRuntimeStatus.transmit_error_source_SCHEDULING_CONFLICT
print([n for n, member in enumerate(members) if member.StatusGet().ErrorSourceGet() == conflict])
group.Stop()
"""


def refused_in_a_fresh_process(start_sim):
    simulator = start_sim("--port", "0")
    result = subprocess.run(
        [sys.executable, "-c", SCRIPT, simulator.host, str(simulator.port), str(wireclient.PATIENCE_SECONDS)],
        capture_output=True,
        text=True,
    )
    assert result.returncode == 0, result.stderr
    return result.stdout.strip()


def test_a_group_start_refuses_the_same_stream_in_every_fresh_process(bm, start_sim):
    assert [refused_in_a_fresh_process(start_sim) for _ in range(2)] == ["[1]", "[1]"]
