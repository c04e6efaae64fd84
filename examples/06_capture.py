#!/usr/bin/env python3
"""Captures a stream and writes it to a pcap file: port A sends a stream of
UDP frames to port B, a raw packet capture on B records the frames that pass
its BPF filter, and the script downloads them and saves them as a pcap file
(readable by its owner only) that ordinary packet-analysis tools open.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/06_capture.py HOST [PORT] [FILE]
(`make demo` runs it against the simulated server.) FILE defaults to
burstmill-capture.pcap in the system's temporary folder, replaced by each run.
Exits with status 1 and the error text when anything fails.
"""

import os
import sys
import tempfile
import time

import burstmill

SENDER_MAC, RECEIVER_MAC = "00:00:5e:00:53:a1", "00:00:5e:00:53:b2"
FRAMES, GAP_NS, FRAME_BYTES = 100, 100_000, 64
SELECTION = "udp dst port 4096"


def udp_frame(destination, source, size):
    """Ethernet II, IPv4 192.0.2.1 -> 198.51.100.2, UDP 4096 -> 4096, zero payload."""
    ip_length, udp_length = size - 14, size - 34
    header = (destination.replace(":", "") + source.replace(":", "") + "0800"
              + f"4500{ip_length:04x}0000000040110000c0000201c6336402"
              + f"10001000{udp_length:04x}0000")
    return header + "00" * (size - len(header) // 2)


def wait_for_frames(result, count, timeout_s=15):
    deadline = time.monotonic() + timeout_s
    while True:
        result.Refresh()
        if len(result.FramesGet()) >= count:
            return
        if time.monotonic() > deadline:
            raise RuntimeError(f"only {len(result.FramesGet())} of {count} frames were captured")
        time.sleep(0.05)


def main(host, port, file_name):
    root = burstmill.BM()
    print(f"Connecting to {host}:{port} ...")
    server = root.ServerAdd(host, port)
    try:
        interface = server.InterfaceNamesGet()[0]
        a, b = server.PortCreate(interface), server.PortCreate(interface)
        a.Layer2EthIISet().AddressSet(SENDER_MAC)
        b.Layer2EthIISet().AddressSet(RECEIVER_MAC)

        stream = a.TxStreamAdd()
        stream.NumberOfFramesSet(FRAMES)
        stream.InterFrameGapSet(GAP_NS)
        stream.FrameAdd().BytesSet(udp_frame(RECEIVER_MAC, SENDER_MAC, FRAME_BYTES))

        capture = b.RxCaptureBasicAdd()
        capture.FilterSet(SELECTION)
        capture.Start()
        print(f"Capturing on B with filter \"{capture.FilterGet()}\" "
              f"(server file {capture.FileNameRemoteGet()})")
        # Starting the ports sends their streams; frame times are the server's
        # clock, shown from here on.
        started_ns = server.TimestampGet()
        server.PortsStart([a, b])
        result = capture.ResultGet()
        wait_for_frames(result, FRAMES)
        capture.Stop()
        server.PortsStop([a, b])

        result.Refresh()
        frames = result.FramesGet()
        print(f"  captured {result.PacketCountGet()} frames, {result.ByteCountGet()} bytes")
        first, last = frames[0], frames[len(frames) - 1]
        print(f"  first frame: {first.LengthGet()} bytes, {(first.TimestampGet() - started_ns) / 1e6:.3f} ms "
              f"after the start: {first.BytesGet()[:28]}...")
        print(f"  last frame: {(last.TimestampGet() - started_ns) / 1e6:.3f} ms after the start")
        result.PcapSave(file_name)
        print(f"  wrote {len(frames)} frames to {result.PcapLastFileNameGet()} "
              f"({os.path.getsize(file_name)} bytes)")
    finally:
        # Removing the connection also destroys the ports, the stream and the capture.
        root.ServerRemove(server)
        print("Disconnected.")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3, 4):
        sys.exit(f"usage: {sys.argv[0]} HOST [PORT] [FILE]")
    target = sys.argv[3] if len(sys.argv) == 4 else os.path.join(tempfile.gettempdir(), "burstmill-capture.pcap")
    try:
        main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) >= 3 else 9002, target)
    except (burstmill.BurstmillAPIException, RuntimeError, ValueError) as error:
        print(f"error: {error}", file=sys.stderr)
        sys.exit(1)
