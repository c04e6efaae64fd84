"""IGMP and MLD multicast memberships through the Python module, against the simulator
on a manual clock: joins, leaves and source-filtered listens with the counters
they produce, injected queries and their answers, multicast streams that reach
the ports that listen, the counter objects' life, and kept objects once they
are gone, and MLD's script-owned schedules. Each test takes the family as a
parameter: the two families are one core."""

import ipaddress
from dataclasses import dataclass

import pytest
from wireclient import Int32, List, String

SECOND_NS = 10**9
MACS = ("00:00:5e:00:53:a1", "00:00:5e:00:53:b2", "00:00:5e:00:53:c3")
PORT_INTERFACES = ("nontrunk-1", "nontrunk-2", "trunk-1-1")


@dataclass(frozen=True)
class Family:
    """What differs between the multicast families: their layer 3, names,
    addresses, versions and counters."""

    name: str
    ipv6: bool  # whether its hosts have an IPv6 layer 3, not IPv4
    addresses: tuple  # the hosts', with their prefix length
    protocol_getter: str
    protocol: str
    session_info: str
    protocol_info: str
    area: str  # the commands' wire area and the simulator's control area
    session_info_create: str
    group: str
    other_group: str
    unjoined_group: str
    # Session adders and their classes, oldest version first; the last one has source filters.
    adders: tuple
    classes: tuple
    version_texts: tuple
    # The session counter of reports sent in each version.
    tx_reports: tuple
    tx_leave: str  # the session counter of leave messages, of the version that has them
    leave_version: int  # that version, counted from 1
    join: str
    leave: str
    rx_queries: str  # the session's and the protocol's received queries
    rx_heard_reports: str  # the session's oldest-version reports of other hosts
    protocol_reports: tuple  # the protocol's reports received and sent
    multicast_mac: bytes  # the first bytes of a group's MAC address

    def add_hosts(self, add_host, server, count):
        """Hosts on one segment, each with its layer 3 and an address."""
        return [add_host(server, MACS[index], self.addresses[index], ipv6=self.ipv6, interface=PORT_INTERFACES[index])
                for index in range(count)]

    def protocol_of(self, layer3):
        return getattr(layer3, self.protocol_getter)()

    def address(self, index):
        return self.addresses[index].split("/")[0]


IGMP = Family(
    name="igmp",
    ipv6=False,
    addresses=("10.0.0.1/24", "10.0.0.2/24", "10.0.0.3/24"),
    protocol_getter="ProtocolIgmpGet",
    protocol="IGMPProtocol",
    session_info="IGMPMemberSessionInfo",
    protocol_info="IGMPProtocolInfo",
    area="IGMP",
    session_info_create="IGMP.SessionInfo.CreateMemberInfo",
    group="239.1.1.1",
    other_group="239.2.2.2",
    unjoined_group="239.7.7.7",
    adders=("SessionV1Add", "SessionV2Add", "SessionV3Add"),
    classes=("IGMPv1MemberSession", "IGMPv2MemberSession", "IGMPv3MemberSession"),
    version_texts=("1", "2", "3"),
    tx_reports=("TxVersion1ReportsGet", "TxVersion2ReportsGet", "TxVersion3ReportsGet"),
    tx_leave="TxVersion2LeavesGet",
    leave_version=2,
    join="Join",
    leave="Leave",
    rx_queries="RxQueriesGet",
    rx_heard_reports="RxVersion1ReportsGet",
    protocol_reports=("RxReportsGet", "TxReportsGet"),
    multicast_mac=bytes([0x01, 0x00, 0x5E]),
)

MLD = Family(
    name="mld",
    ipv6=True,
    addresses=("2001:db8::1/64", "2001:db8::2/64", "2001:db8::3/64"),
    protocol_getter="ProtocolMldGet",
    protocol="MLDProtocol",
    session_info="MLDMulticastListenerSessionInfo",
    protocol_info="MLDProtocolInfo",
    area="MLD",
    session_info_create="MLD.SessionInfo.CreateSessionInfo",
    group="ff0e::1:1",
    other_group="ff0e::2:2",
    unjoined_group="ff0e::7:7",
    adders=("SessionV1Add", "SessionV2Add"),
    classes=("MLDv1MulticastListenerSession", "MLDv2MulticastListenerSession"),
    version_texts=("1", "2"),
    tx_reports=("TxVersion1ListenerReportsGet", "TxVersion2ListenerReportsGet"),
    tx_leave="TxVersion1ListenerDonesGet",
    leave_version=1,
    join="ListeningStart",
    leave="ListeningStop",
    rx_queries="RxListenerQueriesGet",
    rx_heard_reports="RxVersion1ListenerReportsGet",
    protocol_reports=("RxListenerReportsGet", "TxListenerReportsGet"),
    multicast_mac=bytes([0x33, 0x33]),
)

