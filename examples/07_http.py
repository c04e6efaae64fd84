#!/usr/bin/env python3
"""An HTTP download between two ports: port B runs an HTTP server, port A's
HTTP client fetches from it for two seconds. The script prints the request's
status as it goes and its outcome, the download's throughput in each second
from the session's result history, then asks a TCP port where nothing listens
and prints how that request ends.

Run:  PYTHONPATH=<build>/python /usr/bin/python3 examples/07_http.py HOST [PORT]
(`make demo` runs it against the simulated server.) Exits with status 1 and the
error text when anything fails.
"""

import sys
import time

import burstmill

CLIENT_MAC, SERVER_MAC = "00:00:5e:00:53:a1", "00:00:5e:00:53:b2"
CLIENT_IP, SERVER_IP = "192.0.2.1/24", "192.0.2.2/24"
SERVER_PORT = 8080
DOWNLOAD_NS = 2_000_000_000
SECOND_NS = 1_000_000_000


def host(server, interface, mac, address):
    port = server.PortCreate(interface)
    port.Layer2EthIISet().AddressSet(mac)
    port.Layer3IPv4Set().IpSet(address)
    return port


def status_text(client):
    return burstmill.ConvertHTTPRequestStatusToString(client.RequestStatusGet())


def print_throughput(history):
    """Prints what the client received in each sampling interval (one second
    unless the client was told otherwise), from the session's history."""
    samples = history.IntervalGet()
    print(f"Throughput per interval ({history.SamplingIntervalDurationGet() / SECOND_NS:g} s):")
    for number, sample in enumerate(samples, start=1):
        interval_s = sample.IntervalDurationGet() / SECOND_NS
        received = sample.RxByteCountTotalGet()
        print(f"  {number:2d}  {received:12d} bytes  {received * 8 / interval_s / 1e6:10.2f} Mbit/s")


def main(host_name, port_number):
    root = burstmill.BM()
    print(f"Connecting to {host_name}:{port_number} ...")
    server = root.ServerAdd(host_name, port_number)
    try:
        interface = server.InterfaceNamesGet()[0]
        a = host(server, interface, CLIENT_MAC, CLIENT_IP)
        b = host(server, interface, SERVER_MAC, SERVER_IP)

        http_server = b.ProtocolHttpServerAdd()
        http_server.PortSet(SERVER_PORT)
        http_server.Start()
        print(f"HTTP server on {SERVER_IP.split('/')[0]}:{http_server.PortGet()}: "
              f"{'running' if http_server.StatusGet() == burstmill.HTTPServerStatus_Running else 'not running'}")

        client = a.ProtocolHttpClientAdd()
        client.RequestUriSet(f"http://{SERVER_IP.split('/')[0]}:{SERVER_PORT}/download")
        client.RequestDurationSet(DOWNLOAD_NS)
        print(f"Client on {CLIENT_IP.split('/')[0]} requests {client.RequestUriGet()} "
              f"for {DOWNLOAD_NS / SECOND_NS:.0f} s")

        started = time.monotonic()
        client.RequestStart()
        if not client.WaitUntilConnected(5 * SECOND_NS):
            raise RuntimeError("the request did not connect within 5 s")
        print(f"  {time.monotonic() - started:5.2f} s  {status_text(client)} (client {client.ClientIdGet()})")
        while not client.FinishedGet():
            time.sleep(0.5)
            print(f"  {time.monotonic() - started:5.2f} s  {status_text(client)}")
        if not client.WaitUntilFinished(5 * SECOND_NS):
            raise RuntimeError("the request did not finish")
        print(f"Outcome: {status_text(client)}, error: {client.ErrorMessageGet() or 'none'}; "
              f"the server served {len(http_server.ClientIdentifiersGet())} client(s)")
        print_throughput(client.HttpSessionInfoGet().ResultHistoryGet())

        refused = a.ProtocolHttpClientAdd()
        refused.RequestUriSet(f"http://{SERVER_IP.split('/')[0]}:{SERVER_PORT + 1}/")
        refused.RequestSizeSet(1_000_000)
        refused.RequestStart()
        try:
            refused.WaitUntilFinished(5 * SECOND_NS)
            raise RuntimeError("a request to a port where nothing listens finished")
        except burstmill.DomainError as error:
            print(f"Port {SERVER_PORT + 1}, where nothing listens: {status_text(refused)}, "
                  f"{type(error).__name__}: {refused.ErrorMessageGet()}")
    finally:
        # Removing the connection also destroys the ports and their HTTP objects.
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
