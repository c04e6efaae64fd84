"""The DHCPv4 and DHCPv6 clients of ports through the Python module: leases
the simulated servers hand out, an exhausted pool, asynchronous performs,
the retransmission policy, and what a kept client does once its port is gone."""

import pytest

MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"


@pytest.fixture
def small_pools(bm, start_sim, tmp_path):
    """A server whose DHCP pools hold one address each."""
    config = tmp_path / "sim.conf"
    config.write_text("dhcpv4 pool-size=1\ndhcpv6 pool-size=1\n")
    simulator = start_sim("--port", "0", "--config", str(config))
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    yield connection
    bm.BM().ServerRemove(connection)


def add_port(server, mac):
    port = server.PortCreate("trunk-1-2")
    port.Layer2EthIISet().AddressSet(mac)
    return port


def check_dhcpv4_lease(bm, ipv4, dhcp, session):
    assert (ipv4.IpGet(), ipv4.NetmaskGet(), ipv4.GatewayGet()) == ("192.0.2.100", "255.255.255.0", "192.0.2.1")
    assert session.DHCPServerAddrGet() == "192.0.2.1"
    assert session.LeaseTimeGet() == 3600 * 10**9
    options = session.DHCPOptionGet()
    assert isinstance(options, bm.Int64StringMap)
    assert (options[1], options[3], options[54]) == ("255.255.255.0", "192.0.2.1", "192.0.2.1")
    assert "DHCPServer: 192.0.2.1" in session.DescriptionGet()
    dhcp.Release()
    assert ipv4.IpGet() == "0.0.0.0"


def check_dhcpv6_address(bm, ipv6, dhcp, session):
    assert list(ipv6.IpDhcpGet()) == ["2001:0db8:0002:0000:0000:0000:0000:0100/128"]
    assert session.ReplyTimestampLastGet() == session.RequestTimestampLastGet()


# Each family: its layer-3 setter, its class names, and what its bound client shows.
FAMILIES = [
    pytest.param("Layer3IPv4Set", "DHCPv4", check_dhcpv4_lease, id="DHCPv4"),
    pytest.param("Layer3IPv6Set", "DHCPv6", check_dhcpv6_address, id="DHCPv6"),
]


@pytest.mark.parametrize("layer3, name, check_bound", FAMILIES)
def test_a_bound_client_configures_its_host_and_counts_the_exchange(bm, server, layer3, name, check_bound):
    host = getattr(add_port(server, MAC_A), layer3)()
    dhcp = host.ProtocolDhcpGet()
    assert isinstance(dhcp, getattr(bm, name + "Protocol")) and isinstance(dhcp, bm.AbstractObject)
    assert host.ProtocolDhcpGet() == dhcp
    dhcp.Perform()
    session = getattr(dhcp, name + "SessionInfoGet")()
    assert isinstance(session, getattr(bm, name + "SessionInfo"))
    assert (session.TxGet(), session.RxGet()) == (2, 2)
    check_bound(bm, host, dhcp, session)


@pytest.mark.parametrize("layer3", [family.values[0] for family in FAMILIES], ids=[family.id for family in FAMILIES])
def test_an_exhausted_pool_fails_the_exchange_and_an_async_failure_is_reported_once(bm, small_pools, layer3):
    first = getattr(add_port(small_pools, MAC_A), layer3)().ProtocolDhcpGet()
    second = getattr(add_port(small_pools, MAC_B), layer3)().ProtocolDhcpGet()
    first.Perform()
    second.PerformAsync()
    second.PerformAsync()
    with pytest.raises(bm.DHCPFailed):
        second.Perform()
    first.Release()
    second.Perform()


@pytest.mark.parametrize("layer3", [family.values[0] for family in FAMILIES], ids=[family.id for family in FAMILIES])
def test_the_retransmission_policy_reads_back_and_unknown_is_refused(bm, server, layer3):
    dhcp = getattr(add_port(server, MAC_A), layer3)().ProtocolDhcpGet()
    assert dhcp.RetransmissionPolicyGet() == bm.RetransmissionPolicy_RfcSuggested
    dhcp.RetransmissionPolicySet(bm.RetransmissionPolicy_FixedTiming)
    assert dhcp.RetransmissionPolicyGet() == bm.RetransmissionPolicy_FixedTiming
    with pytest.raises(bm.ConfigError, match="Unknown policy cannot be set"):
        dhcp.RetransmissionPolicySet(bm.RetransmissionPolicy_Unknown)
    assert bm.ConvertRetransmissionPolicyToString(dhcp.RetransmissionPolicyGet()) == "FixedTiming"
    assert bm.ConvertRetransmissionPolicyFromString("rfcsuggested") == bm.RetransmissionPolicy_RfcSuggested


def test_kept_dhcp_objects_raise_reference_error_once_their_port_is_destroyed(server):
    port = add_port(server, MAC_A)
    dhcp = port.Layer3IPv4Set().ProtocolDhcpGet()
    session = dhcp.DHCPv4SessionInfoGet()
    server.PortDestroy(port)
    with pytest.raises(ReferenceError, match="DHCPv4Protocol"):
        dhcp.Perform()
    with pytest.raises(ReferenceError, match="DHCPv4SessionInfo"):
        session.TxGet()