FAMILIES = [IGMP, MLD]


@pytest.fixture(params=FAMILIES, ids=lambda family: family.name)
def family(request):
    return request.param


def refreshed(info):
    info.Refresh()
    return info


def tx_counts(family, info):
    """The session's reports per version, then its leaves."""
    return tuple(getattr(info, getter)() for getter in family.tx_reports) + (getattr(info, family.tx_leave)(),)


def query(sim, family, port_index, version, group=""):
    """Injects a query at the port; the number of reports that answered."""
    port_id = sim.ctl.ports()[port_index].id
    return sim.client.call(f"Sim.{family.area}.Query", List(port_id, Int32(version), String(group))).value


def versions_without_filters(family):
    return range(len(family.adders) - 1)


def test_join_and_leave_send_a_report_and_the_version_s_leave(bm, sim, clocked_server, family, add_host):
    (_, layer3), = family.add_hosts(add_host, clocked_server, 1)
    protocol = family.protocol_of(layer3)
    assert isinstance(protocol, getattr(bm, family.protocol)) and family.protocol_of(layer3) == protocol
    for version in versions_without_filters(family):
        session = getattr(protocol, family.adders[version])(family.group)
        assert isinstance(session, getattr(bm, family.classes[version]))
        info = session.SessionInfoGet()
        assert isinstance(info, getattr(bm, family.session_info)) and session.SessionInfoGet() == info
        getattr(session, family.join)()
        getattr(session, family.join)()  # already a member: nothing new is sent
        getattr(session, family.leave)()
        getattr(session, family.leave)()  # no longer a member: nothing is sent
        expected = [0] * (len(family.tx_reports) + 1)
        expected[version] = 1
        if version + 1 == family.leave_version:
            expected[-1] = 1
        assert tx_counts(family, refreshed(info)) == tuple(expected)
        assert info.TxGet() == sum(expected)
    totals = refreshed(protocol.ProtocolInfoGet())
    assert (totals.TxGet(), getattr(totals, family.protocol_reports[1])()) == (len(family.adders),
                                                                              len(family.adders) - 1)


def test_listen_sends_a_report_each_time_and_keeps_the_accepted_filter(bm, sim, clocked_server, family, add_host):
    (_, layer3), = family.add_hosts(add_host, clocked_server, 1)
    session = getattr(family.protocol_of(layer3), family.adders[-1])(family.group)
    assert (session.SourceFilterModeGet(), list(session.SourceListGet())) == (bm.MulticastSourceFilter_Include, [])
    assert "SourceList: (empty)" in session.DescriptionGet()

    sources = [family.address(1), family.address(2)]
    session.MulticastListen(bm.MulticastSourceFilter_Exclude, sources)
    session.MulticastListen(bm.MulticastSourceFilter_Exclude, sources)
    assert (session.SourceFilterModeGet(), list(session.SourceListGet())) == (bm.MulticastSourceFilter_Exclude,
                                                                             sources)
    description = session.DescriptionGet()
    assert f"SourceList: {sources[0]}, {sources[1]}" in description and "SourceFilterMode: exclude" in description
    assert f"Version: {family.version_texts[-1]}" in description
    info = session.SessionInfoGet()
    assert tx_counts(family, info)[len(family.adders) - 1] == 2 and info.TxGet() == 2

    with pytest.raises(bm.ConfigError):
        session.MulticastListen(2, [])
    with pytest.raises(bm.ConfigError) as caught:
        session.MulticastListen(bm.MulticastSourceFilter_Include, [family.address(1), "not an address"])
    assert caught.value.getInfo() == 'source "not an address"'

    assert (session.SourceFilterModeGet(), list(session.SourceListGet())) == (bm.MulticastSourceFilter_Exclude,
                                                                             sources)
    assert refreshed(info).TxGet() == 2


