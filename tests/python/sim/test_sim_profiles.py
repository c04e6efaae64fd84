"""What the simulator announces through command discovery, and that it serves
exactly what it announces."""

import pytest

import wireclient as wc
from wireclient import Int64, List

# Commands newer servers have and older ones lack; clients fall back from them.
NEWER_COMMANDS = {
    "Server.GetServiceType",
    "Server.GetSeries",
    "Server.GetMachineId",
    "Server.GetServiceID",
    "Interface.GetSwitchId",
    "Interface.GetSpeed",
    "Port.CapabilitiesGet",
    "VLAN.GetCount",
    "VLAN.GetIdByIndex",
    "VLAN.SetIdByIndex",
    "VLAN.GetPriorityByIndex",
    "VLAN.SetPriorityByIndex",
    "VLAN.GetDropEligibleByIndex",
    "VLAN.SetDropEligibleByIndex",
    "VLAN.GetProtocolIdByIndex",
    "VLAN.SetProtocolIdByIndex",
    "Frame.GetL3AutoChecksumEnabled",
    "Frame.GetL3AutoLengthEnabled",
    "Frame.GetL4AutoChecksumEnabled",
    "Frame.GetL4AutoLengthEnabled",
    "FrameModifier.AddIncrementalFieldModifier",
    "FrameModifier.AddRandomFieldModifier",
    "DHCPv4.SetBroadcastFlag",
    "DHCPv4.GetBroadcastFlag",
    # Older servers have no packet dumps at all.
    "PacketDump.Create", "PacketDump.GetFilter", "PacketDump.SetFilter", "PacketDump.GetSnapshotLength",
    "PacketDump.SetSnapshotLength", "PacketDump.Start", "PacketDump.DownloadPart", "PacketDump.Stop",
    "PacketDump.Destroy",
}


def byte_order(names):
    return sorted(names, key=lambda name: name.encode())


def assert_refused_as_unknown(client, command, args=None):
    with pytest.raises(wc.RemoteError) as refused:
        client.call(command, args)
    assert (refused.value.type_names, refused.value.message) == (("UnknownCommand",), command)


def test_discovery_lists_every_command_once_in_byte_order(sim):
    names = sim.client.commands()
    assert names == byte_order(set(names))
    assert "RPC.Server.GetCommands" in names
    assert NEWER_COMMANDS <= set(names)


def test_the_legacy_profile_drops_the_newer_commands_and_every_batch_form(sim):
    modern = set(sim.client.commands())
    sim.ctl.set_profile("legacy")
    legacy = set(sim.client.commands())

    assert modern - legacy == NEWER_COMMANDS | {name for name in modern if name.endswith("/Batch")}
    assert legacy <= modern
    assert_refused_as_unknown(sim.client, "Server.GetSeries")
    assert_refused_as_unknown(sim.client, "Interface.GetSpeed", List(Int64(3)))
    assert sim.client.call("Server.GetType").kind == wc.STRING

    sim.ctl.set_profile("modern")
    assert set(sim.client.commands()) == modern
    assert sim.client.call("Server.GetSeries").kind == wc.STRING


def test_a_hidden_command_is_neither_announced_nor_served_until_shown(sim):
    other = sim.connect()
    sim.ctl.hide("Server.GetVersion", "Server.GetUsers")
    for client in (sim.client, other):
        assert not {"Server.GetVersion", "Server.GetUsers"} & set(client.commands())
        assert_refused_as_unknown(client, "Server.GetVersion")
    sim.ctl.show("Server.GetVersion")
    assert "Server.GetVersion" in other.commands()
    assert other.call("Server.GetVersion").kind == wc.STRING
    assert_refused_as_unknown(other, "Server.GetUsers")


def test_control_commands_cannot_be_hidden(sim):
    with pytest.raises(wc.RemoteError) as refused:
        sim.ctl.hide("Server.GetVersion", "Sim.Clock.Get")
    assert refused.value.type_names == ("TechnicalError",)
    # Refused as a whole: the ordinary command in the same request stays visible.
    assert "Server.GetVersion" in sim.client.commands()


def test_the_configuration_file_sets_profile_hidden_commands_identity_and_id_kinds(start_sim, tmp_path):
    config = tmp_path / "sim.conf"
    config.write_text(
        "# a legacy server\n"
        "profile legacy\n"
        "hide Server.GetType\n"
        'version "9.1.0 beta"\n'
        "string-ids port\n"
    )
    sim = start_sim("--port", "0", "--config", str(config))
    client = sim.connect()
    names = set(client.commands())
    assert not (NEWER_COMMANDS | {"Server.GetType"}) & names
    assert not [name for name in names if name.endswith("/Batch")]
    assert client.call("Server.GetVersion") == wc.String("9.1.0 beta")
    port = client.call("Port.Create", List(Int64(3), wc.String("alice")))
    assert port.kind == wc.STRING and port.text.startswith("port-")

    client.call("Port.Destroy", List(port))
