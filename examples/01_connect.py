#!/usr/bin/env python3
"""Connects to a traffic server, prints its service information and its
interfaces as a table, and disconnects.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/01_connect.py HOST [PORT]
(`make demo` runs it against the simulated server.) Exits with status 1 and the
error text when anything fails.
"""

import sys

import burstmill


def main(host, port):
    root = burstmill.BM()
    print(f"Connecting to {host}:{port} ...")
    server = root.ServerAdd(host, port)
    try:
        info = server.ServiceInfoGet()
        print("Service information")
        for label, value in [
            ("type", info.TypeGet()),
            ("series", info.SeriesGet()),
            ("version", info.VersionGet()),
            ("machine id", info.MachineIDGet()),
            ("service id", info.ServiceIDGet()),
            ("address", f"{info.ConnectionIPAddressGet()}:{info.ConnectionPortNumberGet()}"),
        ]:
            print(f"  {label:<11} {value}")

        print("Interfaces")
        print(f"  {'physical':<11} {'type':<12} {'link':<8} {'MAC':<18} traffic interfaces")
        for physical in server.PhysicalInterfacesGet():
            names = ", ".join(interface.NameGet() for interface in physical.BurstmillInterfaceGet())
            print(
                f"  {physical.NameGet():<11} "
                f"{burstmill.ConvertPhysicalInterfaceTypeToString(physical.TypeGet()):<12} "
                f"{burstmill.ConvertLinkStatusToString(physical.LinkStatusGet()):<8} "
                f"{physical.MacAddressGet():<18} {names}"
            )
    finally:
        # Removing the connection also destroys everything it owns on our side.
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
