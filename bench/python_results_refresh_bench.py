"""What refreshing many stream results costs from Python, batched and not.

Two burstmill-sim processes are started here on ephemeral ports: one modern,
which serves "Stream.GetCounters/Batch", and one with the legacy profile,
which does not, so the client falls back to one "Stream.GetCounters" per
stream. On each, 10,000 streams are created on one port and their snapshots
taken; each repetition then refreshes all of them with one
BM().ResultsRefresh(list) call. The batched refresh is meant to stay under
50 ms and at least 50x faster than the fallback.

At the end, in fresh interpreters, what 10,000 refreshed stream snapshots add
to the Python process that holds them: meant to stay within 0.5 KB each.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_results_refresh_bench.py <build>
(scripts/run-bench does this).
"""

import pathlib
import statistics
import sys
import tempfile
import time

import burstmill
import benchmemory
from benchsim import running_sim

STREAMS = 10000
BATCHED_REPETITIONS = 9
# The fallback costs about one round trip per stream: fewer repetitions keep
# the whole bench under a minute.
SINGLE_REPETITIONS = 3
# Timed repetitions of one side stop early once they took this long, so that a
# slow server or build still ends the bench in reasonable time (with fewer runs).
BUDGET_SECONDS = 10
GOAL_BATCHED_MS = 50
GOAL_RATIO = 50


def refresh_times_ns(port_number, repetitions):
    """Creates STREAMS streams with their snapshots on one server, then times
    `repetitions` refreshes of all of them (after one untimed warm-up), fewer
    when they exceed BUDGET_SECONDS."""
    server = burstmill.BM().ServerAdd("127.0.0.1", port_number)
    try:
        port = server.PortCreate("nontrunk-1")
        snapshots = [port.TxStreamAdd().ResultGet() for _ in range(STREAMS)]
        root = burstmill.BM()
        root.ResultsRefresh(snapshots)
        times = []
        while len(times) < repetitions and sum(times) < BUDGET_SECONDS * 1e9:
            start = time.perf_counter_ns()
            root.ResultsRefresh(snapshots)
            times.append(time.perf_counter_ns() - start)
        return times
    finally:
        burstmill.BM().ServerRemove(server)


def describe(name, times_ns):
    median = statistics.median(times_ns)
    quartiles = statistics.quantiles(times_ns, n=4) if len(times_ns) > 1 else [times_ns[0]] * 3
    spread = quartiles[2] - quartiles[0]
    print(f"{name}: median {median / 1e6:.1f} ms per {STREAMS} snapshots ({len(times_ns)} runs),"
          f" spread (IQR) {spread / 1e6:.1f} ms, min {min(times_ns) / 1e6:.1f} ms, max {max(times_ns) / 1e6:.1f} ms")
    return median


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    if not hasattr(burstmill.Stream, "ResultGet"):
        print("the stream does not publish ResultGet in this build: nothing to measure")
        return 0
    with tempfile.NamedTemporaryFile("w", suffix=".conf") as legacy_config:
        legacy_config.write("profile legacy\n")
        legacy_config.flush()
        with running_sim(build) as modern_port, running_sim(build, "--config", legacy_config.name) as legacy_port:
            batched = refresh_times_ns(modern_port, BATCHED_REPETITIONS)
            single = refresh_times_ns(legacy_port, SINGLE_REPETITIONS)

    batched_ms = describe("ResultsRefresh with \"/Batch\"", batched) / 1e6
    single_ms = describe("ResultsRefresh with single requests (legacy)", single) / 1e6
    ratio = single_ms / batched_ms
    verdict = "within" if batched_ms < GOAL_BATCHED_MS and ratio >= GOAL_RATIO else "OUTSIDE"
    print(f"batched {batched_ms:.1f} ms, {ratio:.0f}x faster than single requests"
          f" ({verdict} the goal of under {GOAL_BATCHED_MS} ms and at least {GOAL_RATIO}x)")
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
