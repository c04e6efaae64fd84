"""ICMP and ICMPv6 echo sessions through the Python module, each test run for
both families: echoes between two simulated ports counted on a manual clock,
an address nobody holds, settings and descriptions, the session list, and
kept objects once they are gone."""

from dataclasses import dataclass

import pytest

SECOND_NS = 10**9
MAC_A = "00:00:5e:00:53:a1"
MAC_B = "00:00:5e:00:53:b2"


@dataclass(frozen=True)
class Family:
    """What differs between the families: their layer 3, classes, addresses
    and the names of the family-worded methods."""

    name: str
    ipv6: bool  # whether its hosts have an IPv6 layer 3, not IPv4
    addresses: tuple  # a's and b's, with their prefix length
    protocol: str
    session: str
    session_name: str  # the session's name in its description
    destination_attribute: str
    hop_limit: str  # the stem of the TTL or hop limit getter and setter
    clear: str
    protocol_getter: str
    refused_address: str
    destination: str  # set and described in the settings test
    nobody: str

    def add_hosts(self, add_host, server):
        """Hosts a and b on one segment; their layer 3 configurations."""
        _, a = add_host(server, MAC_A, self.addresses[0], ipv6=self.ipv6)
        _, b = add_host(server, MAC_B, self.addresses[1], ipv6=self.ipv6)
        return a, b

    def peer(self):
        return self.addresses[1].split("/")[0]

    def info(self):
        return self.session + "Info"

    def hop_limit_get(self, session):
        return getattr(session, self.hop_limit + "Get")()

    def hop_limit_set(self, session, value):
        getattr(session, self.hop_limit + "Set")(value)


FAMILIES = [
    Family(
        name="icmpv4",
        ipv6=False,
        addresses=("10.0.0.1/24", "10.0.0.2/24"),
        protocol="ICMPProtocol",
        session="ICMPEchoSession",
        session_name="ICMPSession",
        destination_attribute="DestinationIP",
        hop_limit="Ttl",
        clear="EchoStatsClear",
        protocol_getter="GetICMPProtocol",
        refused_address="10.0.0.256",
        destination="10.0.0.9",
        nobody="10.0.0.77",
    ),
    Family(
        name="icmpv6",
        ipv6=True,
        addresses=("2001:db8::1/64", "2001:db8::2/64"),
        protocol="ICMPv6Protocol",
        session="ICMPv6EchoSession",
        session_name="ICMPv6EchoSession",
        destination_attribute="Remote Address",
        hop_limit="HopLimit",
        clear="EchoStatisticsClear",
        protocol_getter="GetICMPv6Protocol",
        refused_address="10.0.0.9",
        destination="2001:db8::9",
        nobody="2001:db8::77",
    ),
]


@pytest.fixture(params=FAMILIES, ids=lambda family: family.name)
def family(request):
    return request.param


def counters(session):
    info = session.SessionInfoGet()
    info.Refresh()
    return (info.RxEchoRequestsGet(), info.RxEchoRepliesGet(), info.TxEchoRequestsGet(), info.TxEchoRepliesGet())


def test_echoes_between_two_ports_are_counted_at_both_ends(bm, sim, clocked_server, family, add_host):
    a, b = family.add_hosts(add_host, clocked_server)
    protocol = a.ProtocolIcmpGet()
    assert isinstance(protocol, getattr(bm, family.protocol)) and a.ProtocolIcmpGet() == protocol
    pinger = protocol.SessionAdd()
    answering = b.ProtocolIcmpGet().SessionAdd(7)
    assert isinstance(pinger, getattr(bm, family.session)) and answering.IdentifierGet() == 7

    pinger.RemoteAddressSet(family.peer())
    pinger.EchoLoopCountSet(5)
    pinger.EchoLoopStart()
    sim.ctl.advance_clock(2 * SECOND_NS)
    assert counters(pinger) == (0, 3, 3, 0)
    sim.ctl.advance_clock(60 * SECOND_NS)
    assert counters(pinger) == (0, 5, 5, 0)
    assert counters(answering) == (5, 0, 0, 5)
    assert isinstance(pinger.SessionInfoGet(), getattr(bm, family.info()))

    pinger.RemoteAddressSet(family.nobody)
    getattr(pinger, family.clear)()
    pinger.EchoRequestSend()
    assert counters(pinger) == (0, 0, 1, 0)


