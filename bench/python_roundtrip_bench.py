"""The cost Python adds to a server round trip.

Times BurstmillServer.TimestampGet from Python against a burstmill-sim started
here on an ephemeral port, and the same call made from C++ (call_latency_bench
--serve, connected to the same simulator) in the same rounds, alternating, so
that both see the same machine load. Prints the median per-call time of each,
and the median and spread of the per-round ratio beside its goal (Python at
most 1.1x the C++ call); also the time Python adds per call (meant to stay
under 3 us), how many cores the calling process keeps busy (CPU time over
wall time of a loop of calls: one at most) and, counted by `perf stat` when it
is there, the system calls and context switches of the calling process per
call (at most 4 system calls).

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_roundtrip_bench.py <build>
(scripts/run-bench does this after the C++ benchmarks).
"""

import os
import pathlib
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

import burstmill
from benchfigure import figure
from benchsim import running_sim

BENCH = "python_roundtrip_bench"
COUNTED_CALLS = 20000
GOAL_SYSTEM_CALLS = 4
GOAL_BUSY_CORES = 1.0

ROUNDS = 15
CALLS_PER_ROUND = 5000
WARM_UP_CALLS = 1000
ADDED_GOAL_NS = 3000
RATIO_GOAL = 1.1


class CppCaller:
    """call_latency_bench --serve: C++ TimestampGet rounds on request."""

    def __init__(self, program, port):
        self.process = subprocess.Popen([str(program), "--serve", f"--port={port}"], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, text=True)
        if self.process.stdout.readline().strip() != "ready":
            raise SystemExit(f"{program} --serve did not start")

    def ns_per_call(self, calls):
        self.process.stdin.write(f"{calls}\n")
        self.process.stdin.flush()
        return float(self.process.stdout.readline())

    def close(self):
        self.process.stdin.close()
        self.process.wait()


def python_ns_per_call(server, calls, cores=None):
    start, cpu = time.perf_counter_ns(), time.process_time_ns()
    for _ in range(calls):
        server.TimestampGet()
    wall = time.perf_counter_ns() - start
    if cores is not None:
        cores.append((time.process_time_ns() - cpu) / wall)
    return wall / calls


def counted_per_call(server, calls):
    """System calls and context switches of this process (every thread) per
    call, counted by perf stat; None without perf or its permission."""
    if shutil.which("perf") is None:
        return None
    with tempfile.NamedTemporaryFile("r", suffix=".csv") as out:
        perf = subprocess.Popen(["perf", "stat", "-x,", "-o", out.name, "-e", "raw_syscalls:sys_enter,context-switches",
                                 "-p", str(os.getpid())], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(0.5)
        for _ in range(calls):
            server.TimestampGet()
        perf.send_signal(signal.SIGINT)
        perf.wait()
        counts = {}
        for line in out.read().splitlines():
            fields = line.split(",")
            if len(fields) > 2 and fields[0].isdigit():
                counts[fields[2]] = int(fields[0])
    if "raw_syscalls:sys_enter" not in counts:
        return None
    return counts["raw_syscalls:sys_enter"] / calls, counts.get("context-switches", 0) / calls


def spread(values):
    quartiles = statistics.quantiles(values, n=4)
    return f"[{quartiles[0]:.2f}..{quartiles[2]:.2f}]"


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    program = build / "bench" / "call_latency_bench"
    with running_sim(build) as port:
        server = burstmill.BM().ServerAdd("127.0.0.1", port)
        cpp = CppCaller(program, port) if program.exists() else None
        try:
            python_ns_per_call(server, WARM_UP_CALLS)
            python_times, cpp_times, cores = [], [], []
            for _ in range(ROUNDS):
                python_times.append(python_ns_per_call(server, CALLS_PER_ROUND, cores))
                if cpp:
                    cpp_times.append(cpp.ns_per_call(CALLS_PER_ROUND))
            counted = counted_per_call(server, COUNTED_CALLS)
        finally:
            if cpp:
                cpp.close()
            burstmill.BM().ServerRemove(server)
    us = [t / 1000 for t in python_times]
    print(f"Python TimestampGet: median {statistics.median(us):.2f} us {spread(us)}"
          f" ({ROUNDS} rounds x {CALLS_PER_ROUND} calls)")
    figure(BENCH, "Python TimestampGet, per call", us, "us")
    figure(BENCH, "busy cores of a script calling in a loop", cores, "cores", ("<=", GOAL_BUSY_CORES))
    if counted:
        figure(BENCH, "system calls per call (perf stat)", [counted[0]], "calls", ("<=", GOAL_SYSTEM_CALLS))
        figure(BENCH, "context switches per call (perf stat)", [counted[1]], "switches")
    else:
        print("perf stat is not available: system calls per call not counted")
    if not cpp_times:
        print(f"{program} not built: no C++ call to compare with")
        return 0
    cpp_us = [t / 1000 for t in cpp_times]
    print(f"C++ TimestampGet:    median {statistics.median(cpp_us):.2f} us {spread(cpp_us)} (same rounds)")
    ratios = [p / c for p, c in zip(python_times, cpp_times)]
    ratio = statistics.median(ratios)
    print(f"Python / C++ within each round: {ratio:.2f}x {spread(ratios)} (min {min(ratios):.2f}, max {max(ratios):.2f})"
          f"   goal <= {RATIO_GOAL}   {'met' if ratio <= RATIO_GOAL else 'NOT MET'}")
    figure(BENCH, "Python / C++ TimestampGet", ratios, "x", ("<=", RATIO_GOAL))
    added = statistics.median([p - c for p, c in zip(python_times, cpp_times)])
    print(f"Python adds {added / 1000:.2f} us per call"
          f" ({'within' if added <= ADDED_GOAL_NS else 'OVER'} the goal of {ADDED_GOAL_NS / 1000:.0f} us)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
