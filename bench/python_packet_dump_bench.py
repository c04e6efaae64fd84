"""What downloading a packet dump costs from Python, beside a raw loopback
transfer of the same bytes, and how long Stop takes.

A burstmill-sim with a manual clock is started here. Each run starts a dump
of a traffic interface into a file, sends about 100 MB of 1514-byte frames
through it and moves the clock past them, so that the whole recording is on
the server at once; the download (the dump's own thread, 1 MiB per request,
written to the file) is timed from its first new byte to its last. Then Stop,
with the download caught up, is timed. In the same rounds a raw transfer of
the same number of bytes over a loopback TCP connection (one thread sending,
this one receiving into a buffer) gives the floor. Goals: the dump at least
half the raw transfer's throughput, Stop within 100 ms.

Run: PYTHONPATH=<build>/python /usr/bin/python3 bench/python_packet_dump_bench.py <build>
(scripts/run-bench does this).
"""

import pathlib
import socket
import sys
import tempfile
import threading
import time

import burstmill
from benchfigure import figure
from benchsim import SimClock, running_sim

BENCH = "python_packet_dump_bench"
RUNS = 5
FRAME_BYTES = 1514
PCAP_HEADER_BYTES, RECORD_HEADER_BYTES = 24, 16
FRAMES = 100_000_000 // (FRAME_BYTES + RECORD_HEADER_BYTES)
# A gap at which a gigabit interface carries frames of this size (12.3 us
# each): with a shorter one the simulator records none of them.
GAP_NS = 20_000
DESTINATION_MAC, SOURCE_MAC = "00:00:5e:00:53:b2", "00:00:5e:00:53:a1"
PATIENCE_SECONDS = 120
GOAL_THROUGHPUT_SHARE = 0.5
GOAL_STOP_MS = 100
CHUNK = 1 << 20


def frame_hex():
    header = DESTINATION_MAC.replace(":", "") + SOURCE_MAC.replace(":", "") + "88b5"
    return header + "ab" * (FRAME_BYTES - len(header) // 2)


def wait_until(condition, what):
    deadline = time.monotonic() + PATIENCE_SECONDS
    while not condition():
        if time.monotonic() > deadline:
            raise SystemExit(f"gave up waiting for {what}")
        time.sleep(0.0002)
    return time.perf_counter()


def dump_run(server, clock, folder):
    """Returns the download's bytes per second and the seconds Stop took."""
    interface = server.InterfaceNamesGet()[0]
    sender, receiver = server.PortCreate(interface), server.PortCreate(interface)
    sender.Layer2EthIISet().AddressSet(SOURCE_MAC)
    receiver.Layer2EthIISet().AddressSet(DESTINATION_MAC)
    dump = server.PacketDumpCreate(interface)
    stream = sender.TxStreamAdd()
    stream.NumberOfFramesSet(FRAMES)
    stream.InterFrameGapSet(GAP_NS)
    stream.FrameAdd().BytesSet(frame_hex())
    dump.Start(str(folder / "dump.pcap"))
    server.PortsStart([sender, receiver])
    header = wait_until(lambda: dump.FileSizeGet() >= PCAP_HEADER_BYTES, "the file's header")
    clock.advance(FRAMES * GAP_NS + 10**9)
    total = PCAP_HEADER_BYTES + FRAMES * (RECORD_HEADER_BYTES + FRAME_BYTES)
    first = wait_until(lambda: dump.FileSizeGet() > PCAP_HEADER_BYTES, "the first frame")
    last = wait_until(lambda: dump.FileSizeGet() >= total, "the last frame")
    del header
    start = time.perf_counter()
    dump.Stop()
    stop_seconds = time.perf_counter() - start
    if dump.FileSizeGet() != total:
        raise SystemExit(f"the dump holds {dump.FileSizeGet()} bytes, not {total}")
    server.PacketDumpDestroy(dump)
    server.PortDestroy(receiver)
    server.PortDestroy(sender)
    # Every run starts without a file: Stop would otherwise also pay for
    # dropping the previous run's 100 MB from the page cache as it replaces it.
    (folder / "dump.pcap").unlink()
    return (total - PCAP_HEADER_BYTES) / (last - first), stop_seconds


def raw_run(size):
    """Bytes per second of `size` bytes sent over a loopback TCP connection."""
    listener = socket.create_server(("127.0.0.1", 0))
    sending = socket.create_connection(listener.getsockname())
    receiving, _ = listener.accept()
    listener.close()
    payload = b"\xab" * CHUNK

    def send():
        left = size
        while left > 0:
            left -= sending.send(payload[:min(left, CHUNK)])
        sending.close()

    buffer = bytearray(CHUNK)
    view = memoryview(buffer)
    thread = threading.Thread(target=send)
    start = time.perf_counter()
    thread.start()
    received = 0
    while received < size:
        got = receiving.recv_into(view)
        if got == 0:
            break
        received += got
    elapsed = time.perf_counter() - start
    thread.join()
    receiving.close()
    return received / elapsed


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench")
    if not hasattr(burstmill, "PacketDump"):
        print("packet dumps are not published in this build: nothing to measure")
        return 0
    dump_rates, raw_rates, stops = [], [], []
    with tempfile.TemporaryDirectory() as folder, \
            running_sim(build, "--test-control", "--clock", "manual") as sim_port:
        clock = SimClock(sim_port)
        server = burstmill.BM().ServerAdd("127.0.0.1", sim_port)
        try:
            for _ in range(RUNS):
                rate, stop = dump_run(server, clock, pathlib.Path(folder))
                dump_rates.append(rate)
                stops.append(stop)
                raw_rates.append(raw_run(FRAMES * (RECORD_HEADER_BYTES + FRAME_BYTES)))
        finally:
            burstmill.BM().ServerRemove(server)
            clock.close()
    megabytes = FRAMES * (RECORD_HEADER_BYTES + FRAME_BYTES) / 1e6
    print(f"packet dump of {megabytes:.0f} MB ({FRAMES:,} frames of {FRAME_BYTES} bytes)")
    figure(BENCH, "dump download", [r / 1e6 for r in dump_rates], "MB/s")
    figure(BENCH, "raw loopback transfer of the same bytes", [r / 1e6 for r in raw_rates], "MB/s")
    figure(BENCH, "dump download / raw transfer", [d / r for d, r in zip(dump_rates, raw_rates)], "x",
           (">=", GOAL_THROUGHPUT_SHARE))
    figure(BENCH, "Stop with the download caught up", [s * 1e3 for s in stops], "ms", ("<=", GOAL_STOP_MS))
    return 0


if __name__ == "__main__":
    sys.exit(main())