def test_a_query_is_answered_by_the_sessions_it_reaches_in_the_older_version(sim, clocked_server, family, add_host):
    (_, layer3), = family.add_hosts(add_host, clocked_server, 1)
    protocol = family.protocol_of(layer3)
    oldest = getattr(protocol, family.adders[0])(family.group)
    newest = getattr(protocol, family.adders[-1])(family.other_group)
    idle = getattr(protocol, family.adders[0])(family.other_group)  # never joined: does not answer
    getattr(oldest, family.join)()
    newest.MulticastListen(0, [])
    before = [tx_counts(family, refreshed(session.SessionInfoGet())) for session in (oldest, newest)]

    newest_version = len(family.adders)
    assert query(sim, family, 0, newest_version) == 2  # general: both members answer
    assert query(sim, family, 0, 1, family.other_group) == 1  # group-specific, oldest version
    assert query(sim, family, 0, newest_version, family.unjoined_group) == 0

    after = [tx_counts(family, refreshed(session.SessionInfoGet())) for session in (oldest, newest)]
    assert after[0][0] - before[0][0] == 1  # answered in its own version
    newest_delta = [a - b for a, b in zip(after[1], before[1])]
    assert newest_delta[-2] == 1 and newest_delta[0] == 1  # its own version, then the older querier's
    assert getattr(refreshed(newest.SessionInfoGet()), family.rx_queries)() == 2
    assert getattr(refreshed(idle.SessionInfoGet()), family.rx_queries)() == 0
    totals = refreshed(protocol.ProtocolInfoGet())
    assert (getattr(totals, family.rx_queries)(), totals.RxGet()) == (3, 3)


def test_reports_to_the_group_are_heard_by_its_members_on_the_link(sim, clocked_server, family, add_host):
    (_, a), (_, b) = family.add_hosts(add_host, clocked_server, 2)
    listener = getattr(family.protocol_of(b), family.adders[0])(family.group)
    getattr(listener, family.join)()
    joining = getattr(family.protocol_of(a), family.adders[0])(family.group)
    getattr(joining, family.join)()
    heard = refreshed(listener.SessionInfoGet())
    assert (heard.RxGet(), getattr(heard, family.rx_heard_reports)()) == (1, 1)
    assert getattr(refreshed(family.protocol_of(b).ProtocolInfoGet()), family.protocol_reports[0])() == 1


def multicast_stream(family, port, group, source_index, frames, gap_ns):
    """A stream of `frames` UDP frames `gap_ns` apart from the host `source_index` to the group."""
    stream = port.TxStreamAdd()
    group_bytes = ipaddress.ip_address(group).packed
    source = ipaddress.ip_address(family.address(source_index)).packed
    if len(group_bytes) == 4:
        mac = family.multicast_mac + bytes([group_bytes[1] & 0x7F]) + group_bytes[2:]
        ip = b"\x08\x00" + bytes([0x45, 0, 0, 46, 0, 0, 0, 0, 64, 17, 0, 0]) + source + group_bytes
    else:
        mac = family.multicast_mac + group_bytes[12:]
        ip = b"\x86\xdd" + bytes([0x60, 0, 0, 0, 0, 8, 17, 64]) + source + group_bytes
    frame = mac + bytes.fromhex(MACS[source_index].replace(":", "")) + ip + bytes(8)
    stream.FrameAdd().BytesSet((frame + bytes(max(0, 60 - len(frame)))).hex())
    stream.NumberOfFramesSet(frames)
    stream.InterFrameGapSet(gap_ns)
    return stream


def received(port):
    snapshot = port.ResultGet()
    snapshot.Refresh()
    return snapshot.RxAllGet().PacketCountGet()


