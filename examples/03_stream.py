#!/usr/bin/env python3
"""Configures a tagged stream between two ports and runs it: port A sends
1,000 UDP frames to port B, 100 microseconds apart, each carrying a time-stamp
and a sequence-number tag; the script starts the ports and the stream, follows
the stream's runtime status until the last frame has left, and disconnects.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/03_stream.py HOST [PORT]
(`make demo` runs it against the simulated server.) Exits with status 1 and the
error text when anything fails.
"""

import sys
import time

import burstmill

SOURCE_MAC, DESTINATION_MAC = "00:00:5e:00:53:a1", "00:00:5e:00:53:b2"
FRAMES, GAP_NS = 1000, 100_000


def udp_frame(destination, source, size=128):
    """An Ethernet II / IPv4 / UDP frame as hex text; the lengths and checksums
    are left at zero for the server's automatic fields to fill in."""
    mac = lambda text: text.replace(":", "")
    ip_length = size - 14
    header = (
        mac(destination) + mac(source) + "0800"
        + "4500" + f"{ip_length:04x}" + "0000" + "4000" + "4011" + "0000"
        + "c0000201" + "c0000202"  # 192.0.2.1 -> 192.0.2.2
        + "0400" + "0400" + f"{ip_length - 20:04x}" + "0000"
    )
    return header + "00" * (size - len(header) // 2)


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
        frame = stream.FrameAdd()
        frame.BytesSet(udp_frame(DESTINATION_MAC, SOURCE_MAC))
        frame.L3AutoChecksumEnable(True)
        frame.L4AutoChecksumEnable(True)
        frame.FrameTagTimeGet().Enable(True)
        frame.FrameTagSequenceGet().Enable(True)
        print(f"Stream on {interface}: {FRAMES} frames of {len(frame.BytesGet()) // 2} bytes, "
              f"{GAP_NS // 1000} us apart; tags start {frame.FrameTagTimeGet().PositionGet()} (time stamp) and "
              f"{frame.FrameTagSequenceGet().PositionGet()} (sequence number) bytes before the frame's end")

        status = stream.StatusGet()
        name = burstmill.ConvertRuntimeTransmitStatus
        server.PortsStart([a, b])
        stream.Start()
        status.Refresh()
        print(f"  started: {name(status.StatusGet())}")
        deadline = time.monotonic() + 10
        while status.StatusGet() == burstmill.StreamRuntimeStatus.transmit_status_ACTIVE:
            if time.monotonic() > deadline:
                raise RuntimeError("the stream did not finish within 10 s")
            time.sleep(0.05)
            status.Refresh()
        print(f"  after the last frame: {name(status.StatusGet())}, "
              f"errors: {burstmill.ConvertRuntimeTransmitErrorStatus(status.ErrorStatusGet())}")
        server.PortsStop([a, b])
    finally:
        # Removing the connection also destroys the ports, the stream and its frame.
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
