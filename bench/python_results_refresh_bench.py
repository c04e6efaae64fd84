"""What refreshing many stream results costs from Python, batched and not.

Two burstmill-sim processes are started here on ephemeral ports: one modern,
which serves "Stream.GetCounters/Batch", and one with the legacy profile,
which does not, so the client falls back to one "Stream.GetCounters" per
stream. On the modern one, N streams (N = 10,000 and 50,000) are created on
one port and their snapshots taken; each repetition then refreshes all of them
with one BM().ResultsRefresh(list) call. Reported per result: wall time and
this process's CPU time (the API thread and the connection's input/output
thread; the simulator's CPU is not counted), the growth of the process's
resident memory per refreshed snapshot (taking the snapshots and refreshing
them once), and how the per-result cost at 50,000 compares with 10,000
(linear when about 1). The fallback is timed at 10,000 for comparison.

At the end, in fresh interpreters, what 10,000 refreshed stream snapshots add
to the Python process that holds them: meant to stay within 0.5 KB each.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_results_refresh_bench.py <build>
(scripts/run-bench does this).
"""

import gc
import pathlib
import statistics
import sys
import tempfile
import time

import burstmill
import benchmemory
from benchsim import running_sim

SIZES = (10000, 50000)
BATCHED_REPETITIONS = 9
# The fallback costs about one round trip per stream: fewer repetitions keep
# the whole bench under a minute.
SINGLE_REPETITIONS = 3
# Timed repetitions of one case stop early once they took this long, so that a
# slow server or build still ends the bench in reasonable time (with fewer runs).
BUDGET_SECONDS = 10

GOAL_WALL_US = 1.5
GOAL_CPU_US = 1.0
GOAL_KB_PER_SNAPSHOT = 0.5
# Per-result cost at the largest N over the smallest; above this it is not linear.
GOAL_LINEARITY = 1.2


def resident_bytes():
    with open("/proc/self/statm") as statm:
        return int(statm.read().split()[1]) * 4096


def measure(port_number, count, repetitions):
    """Creates `count` streams on one server, takes their snapshots and refreshes
    them once (the memory this costs is measured), then times `repetitions`
    refreshes of all of them. Returns (wall ns, CPU ns) per repetition and the
    resident bytes per snapshot."""
    server = burstmill.BM().ServerAdd("127.0.0.1", port_number)
    try:
        port = server.PortCreate("nontrunk-1")
        streams = [port.TxStreamAdd() for _ in range(count)]
        root = burstmill.BM()
        gc.collect()
        before = resident_bytes()
        snapshots = [stream.ResultGet() for stream in streams]
        root.ResultsRefresh(snapshots)
        gc.collect()
        bytes_per_snapshot = (resident_bytes() - before) / count
        times = []
        while len(times) < repetitions and sum(wall for wall, _ in times) < BUDGET_SECONDS * 1e9:
            wall_start, cpu_start = time.perf_counter_ns(), time.process_time_ns()
            root.ResultsRefresh(snapshots)
            times.append((time.perf_counter_ns() - wall_start, time.process_time_ns() - cpu_start))
        return times, bytes_per_snapshot
    finally:
        burstmill.BM().ServerRemove(server)


def spread(values):
    if len(values) < 2:
        return 0.0
    quartiles = statistics.quantiles(values, n=4)
    return quartiles[2] - quartiles[0]


def per_result_us(values_ns, count):
    return [value / count / 1e3 for value in values_ns]


def verdict(value, goal):
    return "within" if value <= goal else "OUTSIDE"


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    if not hasattr(burstmill.Stream, "ResultGet"):
        print("the stream does not publish ResultGet in this build: nothing to measure")
        return 0
    with tempfile.NamedTemporaryFile("w", suffix=".conf") as legacy_config:
        legacy_config.write("profile legacy\n")
        legacy_config.flush()
        with running_sim(build) as modern_port, running_sim(build, "--config", legacy_config.name) as legacy_port:
            batched = {count: measure(modern_port, count, BATCHED_REPETITIONS) for count in SIZES}
            single, _ = measure(legacy_port, SIZES[0], SINGLE_REPETITIONS)

    wall_median = {}
    for count, (times, bytes_per_snapshot) in batched.items():
        wall = per_result_us([w for w, _ in times], count)
        cpu = per_result_us([c for _, c in times], count)
        wall_median[count] = statistics.median(wall)
        cpu_median = statistics.median(cpu)
        kb = bytes_per_snapshot / 1024
        print(f"ResultsRefresh of {count} snapshots with \"/Batch\" ({len(times)} runs):"
              f" wall {wall_median[count]:.2f} us per result (IQR {spread(wall):.2f}),"
              f" client CPU {cpu_median:.2f} us per result (IQR {spread(cpu):.2f})")
        print(f"  wall {verdict(wall_median[count], GOAL_WALL_US)} the goal of {GOAL_WALL_US} us,"
              f" CPU {verdict(cpu_median, GOAL_CPU_US)} the goal of {GOAL_CPU_US} us;"
              f" {kb:.2f} KB per refreshed snapshot ({verdict(kb, GOAL_KB_PER_SNAPSHOT)}"
              f" the goal of {GOAL_KB_PER_SNAPSHOT} KB)")
    linearity = wall_median[SIZES[-1]] / wall_median[SIZES[0]]
    print(f"per-result wall time at {SIZES[-1]} over {SIZES[0]}: {linearity:.2f}"
          f" ({verdict(linearity, GOAL_LINEARITY)} linear, goal at most {GOAL_LINEARITY})")
    single_us = statistics.median(per_result_us([w for w, _ in single], SIZES[0]))
    print(f"ResultsRefresh of {SIZES[0]} snapshots with single requests (legacy, {len(single)} runs):"
          f" {single_us:.2f} us per result, {single_us / wall_median[SIZES[0]]:.0f}x the batched refresh")
    return 0


# ---- Memory per refreshed snapshot ---------------------------------------

MEMORY_SNAPSHOTS = 10000
MEMORY_RUNS = 3
GOAL_BYTES_PER_SNAPSHOT = 512


def snapshot_footprint(build):
    """Per-snapshot growth of this process for MEMORY_SNAPSHOTS stream
    snapshots taken and refreshed once in a batch, the streams already there
    (one fresh interpreter, bench/benchmemory.py)."""
    with running_sim(pathlib.Path(build)) as sim_port:
        server = burstmill.BM().ServerAdd("127.0.0.1", sim_port)
        try:
            port = server.PortCreate("nontrunk-1")
            streams = [port.TxStreamAdd() for _ in range(MEMORY_SNAPSHOTS)]
            burstmill.BM().ResultsRefresh([port.TxStreamAdd().ResultGet()])  # first-use costs
            footprint = benchmemory.Footprint()
            footprint.start()
            snapshots = [stream.ResultGet() for stream in streams]
            burstmill.BM().ResultsRefresh(snapshots)
            return footprint.stop(len(snapshots))
        finally:
            burstmill.BM().ServerRemove(server)


def memory_main(build):
    if not hasattr(burstmill.Stream, "ResultGet"):
        return 0
    benchmemory.describe(f"{MEMORY_SNAPSHOTS:,} refreshed stream snapshots",
                         benchmemory.fresh_runs("python_results_refresh_bench", "snapshot_footprint", MEMORY_RUNS,
                                                build),
                         GOAL_BYTES_PER_SNAPSHOT)
    return 0


if __name__ == "__main__":
    status = main()
    sys.exit(status or memory_main(pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")))
