"""ICMP echo sessions through the Python module: echoes between two simulated
ports counted on a manual clock, an address nobody holds, descriptions, the
session list, and kept objects once their port is gone."""

import pytest

SECOND_NS = 10**9


def add_host(server, mac, address):
    port = server.PortCreate("trunk-1-2")
    port.Layer2EthIISet().AddressSet(mac)
    ipv4 = port.Layer3IPv4Set()
    ipv4.IpSet(address)
    return port, ipv4


def counters(session):
    info = session.SessionInfoGet()
    info.Refresh()
    return (info.RxEchoRequestsGet(), info.RxEchoRepliesGet(), info.TxEchoRequestsGet(), info.TxEchoRepliesGet())


def test_echoes_between_two_ports_are_counted_at_both_ends(bm, sim, clocked_server):
    _, a = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    _, b = add_host(clocked_server, "00:00:5e:00:53:b2", "10.0.0.2/24")
    protocol = a.ProtocolIcmpGet()
    assert isinstance(protocol, bm.ICMPProtocol) and a.ProtocolIcmpGet() == protocol
    pinger = protocol.SessionAdd()
    answering = b.ProtocolIcmpGet().SessionAdd(7)
    assert isinstance(pinger, bm.ICMPEchoSession) and answering.IdentifierGet() == 7

    pinger.RemoteAddressSet("10.0.0.2")
    pinger.EchoLoopCountSet(5)
    pinger.EchoLoopStart()
    sim.ctl.advance_clock(2 * SECOND_NS)
    assert counters(pinger) == (0, 3, 3, 0)
    sim.ctl.advance_clock(60 * SECOND_NS)
    assert counters(pinger) == (0, 5, 5, 0)
    assert counters(answering) == (5, 0, 0, 5)
    assert isinstance(pinger.SessionInfoGet(), bm.ICMPEchoSessionInfo)


def test_an_address_nobody_holds_gets_no_reply(clocked_server):
    _, a = add_host(clocked_server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    pinger = a.ProtocolIcmpGet().SessionAdd()
    pinger.RemoteAddressSet("10.0.0.77")
    pinger.EchoRequestSend()
    pinger.EchoRequestSend()
    assert counters(pinger) == (0, 0, 2, 0)


def test_settings_descriptions_and_the_session_list(bm, server):
    _, a = add_host(server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    protocol = a.ProtocolIcmpGet()
    first, second, third = protocol.SessionAdd(), protocol.SessionAdd(), protocol.SessionAdd()
    sessions = protocol.SessionGet()
    assert isinstance(sessions, bm.ICMPEchoSessionList)
    assert list(sessions) == [first, second, third]
    protocol.SessionDestroy(second)
    assert list(protocol.SessionGet()) == [first, third]

    with pytest.raises(bm.ConfigError) as caught:
        first.RemoteAddressSet("10.0.0.256")
    assert caught.value.getInfo() == "10.0.0.256"
    first.RemoteAddressSet("10.0.0.9")
    first.TtlSet(64)
    first.EchoLoopIntervalSet(250 * 10**6)
    assert (first.RemoteAddressGet(), first.TtlGet(), first.EchoLoopIntervalGet()) == ("10.0.0.9", 64, 250 * 10**6)
    with pytest.raises(bm.ConfigError):
        first.TtlSet(300)
    assert first.TtlGet() == 64
    description = first.DescriptionGet()
    assert "ICMPSession" in description and "DestinationIP: 10.0.0.9" in description
    assert "PacketSize: 56" in description
    assert "RxEchoReplies: 0" in first.SessionInfoGet().DescriptionGet()
    assert first.GetICMPProtocol() == protocol and protocol.PortGet() is not None


def test_kept_icmp_objects_raise_reference_error_once_their_port_is_destroyed(server):
    port, a = add_host(server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    protocol = a.ProtocolIcmpGet()
    session = protocol.SessionAdd()
    info = session.SessionInfoGet()
    server.PortDestroy(port)
    with pytest.raises(ReferenceError, match="ICMPProtocol"):
        protocol.SessionAdd()
    with pytest.raises(ReferenceError, match="ICMPEchoSession"):
        session.EchoRequestSend()
    with pytest.raises(ReferenceError, match="ICMPEchoSessionInfo"):
        info.TxEchoRequestsGet()


def test_a_destroyed_session_raises_reference_error(server):
    _, a = add_host(server, "00:00:5e:00:53:a1", "10.0.0.1/24")
    protocol = a.ProtocolIcmpGet()
    session = protocol.SessionAdd()
    protocol.SessionDestroy(session)
    with pytest.raises(ReferenceError, match="ICMPEchoSession"):
        session.IdentifierGet()
    assert list(protocol.SessionGet()) == []
