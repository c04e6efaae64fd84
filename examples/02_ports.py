#!/usr/bin/env python3
"""Creates two ports on a traffic server, gives each an Ethernet II layer with
its own MAC address and an IPv4 address in one subnet, lets each port resolve
the other's address to its MAC address (ARP on the server's network), prints
the result as a table, and disconnects.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/02_ports.py HOST [PORT]
(`make demo` runs it against the simulated server.) Exits with status 1 and the
error text when anything fails.
"""

import sys

import burstmill

# Documentation addresses (RFC 7042 MACs, RFC 5737 IPv4 network).
HOSTS = [
    ("00:00:5e:00:53:a1", "192.0.2.1/24"),
    ("00:00:5e:00:53:b2", "192.0.2.2/24"),
]


def main(host, port):
    root = burstmill.BM()
    print(f"Connecting to {host}:{port} ...")
    server = root.ServerAdd(host, port)
    try:
        interface = server.InterfaceNamesGet()[0]
        layers = []
        for mac, address in HOSTS:
            test_port = server.PortCreate(interface)
            test_port.Layer2EthIISet().AddressSet(mac)
            ipv4 = test_port.Layer3IPv4Set()
            ipv4.IpSet(address)  # the address and, from the prefix length, the netmask
            layers.append(ipv4)
        print(f"Two ports on {interface}")

        # Each port asks for the other's address: the first without waiting,
        # the second blocking; the first's answer is collected afterwards.
        a, b = layers
        a.ResolveAsync(b.IpGet())
        b_sees_a = b.Resolve(a.IpGet())
        a_sees_b = a.Resolve(b.IpGet())

        print(f"  {'port':<5} {'MAC':<18} {'IPv4':<10} {'netmask':<15} {'asks for':<10} answer")
        for name, ipv4, other, answer in [("A", a, b, a_sees_b), ("B", b, a, b_sees_a)]:
            print(
                f"  {name:<5} {ipv4.GetBurstmillPort().Layer2EthIIGet().AddressGet():<18} "
                f"{ipv4.IpGet():<10} {ipv4.NetmaskGet():<15} {other.IpGet():<10} {answer}"
            )
        for ipv4, other, answer in [(a, b, a_sees_b), (b, a, b_sees_a)]:
            expected = other.GetBurstmillPort().Layer2EthIIGet().AddressGet()
            if answer.lower() != expected.lower():
                raise RuntimeError(f"{ipv4.IpGet()} resolved {other.IpGet()} to {answer}, expected {expected}")
    finally:
        # Removing the connection also destroys the ports and their layers.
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
