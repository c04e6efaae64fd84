"""The IPv6 layer 3 of ports through the Python module: addresses as Python
texts, autoconfiguration, resolution between simulated ports, the errors a
script sees, and what a kept configuration does once its port is gone."""

import pytest

MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"
LINK_LOCAL_A = "fe80:0000:0000:0000:0200:5eff:fe00:53a1"


@pytest.fixture
def hosts(server, add_host):
    return add_host(server, MAC_A, ipv6=True)[1], add_host(server, MAC_B, ipv6=True)[1]


def test_addresses_come_back_as_python_texts_in_full_form(bm, hosts):
    a, _ = hosts
    assert isinstance(a, bm.IPv6Configuration) and isinstance(a, bm.Layer3Configuration)
    a.IpManualAdd("2001:db8::1/128")
    a.IpManualAdd("2001:db8::2")
    assert list(a.IpManualGet()) == ["2001:0db8:0000:0000:0000:0000:0000:0001/128",
                                     "2001:0db8:0000:0000:0000:0000:0000:0002/64"]
    a.IpManualRemove("2001:db8::1/128")
    assert list(a.IpManualGet()) == ["2001:0db8:0000:0000:0000:0000:0000:0002/64"]
    assert a.IpLinkLocalGet() == LINK_LOCAL_A
    assert a.GatewayGet() == "0000:0000:0000:0000:0000:0000:0000:0000"
    a.GatewaySet("fe80::1")
    assert a.GatewayGet() == "fe80:0000:0000:0000:0000:0000:0000:0001"
    assert a.PortGet().Layer3IPv6Get() == a


def test_autoconfigured_hosts_resolve_each_other_and_the_router(hosts):
    a, b = hosts
    a.StatelessAutoconfigurationAsync()
    a.StatelessAutoconfiguration()
    b.StatelessAutoconfiguration()
    assert list(a.IpStatelessGet()) == ["2001:0db8:0001:0000:0200:5eff:fe00:53a1/64"]
    assert b.Resolve("2001:db8:1:0:200:5eff:fe00:53a1") == MAC_A
    assert a.NeighborDiscovery(b.IpLinkLocalGet()) == MAC_B
    (router,) = a.GatewayAdvertisedGet()
    assert a.Resolve(router) == "00:00:5e:00:53:fe"
    assert a.SelectSourceAddressFor("2001:db8:1::99") == "2001:0db8:0001:0000:0200:5eff:fe00:53a1"


def test_errors_arrive_as_their_python_classes(bm, hosts):
    a, _ = hosts
    with pytest.raises(bm.ConfigError) as caught:
        a.GatewaySet("fe80::1/64")
    assert caught.value.getInfo() == "fe80::1/64"
    assert "Bad IP address: fe80::1/64" in caught.value.getMessage()
    with pytest.raises(bm.ConfigError):  # the stack is not up before an address operation
        a.IpLinkLocalGet()
    a.IpManualAdd("2001:db8::1")
    with pytest.raises(bm.AddressResolutionFailed):
        a.Resolve("2001:db8::99")


def test_only_ipv6_text_is_a_layer3_address_of_the_family(bm):
    assert bm.IPv6Configuration.IsValidLayer3Address("fe80::1")
    assert not bm.IPv6Configuration.IsValidLayer3Address("192.0.2.1")
    assert bm.Layer3Configuration.IsValidLayer3Address("192.0.2.1")


def test_a_kept_configuration_raises_reference_error_once_its_port_is_destroyed(server, hosts):
    a, _ = hosts
    server.PortDestroy(a.PortGet())
    with pytest.raises(ReferenceError, match="IPv6Configuration"):
        a.IpManualGet()
