"""VLAN tags of a port through the Python module, against the simulator."""

import pytest


def _port(server, interface="nontrunk-1"):
    port = server.PortCreate(interface)
    port.Layer2EthIISet()
    return port


def test_a_new_tag_is_a_layer_of_its_port(bm, server):
    port = _port(server)
    tag = port.Layer25VlanAdd()
    assert isinstance(tag, bm.VLANTag) and isinstance(tag, bm.Layer25Configuration)
    assert list(port.Layer25VlanGet()) == [tag]


# One row per setting: its name, the default, a value the server accepts and
# one it refuses (None: every value of the type is accepted).
TAG_SETTINGS = [
    ("ID", 0, 100, 5000),
    ("Priority", 0, 7, 8),
    ("DropEligible", False, True, None),
    ("ProtocolID", 0x8100, 0x88A8, 0x10000),
]


@pytest.mark.parametrize("name, default, value, refused", TAG_SETTINGS, ids=[row[0] for row in TAG_SETTINGS])
def test_a_tag_keeps_what_the_script_sets_and_a_refused_value_changes_nothing(bm, server, name, default, value,
                                                                               refused):
    tag = _port(server).Layer25VlanAdd()
    set_, get = getattr(tag, name + "Set"), getattr(tag, name + "Get")
    assert get() == default
    set_(value)
    assert get() == value
    if refused is not None:
        with pytest.raises(bm.ConfigError):
            set_(refused)
        assert get() == value


def test_the_description_shows_the_tpid_in_hexadecimal(bm, server):
    tag = _port(server).Layer25VlanAdd()
    tag.ProtocolIDSet(0x88A8)
    assert "0x88a8" in tag.DescriptionGet()


@pytest.mark.parametrize("value", [1, 0, None, "yes"])
def test_drop_eligible_takes_only_a_bool(bm, server, value):
    tag = _port(server).Layer25VlanAdd()
    with pytest.raises(TypeError):
        tag.DropEligibleSet(value)
    assert tag.DropEligibleGet() is False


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