def test_a_multicast_stream_reaches_the_ports_while_they_listen_to_its_group_and_source(
        sim, clocked_server, family, add_host):
    (sender, _), (joined_port, joined), (filtered_port, filtered) = family.add_hosts(add_host, clocked_server, 3)
    protocol = family.protocol_of(joined)
    member = getattr(protocol, family.adders[0])(family.group)
    getattr(member, family.join)()
    excluding = getattr(family.protocol_of(filtered), family.adders[-1])(family.group)
    excluding.MulticastListen(0, [family.address(0)])  # every source but the sender

    # Ten frames 100 ms apart, the first one now.
    multicast_stream(family, sender, family.group, 0, 10, SECOND_NS // 10).Start()
    sim.ctl.advance_clock(SECOND_NS * 45 // 100)
    assert (received(joined_port), received(filtered_port)) == (5, 0)

    # Mid-stream: the member leaves, the filter turns to only the sender.
    getattr(member, family.leave)()
    excluding.MulticastListen(1, [family.address(0)])
    sim.ctl.advance_clock(SECOND_NS)
    assert (received(joined_port), received(filtered_port)) == (5, 5)
    # What a port heard stays heard when its session goes.
    protocol.SessionDestroy(member)
    assert received(joined_port) == 5


def test_counter_objects_are_made_once_and_destroyed_on_request(bm, sim, clocked_server, family, add_host):
    (_, layer3), (_, other_layer3) = family.add_hosts(add_host, clocked_server, 2)
    protocol = family.protocol_of(layer3)
    foreign = family.protocol_of(other_layer3).ProtocolInfoGet()
    with pytest.raises(bm.ConfigError) as caught:
        protocol.ProtocolInfoDestroy(foreign)
    assert caught.value.getInfo() == f"{family.protocol} holds no {family.protocol_info}"
    session = getattr(protocol, family.adders[0])(family.group)
    other = getattr(protocol, family.adders[0])(family.group)
    info = session.SessionInfoGet()
    with pytest.raises(bm.ConfigError, match="not registered"):
        session.SessionInfoDestroy(other.SessionInfoGet())
    session.SessionInfoDestroy(info)
    with pytest.raises(ReferenceError):
        info.TxGet()
    assert session.SessionInfoGet() != other.SessionInfoGet()

    totals = protocol.ProtocolInfoGet()
    assert protocol.ProtocolInfoGet() == totals
    with pytest.raises(bm.ConfigError) as caught:
        protocol.ProtocolInfoDestroy(foreign)
    assert caught.value.getInfo() == f"{family.protocol}: {family.protocol_info} not registered."
    description = totals.DescriptionGet()
    assert family.protocol_info in description and "Refresh timestamp: " in description
    assert f"{family.protocol_reports[1][:-3]}: 0" in description
    protocol.ProtocolInfoDestroy(totals)
    mine = [entry.command for entry in sim.ctl.journal() if entry.command.startswith(family.area + ".ProtocolInfo.")]
    assert mine.count(f"{family.area}.ProtocolInfo.Create") == 2  # this protocol's and the foreign one
    assert mine[-1] == f"{family.area}.ProtocolInfo.Destroy"


def test_a_counter_object_whose_first_snapshot_fails_is_destroyed_on_the_server(
        bm, sim, clocked_server, family, add_host):
    (_, layer3), = family.add_hosts(add_host, clocked_server, 1)
    session = getattr(family.protocol_of(layer3), family.adders[0])(family.group)
    snapshot = f"{family.area}.SessionInfo.GetCumulativeSnapshot"
    sim.ctl.add_fault(snapshot, "exception", [String("ConfigError"), String("refused")])
    with pytest.raises(bm.ConfigError):
        session.SessionInfoGet()
    assert session.SessionInfoGet().TxGet() == 0  # the next call makes a new one
    commands = [entry.command for entry in sim.ctl.journal() if entry.command.startswith(family.area + ".SessionInfo")]
    create = family.session_info_create
    assert commands == [create, snapshot, f"{family.area}.SessionInfo.Destroy", create, snapshot]


def test_a_refused_removal_warns_in_the_script_s_terms(bm, sim, clocked_server, family, add_host):
    (_, layer3), = family.add_hosts(add_host, clocked_server, 1)
    protocol = family.protocol_of(layer3)
    totals = protocol.ProtocolInfoGet()
    sim.ctl.add_fault(f"{family.area}.ProtocolInfo.Destroy", "exception", [String("ConfigError"), String("refused")])
    with pytest.warns(bm.BurstmillWarning) as seen:
        protocol.ProtocolInfoDestroy(totals)
    assert [str(each.message) for each in seen] == [
        f"{family.protocol_info}: its removal failed with ConfigError(Config error: refused)"]
    assert [each.filename for each in seen] == [__file__]
    with pytest.raises(ReferenceError):
        totals.DescriptionGet()


def test_group_texts_enumerations_and_destroyed_sessions(bm, sim, clocked_server, family, add_host):
    (port, layer3), = family.add_hosts(add_host, clocked_server, 1)
    protocol = family.protocol_of(layer3)
    with pytest.raises(bm.ConfigError):
        getattr(protocol, family.adders[0])("not a group")
    first = getattr(protocol, family.adders[0])(family.group)
    twin = getattr(protocol, family.adders[0])(family.group)
    newest = getattr(protocol, family.adders[-1])(family.group)
    # IPv6 groups read back in their full form.
    assert first != twin and ipaddress.ip_address(first.MulticastAddressGet()) == ipaddress.ip_address(family.group)
    assert [session.VersionGet() for session in (first, newest)] == [1, len(family.adders)]
    protocol.SessionDestroy(twin)
    protocol.SessionDestroy(newest)
    with pytest.raises(ReferenceError):
        getattr(twin, family.join)()
    destroyed = [entry.command for entry in sim.ctl.journal() if entry.command == f"{family.area}.DestroySession"]
    assert len(destroyed) == 2
    info = first.SessionInfoGet()
    clocked_server.PortDestroy(port)
    with pytest.raises(ReferenceError):
        info.RxGet()
    with pytest.raises(ReferenceError):
        protocol.ProtocolInfoGet()


# Per family: what a script may get wrong, as a group or as a source, the
# error's info, and whether the server refuses it (True) or the library before
# sending (False): a text that is no address never leaves; a group that is no
# multicast address, or a source that is a group or the unspecified address,
# is the server's to refuse, which names the address in its own form.
BAD_ADDRESSES = {
    "igmp": [
        ("group", "235.0.0.256", 'group "235.0.0.256"', False),
        ("group", "", 'group ""', False),
        ("group", "10.0.0.2", "group 10.0.0.2 is not a multicast address (224.0.0.0/4)", True),
        ("source", "ten.0.0.1", 'source "ten.0.0.1"', False),
        ("source", "239.1.1.1", "source 239.1.1.1 is a multicast address, not a sender's", True),
        ("source", "0.0.0.0", "source 0.0.0.0 is the unspecified address, not a sender's", True),
    ],
    "mld": [
        ("group", "ff0e::1::1", 'group "ff0e::1::1"', False),
        ("group", "239.1.1.1", 'group "239.1.1.1"', False),
        ("group", "2001:db8::2",
         "group 2001:0db8:0000:0000:0000:0000:0000:0002 is not a multicast address (ff00::/8)", True),
        ("source", "10.0.0.1", 'source "10.0.0.1"', False),
        ("source", "ff02::1",
         "source ff02:0000:0000:0000:0000:0000:0000:0001 is a multicast address, not a sender's", True),
        ("source", "::",
         "source 0000:0000:0000:0000:0000:0000:0000:0000 is the unspecified address, not a sender's", True),
    ],
}


def test_a_bad_group_or_source_raises_config_error_naming_it_from_the_library_or_the_server(
        bm, sim, clocked_server, family, add_host):
    (_, layer3), = family.add_hosts(add_host, clocked_server, 1)
    protocol = family.protocol_of(layer3)
    session = getattr(protocol, family.adders[-1])(family.group)
    listen = {"igmp": "IGMP.IPMulticastListen", "mld": "MLD.IPv6MulticastListen"}[family.name]
    commands = {"group": f"{family.area}.CreateSession", "source": listen}
    for role, text, info, by_server in BAD_ADDRESSES[family.name]:
        sim.ctl.clear_journal()
        with pytest.raises(bm.BurstmillAPIException) as caught:
            if role == "group":
                getattr(protocol, family.adders[0])(text)
            else:
                session.MulticastListen(bm.MulticastSourceFilter_Exclude, [family.address(1), text])
        assert isinstance(caught.value, bm.ConfigError), text
        assert caught.value.getInfo() == info
        assert info in str(caught.value)
        sent = [entry.command for entry in sim.ctl.journal() if entry.command.startswith(family.area + ".")]
        assert sent == ([commands[role]] if by_server else []), text
    assert (session.SourceFilterModeGet(), list(session.SourceListGet())) == (bm.MulticastSourceFilter_Include, [])
    assert [each.kind for each in sim.ctl.objects()].count(f"{family.name}-session") == 1


VERSION_NAMES = {"igmp": ("IGMP", 3), "mld": ("MLD", 2)}


def test_versions_convert_both_ways(bm, family):
    name, newest = VERSION_NAMES[family.name]
    for version in range(1, newest + 1):
        text = str(version)
        assert getattr(bm, f"Parse{name}Version")(text) == version
        assert getattr(bm, f"{name}VersionToString")(version) == text
    with pytest.raises(bm.ConfigError, match=f"has no value {newest + 1}"):
        getattr(bm, f"{name}VersionToString")(newest + 1)


@pytest.mark.parametrize("text", ["0", "4", "v2", " 2", "2 ", ""])
def test_other_version_texts_are_refused(bm, family, text):
    name, _ = VERSION_NAMES[family.name]
    with pytest.raises(bm.ConfigError) as caught:
        getattr(bm, f"Parse{name}Version")(text)
    assert caught.value.getInfo() == f"Not a valid {name} version: " + text


def test_filter_texts_ignore_letter_case(bm):
    assert [bm.ParseMulticastFilter(text) for text in ("INCLUDE", "Include", "exclude")] == [1, 1, 0]
    assert bm.MulticastFilterToString(0) == "exclude"
    with pytest.raises(bm.ConfigError) as caught:
        bm.ParseMulticastFilter("INC")
    assert caught.value.getInfo() == "Not a valid Multicast filter: INC"
    with pytest.raises(bm.ConfigError, match="has no value 2"):
        bm.MulticastFilterToString(2)


def test_mld_schedules_belong_to_the_script_and_refuse_calls_once_their_session_is_gone(
        bm, sim, clocked_server, add_host):
    (_, layer3), = MLD.add_hosts(add_host, clocked_server, 1)
    protocol = layer3.ProtocolMldGet()
    v1 = protocol.SessionV1Add(MLD.group)
    v2 = protocol.SessionV2Add(MLD.other_group)
    start, stop = bm.MLDv1StartListening(v1), bm.MLDv1StopListening(v1)
    listen = bm.MLDv2IPMulticastListen(v2)
    assert list(v1.ScheduleGet()) == [] and list(v2.ScheduleGet()) == []
    assert (listen.SourceFilterGet(), list(listen.MulticastSourcesGet())) == (bm.MulticastSourceFilter_Exclude, [])
    sources = ["2001:DB8:0::00AA", "2001:db8::aa"]
    listen.MulticastSourcesSet(sources)
    assert list(listen.MulticastSourcesGet()) == sources
    with pytest.raises(ValueError):
        bm.MLDv2IPMulticastListen(None)

    sim.ctl.clear_journal()
    del start
    protocol.SessionDestroy(v2)
    with pytest.raises(bm.ConfigError, match="no longer exists"):
        listen.SourceFilterSet(bm.MulticastSourceFilter_Include)
    assert listen.SourceFilterGet() == bm.MulticastSourceFilter_Exclude
    del listen
    clocked_server.PortGet()  # a request that waits: everything before it was handled
    commands = [entry.command for entry in sim.ctl.journal()]
    assert "Schedule.Destroy" not in commands and "MLD.DestroySession" in commands
    del stop


def test_counter_objects_refresh_together_in_one_batch(bm, sim, clocked_server, family, add_host):
    (_, layer3), = family.add_hosts(add_host, clocked_server, 1)
    protocol = family.protocol_of(layer3)
    sessions = [getattr(protocol, family.adders[0])(group) for group in (family.group, family.other_group)]
    infos = [session.SessionInfoGet() for session in sessions]
    getattr(sessions[1], family.join)()
    sim.ctl.clear_journal()
    bm.BM().ResultsRefresh(bm.AbstractRefreshableResultList(infos))
    batch = f"{family.area}.SessionInfo.GetCumulativeSnapshot/Batch"
    assert [entry.command for entry in sim.ctl.journal() if entry.command.startswith(family.area)] == [batch]
    assert [info.TxGet() for info in infos] == [0, 1]
