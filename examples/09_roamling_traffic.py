#!/usr/bin/env python3
"""Runs traffic between a Roamling and a traffic server's port: the device
sends a UDP stream to the port, which counts it with a trigger, while the port
sends a time-stamped stream to the device, which counts it and measures its
latency and latency distribution. The device runs its part as one scenario
(locked, prepared, started at its next heartbeat, stopped after its duration);
its results are fetched afterwards and printed beside the port's. The latency
is the path's from the port to the device: the network between them and the
device's own (the simulated phone's WiFi: about 2 ms, give or take 0.5 ms).

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/09_roamling_traffic.py HOST [PORT [TRAFFIC_PORT]]
where PORT is the Hubstead's (9101 by default) and TRAFFIC_PORT the traffic
server's on the same host (9002 by default). (`make demo` runs it against the
simulated server.) Exits with status 1 and the error text when anything fails.
"""

import sys
import time

import burstmill

DEVICE = "sim-phone-1"
PORT_ADDRESS = "192.0.2.10"
FRAMES = 20
GAP_NS = 10_000_000
SCENARIO_NS = 2_000_000_000
QUARTER_MS_NS = 250_000


def ms(nanoseconds):
    """A time in milliseconds, as text."""
    return f"{nanoseconds / 1e6:.2f} ms"


def hex_address(dotted):
    return "".join(f"{int(part):02x}" for part in dotted.split("."))


def device_address(roamling):
    """The device's first IPv4 address and the MAC of its interface."""
    for interface in roamling.DeviceInfoGet().NetworkInfoGet().InterfaceGet():
        if interface.TypeGet() != burstmill.NetworkInterfaceType_Loopback and interface.IPv4Get():
            return interface.IPv4Get()[0], interface.MacGet().replace(":", "")
    raise SystemExit(f"{roamling.DeviceIdentifierGet()} has no IPv4 address")


def main(host, hubstead_port, traffic_port):
    root = burstmill.BM()
    print(f"Connecting to the Hubstead at {host}:{hubstead_port} and the traffic server at {host}:{traffic_port} ...")
    hubstead = root.HubsteadAdd(host, hubstead_port)
    server = root.ServerAdd(host, traffic_port)
    try:
        port = server.PortCreate(server.PhysicalInterfacesGet()[0].BurstmillInterfaceGet()[0])
        port_mac = port.Layer2EthIISet().MacGet().replace(":", "") or "02000000000a"
        port.Layer3IPv4Set().IpSet(PORT_ADDRESS)
        roamling = hubstead.DeviceGet(DEVICE)
        address, mac = device_address(roamling)
        roamling.Lock(True)

        # Device to port: UDP 6000 -> 7000, counted by a trigger on the port.
        stream = roamling.TxStreamAdd()
        stream.DestinationAddressSet(PORT_ADDRESS)
        stream.SourcePortSet(6000)
        stream.DestinationPortSet(7000)
        stream.NumberOfFramesSet(FRAMES)
        stream.InterFrameGapSet(GAP_NS)
        stream.FrameAdd().PayloadSet("de ad be ef " * 8)
        port_trigger = port.RxTriggerBasicAdd()
        port_trigger.FilterSet("udp src port 6000 and udp dst port 7000")

        # Port to device: UDP 8000 -> 9000 with a time stamp, counted and measured on the device.
        frame_bytes = (mac + port_mac + "0800" + "450000420000400040110000" + hex_address(PORT_ADDRESS)
                       + hex_address(address) + "1f402328002e0000" + "00" * 38)
        port_stream = port.TxStreamAdd()
        port_frame = port_stream.FrameAdd()
        port_frame.BytesSet(frame_bytes)
        port_frame.FrameTagTimeGet().Enable(True)
        port_stream.NumberOfFramesSet(FRAMES)
        port_stream.InterFrameGapSet(GAP_NS)
        trigger = roamling.RxTriggerBasicAdd()
        latency = roamling.RxLatencyBasicAdd()
        distribution = roamling.RxLatencyDistributionAdd()
        for analyser in (trigger, latency, distribution):
            analyser.FilterSourceAddressSet(PORT_ADDRESS)
            analyser.FilterUdpSourcePortSet(8000)
            analyser.FilterUdpDestinationPortSet(9000)
        # 0 to 5 ms: the device's WiFi stays well inside it.
        distribution.RangeSet(0, 5_000_000)

        # The counters are read from snapshots, each holding the figures of its
        # last refresh: ResultGet makes one (fetched once) and then hands out
        # the same, so the figures are refreshed once the device's results are
        # in, as a loop reading them would refresh them each round.
        counts = [stream.ResultGet(), port_trigger.ResultGet(), port_stream.ResultGet(), trigger.ResultGet(),
                  latency.ResultGet()]

        roamling.ScenarioDurationSet(SCENARIO_NS)
        roamling.Prepare()
        start = roamling.Start()
        # Start times are the Hubstead's clock: what counts is how far off they are.
        wait_ns = max(0, start - hubstead.TimestampGet())
        print(f"{DEVICE} ({address}) starts its scenario in {wait_ns / 1e9:.1f} s, at its next heartbeat")
        time.sleep(wait_ns / 1e9)
        port.Start()
        time.sleep(SCENARIO_NS / 1e9 + 0.2)
        roamling.Stop()
        # The Hubstead fetches the scenario's results from the device; the
        # snapshots read them (and the port's) with one request per server and kind.
        roamling.ResultGet()
        root.ResultsRefresh(counts)

        sent, port_counted, port_sent, counted, measured = counts
        print(f"  device sent {sent.PacketCountGet()} frames,"
              f" the port's trigger counted {port_counted.PacketCountGet()}")
        print(f"  port sent {port_sent.PacketCountGet()} frames,"
              f" the device's trigger counted {counted.PacketCountGet()}")
        print(f"  latency from the port to the device, over {measured.PacketCountGet()} frames:"
              f" minimum {ms(measured.LatencyMinimumGet())}, average {ms(measured.LatencyAverageGet())},"
              f" maximum {ms(measured.LatencyMaximumGet())}, jitter {ms(measured.JitterGet())}")
        # The server's buckets (its width), summed into quarters of a millisecond;
        # a distribution's ResultGet fetches a new snapshot each time.
        histogram = distribution.ResultGet()
        width = distribution.BucketWidthGet()
        low = distribution.RangeMinimumGet()
        quarters = {}
        for index, count in enumerate(histogram.PacketCountBucketsGet()):
            quarter = (low + index * width) // QUARTER_MS_NS
            quarters[quarter] = quarters.get(quarter, 0) + count
        print(f"  its distribution ({histogram.PacketCountGet()} frames, buckets of {ms(width)} summed):")
        for quarter in sorted(q for q, count in quarters.items() if count):
            bottom = quarter * QUARTER_MS_NS
            print(f"    {ms(bottom)} to {ms(bottom + QUARTER_MS_NS)}  {'#' * quarters[quarter]} {quarters[quarter]}")
        roamling.Lock(False)
    finally:
        root.ServerRemove(server)
        root.HubsteadRemove(hubstead)
    print("Done.")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3, 4):
        sys.exit(f"usage: {sys.argv[0]} HOST [PORT [TRAFFIC_PORT]]")
    try:
        main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) > 2 else 9101,
             int(sys.argv[3]) if len(sys.argv) > 3 else 9002)
    except burstmill.BurstmillAPIException as error:
        print(f"error: {error}", file=sys.stderr)
        sys.exit(1)
