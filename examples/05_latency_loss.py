#!/usr/bin/env python3
"""Measures two streams into one port, each on its own: port A sends two
streams of time-stamped, sequence-numbered frames to port B, told apart by
their EtherType. On B each stream gets a basic trigger (its received frames),
a basic latency analyser and a latency distribution (its latency) and an
out-of-sequence analyser (its loss), all selecting that stream's frames with a
BPF filter and reading the tags where that stream's transmit tags put them.
The script runs both streams to completion and prints, per stream, what it
sent and how each analyser on B is set up, and what B received in total.

The analysers count on the server. Their figures (received frames per
trigger, minimum/average/maximum latency and jitter, the latency buckets,
missing and out-of-sequence frames) are read through result objects, which
this build does not have yet; the script says so instead of printing them.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/05_latency_loss.py HOST [PORT]
(`make demo` runs it against the simulated server.) Exits with status 1 and the
error text when anything fails.
"""

import sys
import time

import burstmill

SENDER_MAC, RECEIVER_MAC = "00:00:5e:00:53:a1", "00:00:5e:00:53:b2"
FRAMES, GAP_NS, FRAME_BYTES = 1000, 100_000, 128
# Latency buckets over 0 up to 1 ms.
RANGE_NS = (0, 1_000_000)
STREAMS = {"voice": "88b5", "video": "88b6"}


def frame_bytes(destination, source, ethertype, size):
    """Ethernet II to `destination` with the given EtherType, zero payload."""
    header = destination.replace(":", "") + source.replace(":", "") + ethertype
    return header + "00" * (size - len(header) // 2)


def wait_until_inactive(streams, timeout_s=15):
    statuses = [stream.StatusGet() for stream in streams]
    deadline = time.monotonic() + timeout_s
    while True:
        for status in statuses:
            status.Refresh()
        if all(status.StatusGet() != burstmill.StreamRuntimeStatus.transmit_status_ACTIVE for status in statuses):
            return
        if time.monotonic() > deadline:
            raise RuntimeError(f"the streams did not finish within {timeout_s} s")
        time.sleep(0.05)


def analysers_for(receiver, frame, ethertype):
    """The four analysers of one stream on the receiving port, each seeing only
    that stream's frames and reading the tags where its frame carries them."""
    selection = f"ether proto 0x{ethertype}"
    time_stamp, sequence = frame.FrameTagTimeGet(), frame.FrameTagSequenceGet()

    trigger = receiver.RxTriggerBasicAdd()
    latency = receiver.RxLatencyBasicAdd()
    distribution = receiver.RxLatencyDistributionAdd()
    loss = receiver.RxOutOfSequenceBasicAdd()
    for analyser in (trigger, latency, distribution, loss):
        analyser.FilterSet(selection)
    latency.FrameTagSet(time_stamp)
    distribution.FrameTagSet(time_stamp)
    distribution.RangeSet(*RANGE_NS)
    loss.FrameTagSet(sequence)
    return trigger, latency, distribution, loss


def main(host, port):
    root = burstmill.BM()
    print(f"Connecting to {host}:{port} ...")
    server = root.ServerAdd(host, port)
    try:
        interface = server.InterfaceNamesGet()[0]
        a, b = server.PortCreate(interface), server.PortCreate(interface)
        a.Layer2EthIISet().AddressSet(SENDER_MAC)
        b.Layer2EthIISet().AddressSet(RECEIVER_MAC)

        measured = {}
        for name, ethertype in STREAMS.items():
            stream = a.TxStreamAdd()
            stream.NumberOfFramesSet(FRAMES)
            stream.InterFrameGapSet(GAP_NS)
            frame = stream.FrameAdd()
            frame.BytesSet(frame_bytes(RECEIVER_MAC, SENDER_MAC, ethertype, FRAME_BYTES))
            frame.FrameTagTimeGet().Enable(True)
            frame.FrameTagSequenceGet().Enable(True)
            measured[name] = (stream, frame, analysers_for(b, frame, ethertype))

        print(f"Two streams of {FRAMES} frames of {FRAME_BYTES} bytes, {GAP_NS // 1000} us apart, "
              f"from {a.InterfaceNameGet()} ({SENDER_MAC}) to ({RECEIVER_MAC})")
        server.PortsStart([a, b])
        streams = [stream for stream, _, _ in measured.values()]
        for stream in streams:
            stream.Start()
        wait_until_inactive(streams)
        server.PortsStop([a, b])

        sent_total = 0
        for name, (stream, frame, (trigger, latency, distribution, loss)) in measured.items():
            sent = stream.ResultGet()
            sent.Refresh()
            sent_total += sent.PacketCountGet()
            width, buckets = distribution.BucketWidthGet(), distribution.BucketCountGet()
            low, high = distribution.RangeMinimumGet(), distribution.RangeMaximumGet()
            print(f"  {name}: sent {sent.PacketCountGet()} frames; on B, filter \"{trigger.FilterGet()}\"")
            print(f"    latency: time stamp read {latency.FrameTagGet().PositionGet()} bytes before the end; "
                  f"{buckets} buckets of {width // 1000} us over {low // 1000}..{high // 1000} us")
            print(f"    loss: sequence number read {loss.FrameTagGet().PositionGet()} bytes before the end")

        received = b.ResultGet()
        received.Refresh()
        received_total = received.RxUnicastGet().PacketCountGet()
        print(f"  B received {received_total} frames of the {sent_total} sent, both streams together")
        print("  Per-stream received frames, latency and loss are counted by the analysers on the server;")
        print("  they are read through the analysers' result objects, which this build does not have yet.")
        if received_total != sent_total:
            raise RuntimeError(f"sent {sent_total} frames but {received_total} arrived")
    finally:
        # Removing the connection also destroys the ports, the streams and the analysers.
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
