"""Replies the library cannot decode reach a script as TechnicalError naming the
command and the fault, not as a RuntimeError of the C++ reader."""

import pytest

from wireclient import Int32, List, String


@pytest.fixture
def server(bm, start_sim):
    """A connection to a simulator that takes faults (server.control)."""
    simulator = start_sim("--port", "0", "--test-control")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    connection.control = simulator.control(simulator.connect())
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


@pytest.mark.parametrize(
    "code, value, fault",
    [
        (100, String("1514"), "unreadable result: a value of the wrong kind"),
        (102, Int32(1514), "result code 102"),
        (101, List(String("ConfigError")), "unreadable remote exception: the wrong number of values"),
    ],
    ids=["value of the wrong kind", "unknown result code", "exception record without its message"],
)
def test_an_undecodable_reply_is_a_technical_error_naming_the_command(bm, server, code, value, fault):
    port = server.PortCreate("trunk-1-1")
    server.control.add_fault("Port.GetMDL", "result-code", [Int32(code), value])
    with pytest.raises(bm.TechnicalError) as raised:
        port.MDLGet()
    assert type(raised.value) is bm.TechnicalError
    assert str(raised.value) == "Technical error: Malformed reply to Port.GetMDL: " + fault
    # Only that call failed.
    assert port.MDLGet() == 1514


def pppoe_status(server):
    port = server.PortCreate("trunk-1-1")
    port.Layer2EthIISet()
    return port.Layer25PPPoEAdd().StatusGet


def packet_dump(server):
    return lambda: server.PacketDumpCreate(server.InterfaceNamesGet()[0])


# Replies that decode but cannot be true of their command.
@pytest.mark.parametrize(
    "command, value, call, fault",
    [
        ("PPPoE.Client.GetStatus", Int32(5), pppoe_status, "status 5, none of 0 to 4"),
        ("PPPoE.Client.GetStatus", Int32(-1), pppoe_status, "status -1, none of 0 to 4"),
        ("PacketDump.Create", List(), packet_dump, "unreadable result: no object id"),
    ],
    ids=["status above the enumeration", "negative status", "no object id"],
)
def test_an_impossible_reply_is_a_technical_error_naming_the_command(bm, server, command, value, call, fault):
    operation = call(server)
    server.control.add_fault(command, "result-code", [Int32(100), value])
    with pytest.raises(bm.TechnicalError) as raised:
        operation()
    assert type(raised.value) is bm.TechnicalError
    assert str(raised.value) == f"Technical error: Malformed reply to {command}: {fault}"
