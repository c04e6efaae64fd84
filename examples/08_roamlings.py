#!/usr/bin/env python3
"""Lists the Roamlings (mobile and desktop devices) of a Hubstead server with
their device and network information, then monitors the network of one of
them: locks it, samples its network interfaces a few times and prints the
intervals the Hubstead recorded, and unlocks it again.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/08_roamlings.py HOST [PORT]
where PORT is the Hubstead's (9101 by default). (`make demo` runs it against
the simulated server's Hubstead side.) Exits with status 1 and the error text
when anything fails.
"""

import sys
import time

import burstmill

SAMPLING_NS = 200_000_000


def describe(interface):
    kind = burstmill.NetworkInterfaceTypeToString(interface.TypeGet())
    addresses = ", ".join(list(interface.IPv4Get()) + list(interface.IPv6GlobalGet())) or "no address"
    line = f"    {interface.NameGet():8} {kind:9} {addresses}"
    if interface.TypeGet() == burstmill.NetworkInterfaceType_WiFi and interface.WiFiSsidGet():
        line += f"  SSID {interface.WiFiSsidGet()}, {interface.WiFiRssiGet()} dBm, channel {interface.WiFiChannelGet()}"
    elif interface.SpeedGet() > 0:
        line += f"  {interface.SpeedGet() / 1e6:.0f} Mbit/s"
    return line


def main(host, port):
    root = burstmill.BM()
    print(f"Connecting to the Hubstead at {host}:{port} ...")
    hubstead = root.HubsteadAdd(host, port)
    try:
        info = hubstead.ServiceInfoGet()
        print(f"{info.TypeGet()} {info.VersionGet()}, {hubstead.DeviceListLengthGet()} devices")
        roamlings = hubstead.DeviceListGet()
        for roamling in roamlings:
            device = roamling.DeviceInfoGet()
            owner = roamling.LockOwnerGet() or "nobody"
            print(f"  {roamling.DeviceIdentifierGet()}: \"{device.GivenNameGet()}\", {device.TypeGet()},"
                  f" battery {device.BatteryLevelGet()}, locked by {owner}")
            for interface in device.NetworkInfoGet().InterfaceGet():
                print(describe(interface))

        roamling = roamlings[-1]
        print(f"Monitoring {roamling.DeviceIdentifierGet()} ...")
        roamling.Lock(True)
        # Time stamps are the Hubstead's clock, in nanoseconds: shown from here on.
        began = hubstead.TimestampGet()
        monitor = roamling.DeviceInfoGet().NetworkInfoMonitorAdd()
        history = monitor.ResultHistoryGet()
        history.SamplingIntervalDurationSet(SAMPLING_NS)
        time.sleep(3.5 * SAMPLING_NS / 1e9)
        root.ResultsRefresh([history])
        for interval in history.IntervalGet():
            names = ", ".join(interface.NameGet() for interface in interval.InterfaceGet())
            print(f"  interval of {interval.IntervalDurationGet() / 1e6:.0f} ms"
                  f" ending {(interval.TimestampGet() - began) / 1e9:.2f} s after the monitor began: {names}")
        roamling.DeviceInfoGet().NetworkInfoMonitorRemove(monitor)
        roamling.Lock(False)
    finally:
        root.HubsteadRemove(hubstead)
    print("Done.")


if __name__ == "__main__":
    if len(sys.argv) not in (2, 3):
        sys.exit(f"usage: {sys.argv[0]} HOST [PORT]")
    try:
        main(sys.argv[1], int(sys.argv[2]) if len(sys.argv) == 3 else 9101)
    except burstmill.BurstmillAPIException as error:
        print(f"error: {error}", file=sys.stderr)
        sys.exit(1)
