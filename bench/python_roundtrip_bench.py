"""The cost Python adds to a server round trip.

Times BurstmillServer.TimestampGet from Python against a burstmill-sim started
here on an ephemeral port, and puts its median per-call time beside the C++
client's synchronous round trip (BM_ClientSyncCall of rpc_bench). The module's
wrappers are meant to add at most 3 us per call.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_roundtrip_bench.py <build>
(scripts/run-bench does this after the C++ benchmarks).
"""

import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

import burstmill
from benchsim import running_sim

REPETITIONS = 15
CALLS_PER_REPETITION = 2000
WARM_UP_CALLS = 500
GOAL_NS = 3000


def python_call_times_ns(port):
    """Per-call times of TimestampGet, one value per repetition."""
    server = burstmill.BM().ServerAdd("127.0.0.1", port)
    try:
        for _ in range(WARM_UP_CALLS):
            server.TimestampGet()
        times = []
        for _ in range(REPETITIONS):
            start = time.perf_counter_ns()
            for _ in range(CALLS_PER_REPETITION):
                server.TimestampGet()
            times.append((time.perf_counter_ns() - start) / CALLS_PER_REPETITION)
        return times
    finally:
        burstmill.BM().ServerRemove(server)


def cpp_sync_call_median_ns(rpc_bench):
    """The median real time of BM_ClientSyncCall as rpc_bench reports it."""
    # The program's console reporter is its own; the JSON report goes to a file.
    with tempfile.NamedTemporaryFile(suffix=".json") as out:
        subprocess.run([str(rpc_bench), "--benchmark_filter=BM_ClientSyncCall", f"--benchmark_out={out.name}",
                        "--benchmark_out_format=json"], stdout=subprocess.DEVNULL, check=True)
        report = json.load(out)
    for row in report["benchmarks"]:
        if row["name"].startswith("BM_ClientSyncCall") and row.get("aggregate_name") == "median":
            scale = {"ns": 1, "us": 1e3, "ms": 1e6, "s": 1e9}[row["time_unit"]]
            return row["real_time"] * scale
    raise SystemExit(f"{rpc_bench} reported no median for BM_ClientSyncCall")


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    with running_sim(build) as port:
        times = python_call_times_ns(port)
    median = statistics.median(times)
    quartiles = statistics.quantiles(times, n=4)
    print(f"Python TimestampGet: median {median / 1000:.2f} us, spread (IQR) {(quartiles[2] - quartiles[0]) / 1000:.2f} us,"
          f" min {min(times) / 1000:.2f} us, max {max(times) / 1000:.2f} us"
          f" ({REPETITIONS} x {CALLS_PER_REPETITION} calls)")
    rpc_bench = build / "bench" / "rpc_bench"
    if not rpc_bench.exists():
        print(f"{rpc_bench} not built: no C++ round trip to compare with")
        return 0
    cpp = cpp_sync_call_median_ns(rpc_bench)
    added = median - cpp
    verdict = "within" if added <= GOAL_NS else "OVER"
    print(f"C++ BM_ClientSyncCall: median {cpp / 1000:.2f} us")
    print(f"Python adds {added / 1000:.2f} us per call ({verdict} the goal of {GOAL_NS / 1000:.0f} us)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
