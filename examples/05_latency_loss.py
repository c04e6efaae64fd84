#!/usr/bin/env python3
"""Measures two streams into one port, each on its own: port A sends two
streams of time-stamped, sequence-numbered frames to port B, told apart by
their EtherType. On B each stream gets a basic trigger (its received frames),
a basic latency analyser and a latency distribution (its latency) and an
out-of-sequence analyser (its loss), all selecting that stream's frames with a
BPF filter and reading the tags where that stream's transmit tags put them.
The script runs both streams to completion and prints, per stream, what it
sent, how each analyser on B is set up, what the trigger received, what the
out-of-sequence analyser counted as lost, the latency figures, and the latency
distribution as a text histogram; then what B received in total and what the
link lost.

What the analysers measure is the link's: `make demo` runs this example against
a simulated server of its own, started with 05_latency_loss.sim beside this file,
whose link delays each frame by 250 us on average, evenly spread over 200 to
300 us (a jitter of 100 us; the analysers report the jitter as the standard
deviation of the latency, about 29 us), and loses 5 frames in 1000. The script
prints that configuration when it finds the file. Against a real server the
figures are those of the network between the ports.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/05_latency_loss.py HOST [PORT]
(`make demo` runs it against the simulated server.) Exits with status 1 and the
error text when anything fails.
"""

import pathlib
import sys
import time

import burstmill

SENDER_MAC, RECEIVER_MAC = "00:00:5e:00:53:a1", "00:00:5e:00:53:b2"
FRAMES, GAP_NS, FRAME_BYTES = 1000, 100_000, 128
# Latency buckets over 0 up to 1 ms.
RANGE_NS = (0, 1_000_000)
STREAMS = {"voice": "88b5", "video": "88b6"}
# Width of the longest bar of a histogram, in characters.
BAR_WIDTH = 40
# The simulated server's configuration for this example (see the docstring).
SIMULATED_LINK = pathlib.Path(__file__).with_suffix(".sim")


def simulated_link():
    """The `link` line of the simulator's configuration, or None without one."""
    if not SIMULATED_LINK.exists():
        return None
    for line in SIMULATED_LINK.read_text().splitlines():
        if line.startswith("link "):
            return line[len("link "):]
    return None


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


def histogram_lines(distribution):
    """The latency distribution's snapshot as text: one line per bucket from
    the first to the last that counted a frame, each with a bar scaled to the
    fullest bucket, then the frames outside the range and the invalid ones."""
    result = distribution.ResultGet()
    counts = list(result.PacketCountBucketsGet())
    low, width = result.RangeMinimumGet(), result.BucketWidthGet()
    used = [n for n, count in enumerate(counts) if count]
    lines = []
    if used:
        fullest = max(counts)
        for n in range(used[0], used[-1] + 1):
            start = low + n * width
            bar = "#" * (counts[n] * BAR_WIDTH // fullest) if counts[n] else ""
            lines.append(f"{start / 1000:8.1f} .. {(start + width) / 1000:8.1f} us {counts[n]:7d} {bar}")
    else:
        lines.append("no frame fell inside the range")
    lines.append(f"below the range {result.PacketCountBelowMinimumGet()}, above it "
                 f"{result.PacketCountAboveMaximumGet()}, invalid {result.PacketCountInvalidGet()}")
    return lines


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
    link = simulated_link()
    if link:
        print(f"The demo's simulated server runs with {SIMULATED_LINK.name}: link {link} "
              "(times in ns, loss per million frames)")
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
            counted, sequence = trigger.ResultGet(), loss.ResultGet()
            counted.Refresh()
            sequence.Refresh()
            print(f"    received: {counted.PacketCountGet()} frames")
            print(f"    lost: {sequence.PacketCountMissingGet()} frames missing, "
                  f"{sequence.PacketCountOutOfSequenceGet()} out of sequence")
            figures = latency.ResultGet()
            figures.Refresh()
            print(f"    latency: minimum {figures.LatencyMinimumGet() / 1000:.1f} us, "
                  f"average {figures.LatencyAverageGet() / 1000:.1f} us, "
                  f"maximum {figures.LatencyMaximumGet() / 1000:.1f} us, jitter {figures.JitterGet() / 1000:.1f} us")
            print("    latency distribution:")
            for line in histogram_lines(distribution):
                print(f"      {line}")

        received = b.ResultGet()
        received.Refresh()
        received_total = received.RxUnicastGet().PacketCountGet()
        print(f"  B received {received_total} frames of the {sent_total} sent, both streams together; "
              f"the link lost {sent_total - received_total}")
        if received_total > sent_total:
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
