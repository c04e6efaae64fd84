"""The IPv4 layer 3 of ports through the Python module: addresses, resolution
between simulated ports, the errors a script sees, and what a kept
configuration does once its port is gone."""

import pytest

MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"


@pytest.fixture
def hosts(server, add_host):
    return add_host(server, MAC_A, "10.0.0.1/24")[1], add_host(server, MAC_B, "10.0.0.2/24")[1]


def test_addresses_are_read_back_from_the_server(bm, hosts):
    a, _ = hosts
    a.GatewaySet("10.0.0.254")
    assert isinstance(a, bm.IPv4Configuration) and isinstance(a, bm.Layer3Configuration)
    assert (a.IpGet(), a.NetmaskGet(), a.GatewayGet()) == ("10.0.0.1", "255.255.255.0", "10.0.0.254")
    assert a.GetBurstmillPort().Layer3IPv4Get() == a


def test_two_ports_resolve_each_other_blocking_and_non_blocking(hosts):
    a, b = hosts
    assert a.Resolve("10.0.0.2") == MAC_B
    assert b.ProtocolArp("10.0.0.1") == MAC_A
    a.ResolveAsync("10.0.0.2")
    b.ProtocolArpAsync("10.0.0.1")
    assert (a.Resolve("10.0.0.2"), b.ProtocolArp("10.0.0.1")) == (MAC_B, MAC_A)


@pytest.mark.parametrize("call", ["IpSet", "GatewaySet", "Resolve", "ResolveAsync", "ProtocolArp", "ProtocolArpAsync"])
def test_a_text_that_is_no_address_is_a_config_error_naming_it(bm, hosts, call):
    a, _ = hosts
    with pytest.raises(bm.ConfigError) as caught:
        getattr(a, call)("10.0.0.1/33")
    assert caught.value.getInfo() == "10.0.0.1/33"
    assert "Bad IP address: 10.0.0.1/33" in caught.value.getMessage()


def test_resolution_failures_arrive_as_their_python_classes(bm, hosts):
    a, _ = hosts
    with pytest.raises(bm.AddressResolutionFailed):
        a.ProtocolArp("10.0.0.9")
    a.ResolveAsync("10.0.0.9")
    with pytest.raises(bm.AddressResolutionFailed):
        a.Resolve("10.0.0.9")
    with pytest.raises(bm.ConfigError):  # no gateway to reach another network
        a.Resolve("192.0.2.1")


def test_only_ipv4_text_is_a_layer3_address_of_the_family(bm):
    assert bm.IPv4Configuration.IsValidLayer3Address("192.0.2.1")
    assert not bm.IPv4Configuration.IsValidLayer3Address("fe80::1")
    assert bm.Layer3Configuration.IsValidLayer3Address("fe80::1")


def test_a_kept_configuration_raises_reference_error_once_its_port_is_destroyed(server, hosts):
    a, _ = hosts
    server.PortDestroy(a.GetBurstmillPort())
    with pytest.raises(ReferenceError, match="IPv4Configuration"):
        a.IpGet()
