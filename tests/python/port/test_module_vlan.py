"""VLAN tags of a port through the Python module, against the simulator."""

import pytest


def _port(server, interface="nontrunk-1"):
    port = server.PortCreate(interface)
    port.Layer2EthIISet()
    return port


def test_a_tag_keeps_what_the_script_sets(bm, server):
    port = _port(server)
    tag = port.Layer25VlanAdd()
    assert isinstance(tag, bm.VLANTag) and isinstance(tag, bm.Layer25Configuration)
    assert (tag.IDGet(), tag.PriorityGet(), tag.DropEligibleGet(), tag.ProtocolIDGet()) == (0, 0, False, 0x8100)

    tag.IDSet(100)
    tag.PrioritySet(7)
    tag.DropEligibleSet(True)
    tag.ProtocolIDSet(0x88A8)
    assert (tag.IDGet(), tag.PriorityGet(), tag.DropEligibleGet(), tag.ProtocolIDGet()) == (100, 7, True, 0x88A8)
    assert "0x88a8" in tag.DescriptionGet()
    assert list(port.Layer25VlanGet()) == [tag]


@pytest.mark.parametrize("value", [1, 0, None, "yes"])
def test_drop_eligible_takes_only_a_bool(bm, server, value):
    tag = _port(server).Layer25VlanAdd()
    with pytest.raises(TypeError):
        tag.DropEligibleSet(value)
    assert tag.DropEligibleGet() is False


def test_a_refused_value_is_a_config_error_and_leaves_the_tag_as_it_was(bm, server):
    tag = _port(server).Layer25VlanAdd()
    tag.IDSet(12)
    with pytest.raises(bm.ConfigError):
        tag.IDSet(5000)
    assert tag.IDGet() == 12


def test_a_port_holds_no_more_tags_than_its_interface_stacks(bm, server):
    port = _port(server, "trunk-1-1")
    first, second = port.Layer25VlanAdd(), port.Layer25VlanAdd()
    with pytest.raises(bm.ConfigError, match="Maximum allowed number of VLAN tags is 2"):
        port.Layer25VlanAdd()
    assert list(port.Layer25VlanGet()) == [first, second]


def test_a_removed_tag_is_gone_for_the_script(bm, server):
    port = _port(server)
    first, second = port.Layer25VlanAdd(), port.Layer25VlanAdd()
    second.IDSet(2)
    port.Layer25VlanRemove(first)
    with pytest.raises(ReferenceError):
        first.IDGet()
    assert list(port.Layer25VlanGet()) == [second]
    assert second.IDGet() == 2


def test_on_a_single_tag_server_the_tpid_stays_with_the_script(bm, start_sim):
    simulator = start_sim("--port", "0", "--test-control")
    control = simulator.control(simulator.connect())
    control.set_profile("legacy")
    server = bm.BM().ServerAdd(simulator.host, simulator.port)
    try:
        port = _port(server)
        tag = port.Layer25VlanAdd()
        control.clear_journal()
        tag.ProtocolIDSet(0x88A8)
        assert tag.ProtocolIDGet() == 0x88A8
        assert [entry.command for entry in control.journal()] == []
        with pytest.raises(bm.ConfigError, match="Maximum allowed number of VLAN tags is 1"):
            port.Layer25VlanAdd()
    finally:
        bm.BM().ServerRemove(server)
