"""The simulator's Hubstead side through the independent wire client: the
traffic port's framing, discovery and error replies, and the test controls
(journal, faults, hold queue) shared with the traffic side."""

import threading
import time

import wireclient as wc
from wireclient import List, String

IDENTITY = "carol@lab"


def connect_hubstead(simulator):
    return wc.WireClient(simulator.host, simulator.hubstead_port, timeout=wc.PATIENCE_SECONDS)


def test_discovery_lists_the_hubstead_commands_and_not_the_traffic_ones(hub_sim):
    simulator = hub_sim()
    client = connect_hubstead(simulator)
    try:
        commands = set(client.call("RPC.Server.GetCommands", List()).texts())
        assert {"HSDaemon.GetDevices", "MobileDevice.Create", "MobileDevice.NetworkInfoMonitorHistoryGet/Batch"} <= commands
        assert "Server.GetInterfaces" not in commands and "Port.Create" not in commands
    finally:
        client.close()


def test_an_unknown_device_is_a_packed_server_error(hub_sim):
    simulator = hub_sim()
    client = connect_hubstead(simulator)
    try:
        try:
            client.call("MobileDevice.Create", List(String("nobody"), String(IDENTITY)))
            raise AssertionError("no error")
        except wc.RemoteError as error:
            assert error.type_names == ("DomainError", "ConfigError", "UnknownMobileDevice")
            assert error.message == "nobody"
    finally:
        client.close()


def test_journal_and_faults_of_the_traffic_port_cover_hubstead_connections(hub_sim):
    simulator = hub_sim()
    client = connect_hubstead(simulator)
    try:
        simulator.ctl.clear_journal()
        simulator.ctl.add_fault("HSDaemon.GetCurrentTimestamp", "exception", [String("TechnicalError"), String("busy")])
        try:
            client.call("HSDaemon.GetCurrentTimestamp", List())
            raise AssertionError("no fault")
        except wc.RemoteError as error:
            assert error.message == "busy"
        assert client.call("HSDaemon.GetCurrentTimestamp", List()).value == simulator.ctl.clock()
        assert [entry.command for entry in simulator.ctl.journal()] == ["HSDaemon.GetCurrentTimestamp"] * 2
    finally:
        client.close()


def test_a_traffic_port_control_waits_for_a_hubstead_connection_to_close(hub_sim):
    simulator = hub_sim()
    client = connect_hubstead(simulator)
    connection = client.call("Sim.Connection.Id", List()).value
    waiter = simulator.control(simulator.connect())
    done = threading.Event()
    thread = threading.Thread(target=lambda: (waiter.wait_closed(connection), done.set()), daemon=True)
    thread.start()
    # Time for the wait to arrive while the connection is open (one arriving
    # later is answered at once, and the test proves nothing, but passes).
    time.sleep(0.2)
    client.close()
    thread.join(wc.PATIENCE_SECONDS)
    assert done.is_set()
