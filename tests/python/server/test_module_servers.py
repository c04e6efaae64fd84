"""Connections, interfaces and service information through the Python module,
and what a script's kept objects do once their owner destroyed them."""

import pytest


def test_default_timeout_constant(bm):
    assert bm.Burstmill_DefaultTimeout == 10000000000


def test_connect_lists_the_simulators_interfaces(bm, server):
    assert server in bm.BM().ServerGet()
    rows = [
        (physical.NameGet(), physical.TypeGet(), physical.LinkStatusGet(), physical.MacAddressGet(),
         [interface.NameGet() for interface in physical.BurstmillInterfaceGet()])
        for physical in server.PhysicalInterfacesGet()
    ]
    assert rows == [
        ("trunk-1", bm.PhysicalInterfaceType_Trunk, bm.LinkStatus_Online, "00:00:5E:00:53:01",
         ["trunk-1-1", "trunk-1-2"]),
        ("nontrunk-1", bm.PhysicalInterfaceType_NonTrunk, bm.LinkStatus_Online, "00:00:5E:00:53:02",
         ["nontrunk-1"]),
        ("nontrunk-2", bm.PhysicalInterfaceType_NonTrunk, bm.LinkStatus_Online, "00:00:5E:00:53:03",
         ["nontrunk-2"]),
    ]
    assert list(server.InterfaceNamesGet()) == ["trunk-1-1", "trunk-1-2", "nontrunk-1", "nontrunk-2"]


def test_service_information_is_read_from_the_server(bm, server):
    info = server.ServiceInfoGet()
    assert isinstance(info, bm.ServiceInfo) and isinstance(info, bm.AbstractObject)
    assert (info.TypeGet(), info.VersionGet(), info.MachineIDGet()) == ("TrafficServer", "2.21.0", "SIM-0001")
    assert info.ConnectionPortNumberGet() == server.sim.port
    assert info.ConnectionHostGet() == server.sim.host


def test_bulk_refresh_and_description(bm, server):
    server.ResultsRefreshAll()
    assert "nontrunk-1" in server.DescriptionGet()


def test_handle_of_the_wrong_class_is_a_type_error(bm, server):
    with pytest.raises(TypeError):
        bm.BM().ServerRemove(server.ServiceInfoGet())
    with pytest.raises(ValueError):
        bm.BM().ServerRemove(None)


def test_kept_objects_raise_reference_error_once_the_server_is_removed(bm, server):
    interface = server.InterfaceGetByName("nontrunk-1")
    physical = interface.GetPhysicalInterface()
    info = server.ServiceInfoGet()
    port = server.PortCreate(interface)
    bm.BM().ServerRemove(server)
    assert server not in bm.BM().ServerGet()
    for kept, call in [
        (server, lambda: server.TimestampGet()),
        (interface, lambda: interface.NameGet()),
        (physical, lambda: physical.NameGet()),
        (info, lambda: info.TypeGet()),
        (port, lambda: port.ServerGet()),
    ]:
        with pytest.raises(ReferenceError, match=type(kept).__name__):
            call()
    # A gone object passed as an argument is reported the same way.
    with pytest.raises(ReferenceError):
        bm.BM().ServerRemove(server)


def test_destroyed_port_raises_reference_error_while_its_server_lives(bm, server):
    port = server.PortCreate("nontrunk-1")
    server.PortDestroy(port)
    with pytest.raises(ReferenceError, match="BurstmillPort"):
        port.GetBurstmillInterface()
    assert server.PortGet() == []
