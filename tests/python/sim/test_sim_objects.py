"""Object ids and ownership in the simulator, seen over the wire."""

import pytest

import wireclient as wc
from wireclient import Int64, List, String

# The default interface set: the server (1), a trunk (2) with traffic interfaces
# 3 and 4, two non-trunks (5, 7) with one traffic interface each (6, 8).
TRAFFIC_INTERFACES = [Int64(3), Int64(4), Int64(6), Int64(8)]
INTERFACE_IDS = set(range(1, 9))


def create_port(client, interface, identity):
    return client.call("Port.Create", List(interface, String(identity)))


def test_ids_are_unique_across_connections_and_never_reused(sim):
    other = sim.connect()
    created = []  # (client, destroy command, id)
    for client in (sim.client, other):
        for interface in TRAFFIC_INTERFACES:
            created.append((client, "Port.Destroy", create_port(client, interface, "alice")))
        created.append((client, "Schedule.Destroy", sim.control(client).create_schedule()))
    for client, destroy, object_id in created:
        client.call(destroy, List(object_id))
    assert sim.ctl.ports() == [] and sim.ctl.schedules() == []
    ids = [object_id for _, _, object_id in created]
    ids += [create_port(other, Int64(3), "bob"), sim.ctl.create_schedule()]

    assert all(node.kind == wc.INT64 and len(node) == 1 for node in ids), ids
    values = [node.value for node in ids]
    assert len(set(values)) == len(values), values
    assert not INTERFACE_IDS & set(values)


def test_string_ids_come_from_the_same_counter(start_sim, tmp_path):
    config = tmp_path / "sim.conf"
    config.write_text("string-ids port\n")
    client = start_sim("--port", "0", "--test-control", "--config", str(config)).connect()
    first = create_port(client, Int64(3), "alice")
    schedule = client.call("Sim.Schedule.Create")
    second = create_port(client, Int64(4), "alice")
    assert (first.kind, schedule.kind, second.kind) == (wc.STRING, wc.INT64, wc.STRING)
    numbers = [int(first.text.removeprefix("port-")), schedule.value, int(second.text.removeprefix("port-"))]
    assert numbers == sorted(set(numbers))
    client.call("Port.Destroy", List(first))
    assert [port[0] for port in client.call("Sim.State.Ports")] == [second]


UNKNOWN_IDS = [
    ("never created", "Port.Destroy", List(Int64(999))),
    ("an interface is no port", "Port.Destroy", List(Int64(3))),
    ("a port is no interface", "Interface.GetSpeed", None),
    ("unknown text id", "Schedule.Start", List(String("schedule-1"))),
]


@pytest.mark.parametrize("name, command, args", UNKNOWN_IDS, ids=[row[0] for row in UNKNOWN_IDS])
def test_unknown_ids_are_refused_with_the_id_in_the_message(sim, name, command, args):
    if args is None:
        args = List(create_port(sim.client, Int64(3), "alice"))
    with pytest.raises(wc.RemoteError) as refused:
        sim.client.call(command, args)
    shown = args[0].text if args[0].kind == wc.STRING else str(args[0].value)
    assert refused.value.type_names == ("TechnicalError",)
    assert refused.value.message == f"Remote object not found: {shown}"


def test_an_id_destroyed_once_is_unknown_afterwards(sim):
    port = create_port(sim.client, Int64(3), "alice")
    sim.client.call("Port.Destroy", List(port))
    with pytest.raises(wc.RemoteError, match="Remote object not found"):
        sim.client.call("Port.Destroy", List(port))


def test_starting_ports_checks_every_id_before_changing_any(sim):
    ports = [create_port(sim.client, interface, "alice") for interface in TRAFFIC_INTERFACES[:2]]
    with pytest.raises(wc.RemoteError, match="Remote object not found: 999"):
        sim.client.call("Server.StartPorts", List(Int64(ports[0].value, 999, ports[1].value)))
    assert [port.running for port in sim.ctl.ports()] == [False, False]
    sim.client.call("Server.StartPorts", List(Int64(*(port.value for port in ports))))
    assert [port.running for port in sim.ctl.ports()] == [True, True]


def test_a_disconnect_releases_that_connection_s_objects_only(sim):
    leaving = sim.connect()
    leaving_id = sim.control(leaving).connection_id()
    create_port(leaving, Int64(3), "alice")
    create_port(leaving, Int64(6), "alice")
    sim.control(leaving).create_schedule()
    kept = create_port(sim.client, Int64(3), "bob")
    kept_schedule = sim.ctl.create_schedule()
    users = sim.client.call("Server.GetUsers")
    assert b"alice" in users[1][0].values

    leaving.close()
    sim.ctl.wait_closed(leaving_id)

    assert [(port.id, port.identity) for port in sim.ctl.ports()] == [(kept, "bob")]
    assert [schedule.id for schedule in sim.ctl.schedules()] == [kept_schedule]
    assert sim.client.call("Server.GetUsers") == List(Int64(3), List(String("bob")))
