"""ICMPv6 echo sessions through the Python module: echoes between two simulated
ports counted on a manual clock, an address nobody holds, settings and
descriptions, the session list, and kept objects once they are gone."""

import pytest

SECOND_NS = 10**9


def add_v6_host(server, mac, address):
    port = server.PortCreate("trunk-1-2")
    port.Layer2EthIISet().AddressSet(mac)
    ipv6 = port.Layer3IPv6Set()
    ipv6.IpManualAdd(address)
    return port, ipv6


def v6_counters(session):
    info = session.SessionInfoGet()
    info.Refresh()
    return (info.RxEchoRequestsGet(), info.RxEchoRepliesGet(), info.TxEchoRequestsGet(), info.TxEchoRepliesGet())


def test_echoes_between_two_ports_over_ipv6_are_counted_at_both_ends(bm, sim, clocked_server):
    _, a = add_v6_host(clocked_server, "00:00:5e:00:53:a1", "2001:db8::1/64")
    _, b = add_v6_host(clocked_server, "00:00:5e:00:53:b2", "2001:db8::2/64")
    protocol = a.ProtocolIcmpGet()
    assert isinstance(protocol, bm.ICMPv6Protocol) and a.ProtocolIcmpGet() == protocol
    pinger = protocol.SessionAdd()
    answering = b.ProtocolIcmpGet().SessionAdd(7)
    assert isinstance(pinger, bm.ICMPv6EchoSession) and answering.IdentifierGet() == 7

    pinger.RemoteAddressSet("2001:db8::2")
    pinger.EchoLoopCountSet(5)
    pinger.EchoLoopStart()
    sim.ctl.advance_clock(2 * SECOND_NS)
    assert v6_counters(pinger) == (0, 3, 3, 0)
    sim.ctl.advance_clock(60 * SECOND_NS)
    assert v6_counters(pinger) == (0, 5, 5, 0)
    assert v6_counters(answering) == (5, 0, 0, 5)
    assert isinstance(pinger.SessionInfoGet(), bm.ICMPv6EchoSessionInfo)

    pinger.RemoteAddressSet("2001:db8::77")
    pinger.EchoStatisticsClear()
    pinger.EchoRequestSend()
    assert v6_counters(pinger) == (0, 0, 1, 0)


def test_ipv6_settings_descriptions_and_the_session_list(bm, server):
    _, a = add_v6_host(server, "00:00:5e:00:53:a1", "2001:db8::1/64")
    protocol = a.ProtocolIcmpGet()
    first, second, third = protocol.SessionAdd(), protocol.SessionAdd(), protocol.SessionAdd()
    sessions = protocol.SessionGet()
    assert isinstance(sessions, bm.ICMPv6EchoSessionList)
    assert list(sessions) == [first, second, third]
    protocol.SessionDestroy(second)
    assert list(protocol.SessionGet()) == [first, third]

    with pytest.raises(bm.ConfigError) as caught:
        first.RemoteAddressSet("10.0.0.9")
    assert caught.value.getInfo() == "10.0.0.9"
    first.RemoteAddressSet("2001:db8::9")
    first.HopLimitSet(64)
    with pytest.raises(bm.ConfigError):
        first.HopLimitSet(300)
    assert (first.RemoteAddressGet(), first.HopLimitGet(), first.DataSizeGet()) == ("2001:db8::9", 64, 56)
    description = first.DescriptionGet()
    assert "ICMPv6EchoSession" in description and "Remote Address: 2001:db8::9" in description
    assert "RxEchoReplies: 0" in first.SessionInfoGet().DescriptionGet()
    assert first.GetICMPv6Protocol() == protocol and protocol.PortGet() is not None


def test_kept_icmpv6_objects_raise_reference_error_once_gone(server):
    port, a = add_v6_host(server, "00:00:5e:00:53:a1", "2001:db8::1/64")
    protocol = a.ProtocolIcmpGet()
    destroyed = protocol.SessionAdd()
    protocol.SessionDestroy(destroyed)
    with pytest.raises(ReferenceError, match="ICMPv6EchoSession"):
        destroyed.IdentifierGet()

    session = protocol.SessionAdd()
    info = session.SessionInfoGet()
    server.PortDestroy(port)
    with pytest.raises(ReferenceError, match="ICMPv6Protocol"):
        protocol.SessionAdd()
    with pytest.raises(ReferenceError, match="ICMPv6EchoSession"):
        session.EchoRequestSend()
    with pytest.raises(ReferenceError, match="ICMPv6EchoSessionInfo"):
        info.TxEchoRequestsGet()
