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