def test_an_address_nobody_holds_gets_no_reply(clocked_server, family, add_host):
    a, _ = family.add_hosts(add_host, clocked_server)
    pinger = a.ProtocolIcmpGet().SessionAdd()
    pinger.RemoteAddressSet(family.nobody)
    pinger.EchoRequestSend()
    pinger.EchoRequestSend()
    assert counters(pinger) == (0, 0, 2, 0)


def test_the_session_counters_are_a_result_a_batched_refresh_takes(bm, clocked_server, family, add_host):
    a, _ = family.add_hosts(add_host, clocked_server)
    pinger = a.ProtocolIcmpGet().SessionAdd()
    pinger.RemoteAddressSet(family.nobody)
    info = pinger.SessionInfoGet()
    assert isinstance(info, bm.AbstractRefreshableResult) and info.TxEchoRequestsGet() == 0
    pinger.EchoRequestSend()
    bm.BM().ResultsRefresh(bm.AbstractRefreshableResultList([info]))
    assert info.TxEchoRequestsGet() == 1


def test_settings_descriptions_and_the_session_list(bm, server, family, add_host):
    _, a = add_host(server, MAC_A, family.addresses[0], ipv6=family.ipv6)
    protocol = a.ProtocolIcmpGet()
    first, second, third = protocol.SessionAdd(), protocol.SessionAdd(), protocol.SessionAdd()
    sessions = protocol.SessionGet()
    assert isinstance(sessions, getattr(bm, family.session + "List"))
    assert list(sessions) == [first, second, third]
    protocol.SessionDestroy(second)
    assert list(protocol.SessionGet()) == [first, third]

    with pytest.raises(bm.ConfigError) as caught:
        first.RemoteAddressSet(family.refused_address)
    assert caught.value.getInfo() == family.refused_address
    destination = family.destination
    first.RemoteAddressSet(destination)
    family.hop_limit_set(first, 64)
    first.EchoLoopIntervalSet(250 * 10**6)
    assert (first.RemoteAddressGet(), family.hop_limit_get(first), first.EchoLoopIntervalGet()) == (
        destination,
        64,
        250 * 10**6,
    )
    with pytest.raises(bm.ConfigError):
        family.hop_limit_set(first, 300)
    assert family.hop_limit_get(first) == 64
    assert first.DataSizeGet() == 56
    description = first.DescriptionGet()
    assert family.session_name in description
    assert f"{family.destination_attribute}: {destination}" in description
    assert "PacketSize: 56" in description
    assert "RxEchoReplies: 0" in first.SessionInfoGet().DescriptionGet()
    assert getattr(first, family.protocol_getter)() == protocol and protocol.PortGet() is not None


def test_kept_objects_raise_reference_error_once_their_port_is_destroyed(server, family, add_host):
    port, a = add_host(server, MAC_A, family.addresses[0], ipv6=family.ipv6)
    protocol = a.ProtocolIcmpGet()
    session = protocol.SessionAdd()
    info = session.SessionInfoGet()
    server.PortDestroy(port)
    with pytest.raises(ReferenceError, match=family.protocol):
        protocol.SessionAdd()
    with pytest.raises(ReferenceError, match=family.session):
        session.EchoRequestSend()
    with pytest.raises(ReferenceError, match=family.info()):
        info.TxEchoRequestsGet()


def test_a_destroyed_session_raises_reference_error(server, family, add_host):
    _, a = add_host(server, MAC_A, family.addresses[0], ipv6=family.ipv6)
    protocol = a.ProtocolIcmpGet()
    session = protocol.SessionAdd()
    protocol.SessionDestroy(session)
    with pytest.raises(ReferenceError, match=family.session):
        session.IdentifierGet()
    assert list(protocol.SessionGet()) == []
