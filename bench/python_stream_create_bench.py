"""What creating streams costs from Python, beside the bare round trip.

Against a burstmill-sim started here on an ephemeral port, each repetition
creates 1,000 streams on one port (TxStreamAdd, one request each), then gives
each one frame (FrameAdd: "Frame.Create", then the reads of the frame's
switches the server lists, sent together), and times 1,000 no-op round trips
(BurstmillServer.TimestampGet, one request each) on the same connection: the
floor. Stream creation is meant to stay within 1.5x of the floor per call.

Then, in fresh interpreters (bench/benchmemory.py), what 10,000 streams with
one frame each add to the Python process that holds them: meant to stay
within 1 KB per stream with its frame.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_stream_create_bench.py <build>
(scripts/run-bench does this).
"""

import pathlib
import statistics
import sys
import time

import burstmill
import benchmemory
from benchsim import running_sim

REPETITIONS = 7
STREAMS = 1000
GOAL_RATIO = 1.5
MEMORY_STREAMS = 10000
MEMORY_RUNS = 3
GOAL_BYTES_PER_STREAM = 1024


def timed_ns(call, count):
    start = time.perf_counter_ns()
    for _ in range(count):
        call()
    return time.perf_counter_ns() - start


def one_repetition(server):
    """Total ns of: 1,000 TxStreamAdd, 1,000 FrameAdd, 1,000 no-op round trips."""
    port = server.PortCreate("nontrunk-1")
    try:
        streams = []
        streams_ns = timed_ns(lambda: streams.append(port.TxStreamAdd()), STREAMS)
        frames = iter(streams)
        frames_ns = timed_ns(lambda: next(frames).FrameAdd(), STREAMS)
        floor_ns = timed_ns(server.TimestampGet, STREAMS)
        return streams_ns, frames_ns, floor_ns
    finally:
        server.PortDestroy(port)


def describe(name, totals_ns):
    median = statistics.median(totals_ns)
    quartiles = statistics.quantiles(totals_ns, n=4)
    print(f"{name}: median {median / 1e6:.1f} ms per {STREAMS} calls ({STREAMS / median * 1e9:,.0f} calls/s),"
          f" spread (IQR) {(quartiles[2] - quartiles[0]) / 1e6:.1f} ms,"
          f" min {min(totals_ns) / 1e6:.1f} ms, max {max(totals_ns) / 1e6:.1f} ms")
    return median


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    if not hasattr(burstmill.BurstmillPort, "TxStreamAdd"):
        print("the port does not publish TxStreamAdd in this build: nothing to measure")
        return 0
    with running_sim(build) as port:
        server = burstmill.BM().ServerAdd("127.0.0.1", port)
        try:
            one_repetition(server)  # warm-up
            rows = [one_repetition(server) for _ in range(REPETITIONS)]
        finally:
            burstmill.BM().ServerRemove(server)

    streams_ns, frames_ns, floor_ns = zip(*rows)
    print(f"{REPETITIONS} repetitions against one burstmill-sim")
    streams = describe("TxStreamAdd", streams_ns)
    frames = describe("FrameAdd", frames_ns)
    both = describe("TxStreamAdd + FrameAdd", [s + f for s, f in zip(streams_ns, frames_ns)])
    floor = describe("TimestampGet (floor)", floor_ns)
    verdict = "within" if streams <= GOAL_RATIO * floor else "OVER"
    print(f"TxStreamAdd costs {streams / floor:.2f}x the floor ({verdict} the goal of {GOAL_RATIO}x);"
          f" FrameAdd {frames / floor:.2f}x; a stream with its frame {both / floor:.2f}x")
    benchmemory.describe(f"{MEMORY_STREAMS:,} streams with a frame each",
                         benchmemory.fresh_runs("python_stream_create_bench", "stream_footprint", MEMORY_RUNS, build),
                         GOAL_BYTES_PER_STREAM)
    return 0


def stream_footprint(build):
    """Per-stream growth of this process for MEMORY_STREAMS streams with one
    frame each, the script holding the streams (one fresh interpreter)."""
    with running_sim(pathlib.Path(build)) as sim_port:
        server = burstmill.BM().ServerAdd("127.0.0.1", sim_port)
        try:
            port = server.PortCreate("nontrunk-1")
            port.TxStreamAdd().FrameAdd()  # first-use costs: type tables, buffers
            footprint = benchmemory.Footprint()
            footprint.start()
            streams = [port.TxStreamAdd() for _ in range(MEMORY_STREAMS)]
            for stream in streams:
                stream.FrameAdd()
            return footprint.stop(len(streams))
        finally:
            burstmill.BM().ServerRemove(server)


if __name__ == "__main__":
    sys.exit(main())
