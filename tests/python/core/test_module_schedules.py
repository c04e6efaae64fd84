"""Schedule groups, batched refresh and the named object lists through the module."""

import pytest


def test_group_status_follows_prepare_start_stop(bm, server):
    group = bm.BM().ScheduleGroupCreate()
    assert group in bm.BM().ScheduleGroupGet()
    assert (group.StatusGet(), group.MembersGet(), group.MembersLengthGet()) == (
        bm.ScheduleGroupStatus_Configuration, [], 0)
    for refused in (group.Start, group.Stop):
        with pytest.raises(bm.ConfigError):
            refused()
    assert group.StatusGet() == bm.ScheduleGroupStatus_Configuration
    for step, status in [(group.Prepare, "Prepared"), (group.Start, "Started"), (group.Stop, "Stopped")]:
        step()
        assert group.StatusGet() == getattr(bm, "ScheduleGroupStatus_" + status)
    assert bm.ConvertScheduleGroupStatusToString(group.StatusGet()) == "stopped"


def test_members_arrive_in_their_own_class(bm, server):
    stream = server.PortCreate("nontrunk-1").TxStreamAdd()
    group = bm.BM().ScheduleGroupCreate()
    group.MembersAdd(stream)
    members = group.MembersGet()
    assert members == [stream] and type(members[0]) is bm.Stream
    members[0].NumberOfFramesSet(3)
    assert stream.NumberOfFramesGet() == 3


def test_only_schedulable_objects_join_a_group(bm, server):
    group = bm.BM().ScheduleGroupCreate()
    with pytest.raises(TypeError):
        group.MembersAdd(server)
    with pytest.raises(ValueError):
        group.MembersAdd(None)


def test_empty_bulk_calls_send_nothing_and_wrong_elements_are_refused(bm, server):
    bm.BM().ResultsRefresh([])
    bm.BM().SchedulesStart(bm.ScheduleList())
    bm.BM().SchedulesStop([])
    with pytest.raises(TypeError):
        bm.BM().ResultsRefresh([server])
    with pytest.raises(TypeError):
        bm.BM().SchedulesStart([server.ServiceInfoGet()])


def test_object_list_holds_checked_handles(bm, server):
    port = server.PortCreate("nontrunk-1")
    ports = bm.BurstmillPortList()
    ports.append(port)
    assert ports[0] == port and list(ports) == [port]
    assert ports[0].GetBurstmillInterface().NameGet() == "nontrunk-1"
    server.PortsStart(ports)
    server.PortsStop(ports)
    ports.append(None)
    with pytest.raises(ValueError):
        server.PortsStart(ports)
    ports.pop()
    server.PortDestroy(port)
    with pytest.raises(ReferenceError, match="BurstmillPort"):
        ports[0].ServerGet()
    with pytest.raises(ReferenceError):
        server.PortsStart(ports)
