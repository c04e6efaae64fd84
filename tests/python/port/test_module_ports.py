"""Ports through the Python module: MDL, start and stop, the Ethernet layer,
capabilities, and what a kept port does once its owner destroyed it."""

import pytest

from wireclient import String


@pytest.fixture
def server(bm, sim):
    """A connection to a simulator the test can look into (sim.ctl)."""
    connection = bm.BM().ServerAdd(sim.host, sim.port)
    connection.sim = sim
    yield connection
    if connection in bm.BM().ServerGet():
        bm.BM().ServerRemove(connection)


@pytest.fixture
def port(server):
    return server.PortCreate("trunk-1-1")


def test_port_reads_its_interface_and_mdl(bm, server, port):
    assert port.GetBurstmillInterface() == server.InterfaceGetByName("trunk-1-1")
    assert port.ServerGet() == server
    assert (port.InterfaceNameGet(), port.InterfaceSpeedGet(), port.InterfaceSwitchIdGet()) == \
        ("trunk-1-1", 1000000000, 1)
    assert (port.MDLGet(), port.MDLMaximumGet()) == (1514, 9014)
    port.MDLSet(9000)
    assert port.MDLGet() == 9000
    with pytest.raises(bm.ConfigError):
        port.MDLSet(9015)
    assert port.MDLGet() == 9000
    port.Start()
    assert [p.running for p in server.sim.ctl.ports()] == [True]
    port.Stop()
    port.ResultClear()
    assert [p.running for p in server.sim.ctl.ports()] == [False]


def test_ethernet_layer_keeps_the_mac_as_written(bm, port):
    with pytest.raises(bm.ConfigError, match="Layer 2 not set"):
        port.Layer2EthIIGet()
    ethernet = port.Layer2EthIISet()
    assert isinstance(ethernet, bm.EthernetConfiguration) and isinstance(ethernet, bm.Layer2Configuration)
    assert port.Layer2EthIIGet() == ethernet
    assert ethernet.PortGet() == port
    with pytest.raises(bm.ConfigError, match="Layer 2 already set"):
        port.Layer2EthIISet()

    ethernet.MacSet("02-1A-2B-3C-4D-5E")
    assert ethernet.MacGet() == ethernet.AddressGet() == "02-1A-2B-3C-4D-5E"
    with pytest.raises(bm.ConfigError):
        ethernet.AddressSet("zz")
    assert ethernet.AddressGet() == "02-1A-2B-3C-4D-5E"

    assert ethernet.TypeGet() == bm.EthernetEncoding_DIX
    ethernet.TypeSet(bm.EthernetEncoding_SNAP)
    assert ethernet.TypeGet() == bm.EthernetEncoding_SNAP


def test_layer_stack_rules(bm, server):
    port = server.PortCreate("nontrunk-1")
    with pytest.raises(bm.ConfigError, match="Layer 2 not set"):
        port.Layer25VlanAdd()
    port.Layer2EthIISet()
    ipv6 = port.Layer3IPv6Set()
    with pytest.raises(bm.ConfigError, match="Layer 3 already set"):
        port.Layer3IPv4Set()
    assert port.Layer3IPv4Get() is None and port.Layer3IPv6Get() == ipv6
    tags = [port.Layer25VlanAdd() for _ in range(3)]
    port.Layer25VlanRemove(tags[1])
    assert list(port.Layer25VlanGet()) == [tags[0], tags[2]]
    with pytest.raises(ValueError):
        port.Layer25VlanRemove(None)


@pytest.mark.parametrize("text, valid", [
    ("02:1a:2b:3c:4d:5e", True), ("021a.2b3c.4d5e", True), ("021A2B3C4D5E", True),
    ("02:1a:2b:3c:4d", False), ("", False),
])
def test_mac_check_needs_no_port(bm, text, valid):
    assert bm.EthernetConfiguration.IsValidMacAddress(text) is valid


def test_encoding_conversions(bm):
    assert bm.ParseEthernetEncoding("snap") == bm.EthernetEncoding_SNAP
    assert bm.ConvertEthernetEncodingToString(bm.EthernetEncoding_DIX) == "DIX"
    with pytest.raises(bm.ConfigError, match="EthernetEncoding: ethernet"):
        bm.ParseEthernetEncoding("ethernet")
    with pytest.raises(bm.ConfigError, match="EthernetEncoding has no value 2"):
        bm.ConvertEthernetEncodingToString(2)


def test_capabilities_are_built_once_and_named_exactly(bm, server, port):
    capabilities = port.CapabilityListGet()
    names = [capability.NameGet() for capability in capabilities]
    assert names[:2] == ["IPv4", "IPv6"] and names[-1] == "Vlan.Stacking"
    assert port.CapabilityListGet() == capabilities
    assert port.CapabilityGetByName("Vlan.Stacking").ValueGet().IntegerGet() == 2
    assert port.CapabilityIsSupported("PacketDump") is True
    assert port.CapabilityIsSupported("ipv4") is False
    with pytest.raises(bm.ConfigError, match="Capability ipv4 is not available!"):
        port.CapabilityGetByName("ipv4")
    assert [entry.command for entry in server.sim.ctl.journal()].count("Port.CapabilitiesGet") == 1


def test_kept_port_objects_raise_reference_error_once_the_port_is_destroyed(bm, server, port):
    ethernet = port.Layer2EthIISet()
    capability = port.CapabilityGetByName("IPv4")
    server.PortDestroy(port)
    for call in [port.MDLGet, port.Start, ethernet.MacGet, capability.NameGet]:
        with pytest.raises(ReferenceError):
            call()
    assert server.sim.ctl.ports() == []


def test_a_refused_port_destroy_warns_at_the_line_of_the_call(bm, server, port):
    server.sim.ctl.add_fault("Port.Destroy", "exception", [String("ConfigError"), String("refused")])
    with pytest.warns(bm.BurstmillWarning) as seen:
        server.PortDestroy(port)
    assert [str(each.message) for each in seen] == ["BurstmillPort: its removal failed with ConfigError(Config error: refused)"]
    assert [each.filename for each in seen] == [__file__]
    # Gone for the script all the same.
    assert server.PortGet() == []
    with pytest.raises(ReferenceError):
        port.MDLGet()
