"""What the API's list getters return through the module: the named list types
(StreamList, UserList, StringList, ...), whose elements are checked handles."""

import pytest


@pytest.fixture
def tree(bm, server):
    """A port with a VLAN tag, a stream with a frame and a field modifier, a
    schedule group holding the stream, and an autoconfigured IPv6 port."""
    port = server.PortCreate("nontrunk-1")
    port.Layer2EthIISet()
    port.Layer25VlanAdd()
    ipv6_port = server.PortCreate("trunk-1-2")
    ipv6_port.Layer2EthIISet().AddressSet("00:00:5e:00:53:a1")
    stream = port.TxStreamAdd()
    frame = stream.FrameAdd()
    frame.ModifierFieldIncrementalAdd()
    group = bm.BM().ScheduleGroupCreate()
    group.MembersAdd(stream)
    ipv6 = ipv6_port.Layer3IPv6Set()
    ipv6.StatelessAutoconfiguration()
    return {"bm": bm, "server": server, "port": port, "ipv6": ipv6, "stream": stream,
            "frame": frame, "group": group, "physical": server.PhysicalInterfacesGet()[0]}


# (getter, the list type it returns, how many elements the tree gives it)
GETTERS = [
    ("bm.BM().ServerGet()", "BurstmillServerList", None),
    ("bm.BM().ScheduleGroupGet()", "ScheduleGroupList", None),
    ("group.MembersGet()", "AbstractObjectList", 1),
    ("server.PortGet()", "BurstmillPortList", 2),
    ("server.PhysicalInterfacesGet()", "PhysicalInterfaceList", 3),
    ("server.PhysicalInterfacesGetByType(bm.PhysicalInterfaceType_NonTrunk)", "PhysicalInterfaceList", 2),
    ("physical.BurstmillInterfaceGet()", "BurstmillInterfaceList", 2),
    ("server.InterfaceGetByName('nontrunk-1').PortGet()", "BurstmillPortList", 1),
    ("server.UsersGet()", "UserList", None),
    ("port.CapabilityListGet()", "CapabilityList", None),
    ("port.Layer25VlanGet()", "Layer25VlanList", 1),
    ("port.TxStreamGet()", "StreamList", 1),
    ("stream.FrameGet()", "FrameList", 1),
    ("frame.ModifierFieldIncrementalGet()", "FrameModifierFieldIncrementalList", 1),
    ("frame.ModifierFieldRandomGet()", "FrameModifierFieldRandomList", 0),
    ("port.ResultHistoryGet().CumulativeGet()", "BurstmillPortResultDataList", None),
    ("stream.ResultHistoryGet().IntervalGet()", "StreamResultList", None),
    ("frame.ResultHistoryGet().CumulativeGet()", "FrameResultDataList", None),
    ("server.InterfaceNamesGet()", "StringList", 4),
    ("server.ServiceInfoGet().ManagementIPAddressGet()", "StringList", 1),
    ("ipv6.IpManualGet()", "StringList", 0),
    ("ipv6.IpStatelessGet()", "StringList", 1),
    ("ipv6.IpDhcpGet()", "StringList", 0),
    ("ipv6.GatewayAdvertisedGet()", "StringList", 1),
]


@pytest.mark.parametrize("getter, list_type, count", GETTERS, ids=[row[0] for row in GETTERS])
def test_list_getters_return_the_named_list_type(tree, getter, list_type, count):
    bm = tree["bm"]
    items = eval(getter, {}, tree)
    assert type(items) is getattr(bm, list_type)
    if count is not None:
        assert items.size() == len(items) == count
    assert [item for item in items] == [items[index] for index in range(len(items))]


def test_each_call_returns_a_new_list_of_the_same_objects(bm, tree):
    port = tree["port"]
    first, second = port.TxStreamGet(), port.TxStreamGet()
    assert first is not second and list(first) == list(second) == [tree["stream"]]
    first.append(port.TxStreamAdd())
    assert len(port.TxStreamGet()) == 2 and len(second) == 1


def test_an_element_whose_object_is_gone_raises_reference_error(bm, tree):
    port = tree["port"]
    streams = port.TxStreamGet()
    port.TxStreamRemove(streams.front())
    assert streams.size() == 1 and port.TxStreamGet().empty()
    with pytest.raises(ReferenceError, match="Stream"):
        streams[0].NumberOfFramesGet()
    with pytest.raises(ReferenceError):
        port.TxStreamRemove(streams[0])
