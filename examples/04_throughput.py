#!/usr/bin/env python3
"""Measures throughput between two ports: port A sends one stream of 10,000
frames at 10,000 frames per second to port B; when the stream has finished,
the script prints what A transmitted and B received, per second of the
history and in total.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/04_throughput.py HOST [PORT]
(`make demo` runs it against the simulated server.) Exits with status 1 and the
error text when anything fails.
"""

import sys
import time

import burstmill

SOURCE_MAC, DESTINATION_MAC = "00:00:5e:00:53:a1", "00:00:5e:00:53:b2"
FRAMES, GAP_NS, FRAME_BYTES = 10_000, 100_000, 512
SECOND_NS = 1_000_000_000


def frame_bytes(destination, source, size):
    """Ethernet II to `destination` with an experimental EtherType, zero payload."""
    header = destination.replace(":", "") + source.replace(":", "") + "88b5"
    return header + "00" * (size - len(header) // 2)


def wait_until_inactive(stream, timeout_s=15):
    status = stream.StatusGet()
    deadline = time.monotonic() + timeout_s
    while True:
        status.Refresh()
        if status.StatusGet() != burstmill.StreamRuntimeStatus.transmit_status_ACTIVE:
            return
        if time.monotonic() > deadline:
            raise RuntimeError(f"the stream did not finish within {timeout_s} s")
        time.sleep(0.1)


def mbps(byte_count, duration_ns):
    return byte_count * 8 * 1000 / duration_ns if duration_ns > 0 else 0.0


def main(host, port):
    root = burstmill.BM()
    print(f"Connecting to {host}:{port} ...")
    server = root.ServerAdd(host, port)
    try:
        interface = server.InterfaceNamesGet()[0]
        a, b = server.PortCreate(interface), server.PortCreate(interface)
        a.Layer2EthIISet().AddressSet(SOURCE_MAC)
        b.Layer2EthIISet().AddressSet(DESTINATION_MAC)

        stream = a.TxStreamAdd()
        stream.NumberOfFramesSet(FRAMES)
        stream.InterFrameGapSet(GAP_NS)
        stream.FrameAdd().BytesSet(frame_bytes(DESTINATION_MAC, SOURCE_MAC, FRAME_BYTES))

        tx_history, rx_history = stream.ResultHistoryGet(), b.ResultHistoryGet()
        for history in (tx_history, rx_history):
            history.SamplingIntervalDurationSet(SECOND_NS)
        print(f"{FRAMES} frames of {FRAME_BYTES} bytes, {SECOND_NS // GAP_NS} frames/s, "
              f"from {a.InterfaceNameGet()} ({SOURCE_MAC}) to ({DESTINATION_MAC})")

        server.PortsStart([a, b])
        stream.Start()
        wait_until_inactive(stream)
        server.PortsStop([a, b])

        # One request per server and result type for all four results.
        tx, rx = stream.ResultGet(), b.ResultGet()
        root.ResultsRefresh([tx, rx, tx_history, rx_history])

        print(f"  {'second':>6} {'tx frames':>10} {'tx bytes':>10} {'rx frames':>10} {'rx bytes':>10} {'rx Mbit/s':>10}")
        # The two histories sample on their own clocks' seconds, started when
        # their intervals were set: row n is the n-th second of each.
        by_time = lambda samples: sorted(samples, key=lambda sample: sample.TimestampGet())
        tx_samples, rx_samples = by_time(tx_history.IntervalGet()), by_time(rx_history.IntervalGet())
        for second in range(max(len(tx_samples), len(rx_samples))):
            t = tx_samples[second] if second < len(tx_samples) else None
            r = rx_samples[second].RxUnicastGet() if second < len(rx_samples) else None
            tx_frames, tx_bytes = (t.PacketCountGet(), t.ByteCountGet()) if t else (0, 0)
            rx_frames, rx_bytes = (r.PacketCountGet(), r.ByteCountGet()) if r else (0, 0)
            print(f"  {second + 1:>6} {tx_frames:>10} {tx_bytes:>10} {rx_frames:>10} {rx_bytes:>10} "
                  f"{mbps(rx_bytes, SECOND_NS):>10.2f}")
        received = rx.RxUnicastGet()
        print(f"  {'total':>6} {tx.PacketCountGet():>10} {tx.ByteCountGet():>10} "
              f"{received.PacketCountGet():>10} {received.ByteCountGet():>10}")
        if received.PacketCountGet() != tx.PacketCountGet():
            raise RuntimeError(f"sent {tx.PacketCountGet()} frames but {received.PacketCountGet()} arrived")
    finally:
        # Removing the connection also destroys the ports, the stream and the results.
        root.ServerRemove(server)
        print("Disconnected.")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(f"usage: {sys.argv[0]} HOST [PORT]")
    try:
        main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 9002)
    except (burstmill.BurstmillAPIException, RuntimeError, ValueError) as error:
        print(f"error: {error}", file=sys.stderr)
        sys.exit(1)
