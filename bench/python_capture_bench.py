"""What downloading a capture costs from Python, by its size.

A burstmill-sim with a manual clock is started here; for each size (10,000,
100,000 and 1,000,000 frames of 64 bytes) a stream sends that many frames from
one port to another whose capture records them, the clock moves past the last
one, and then:
  download    capture.ResultGet(): the snapshot and every frame, 1000 per request
  FramesGet   the frames as a Python list of handles
  teardown    destroying the ports, the snapshot and its frames with them
Reported per frame, with median and spread over the runs, and the goals: the
per-frame cost of the download, and of download and FramesGet together, stays
within 1.2x from 10,000 to 1,000,000 frames, and download and FramesGet
together bring at least 1,000,000 frames/s.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_capture_bench.py <build>
(scripts/run-bench does this).
"""

import gc
import pathlib
import sys
import time

import burstmill
from benchfigure import figure
from benchsim import SimClock, running_sim

BENCH = "python_capture_bench"
RUNS = {10000: 5, 100000: 3, 1000000: 3}
GAP_NS = 1000
RECEIVER_MAC = "00:00:5e:00:53:b2"
GOAL_LINEARITY = 1.2
GOAL_FRAMES_PER_SECOND = 1e6


def frame_hex():
    header = (RECEIVER_MAC.replace(":", "") + "00005e0053a10800" + "4500" + "0032" + "00000000" + "4011" + "0000"
              + "c0000201" + "01010102" + "10001000001e0000")
    return header + "00" * (64 - len(header) // 2)


def one_run(server, clock, frames):
    """Fills a capture with `frames` frames; returns the seconds of the
    download, of FramesGet and of the teardown."""
    sender, receiver = server.PortCreate("trunk-1-2"), server.PortCreate("trunk-1-2")
    receiver.Layer2EthIISet().AddressSet(RECEIVER_MAC)
    capture = receiver.RxCaptureBasicAdd()
    capture.Start()
    stream = sender.TxStreamAdd()
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(GAP_NS)
    stream.FrameAdd().BytesSet(frame_hex())
    server.PortsStart([sender, receiver])
    stream.Start()
    clock.advance(frames * GAP_NS + 10**9)
    gc.collect()

    start = time.perf_counter()
    result = capture.ResultGet()
    downloaded = time.perf_counter()
    handles = result.FramesGet()
    listed = time.perf_counter()
    if len(handles) != frames:
        raise SystemExit(f"the capture holds {len(handles)} frames, not {frames}")
    del handles, result, capture, stream
    gc.collect()
    torn = time.perf_counter()
    server.PortDestroy(receiver)
    server.PortDestroy(sender)
    torn = time.perf_counter() - torn
    return downloaded - start, listed - downloaded, torn


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    if not hasattr(burstmill.BurstmillPort, "RxCaptureBasicAdd"):
        print("captures are not published in this build: nothing to measure")
        return 0
    with running_sim(build, "--test-control", "--clock", "manual") as sim_port:
        clock = SimClock(sim_port)
        server = burstmill.BM().ServerAdd("127.0.0.1", sim_port)
        try:
            one_run(server, clock, 1000)  # first-use costs
            runs = {count: [one_run(server, clock, count) for _ in range(repeat)] for count, repeat in RUNS.items()}
        finally:
            burstmill.BM().ServerRemove(server)
            clock.close()

    print("capture download from Python, per frame (64-byte frames)")
    per_frame = {}
    for count, times in runs.items():
        per_frame[count] = [d / count * 1e9 for d, _, _ in times]
        figure(BENCH, f"download of {count:,} frames, per frame", per_frame[count], "ns")
        figure(BENCH, f"FramesGet of {count:,} frames, per frame", [f / count * 1e9 for _, f, _ in times], "ns")
        figure(BENCH, f"teardown of {count:,} frames, per frame", [t / count * 1e9 for _, _, t in times], "ns")
    smallest, largest = min(runs), max(runs)
    base = sorted(per_frame[smallest])[len(per_frame[smallest]) // 2]
    figure(BENCH, f"download per frame, {largest:,} over {smallest:,}", [v / base for v in per_frame[largest]],
           "x", ("<=", GOAL_LINEARITY))
    both = {count: [(d + f) / count * 1e9 for d, f, _ in times] for count, times in runs.items()}
    base = sorted(both[smallest])[len(both[smallest]) // 2]
    figure(BENCH, f"download and FramesGet per frame, {largest:,} over {smallest:,}",
           [v / base for v in both[largest]], "x", ("<=", GOAL_LINEARITY))
    figure(BENCH, f"download and FramesGet of {largest:,} frames", [largest / (d + f) for d, f, _ in runs[largest]],
           "frames/s", (">=", GOAL_FRAMES_PER_SECOND))
    return 0


if __name__ == "__main__":
    sys.exit(main())
