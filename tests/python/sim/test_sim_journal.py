"""The simulator's request journal: what each connection sent, in order, with
secrets masked."""

import pytest

import wireclient as wc
from wireclient import Double, Int32, Int64, List, String


def test_the_journal_records_every_request_but_control_commands_in_order(sim):
    first, second = sim.client, sim.connect()
    first_id, second_id = sim.ctl.connection_id(), sim.control(second).connection_id()
    assert first_id != second_id
    sent = [
        (first, "Server.GetVersion", List()),
        (second, "Server.GetType", List()),
        (first, "Port.Create", List(Int64(3), String(b"al\x00ice"))),
        (second, "No.Such.Command", List(Double(1.5), Int32(-7), List())),  # refused, still recorded
        (first, "Server.StartPorts", List(Int64(999))),  # fails, still recorded
    ]
    for client, command, args in sent:
        try:
            client.call(command, args)
        except wc.RemoteError:
            pass
        sim.ctl.clock()  # control traffic in between is not recorded

    journal = sim.ctl.journal()
    owners = {id(first): first_id, id(second): second_id}
    assert [(entry.connection, entry.command, entry.arguments) for entry in journal] == [
        (owners[id(client)], command, args) for client, command, args in sent
    ]
    sequences = [entry.sequence for entry in journal]
    assert sequences == sorted(set(sequences))

    assert [entry.command for entry in sim.ctl.journal(second_id)] == ["Server.GetType", "No.Such.Command"]
    assert sim.ctl.journal(-1) == journal


def test_clearing_empties_every_journal_and_recording_goes_on(sim):
    other = sim.connect()
    other.call("Server.GetVersion")
    sim.client.call("Server.GetVersion")
    sim.ctl.clear_journal()
    assert sim.ctl.journal() == []
    other.call("Server.GetType")
    assert [entry.command for entry in sim.ctl.journal()] == ["Server.GetType"]


def test_the_journal_of_a_closed_connection_stays_readable(sim):
    leaving = sim.connect()
    leaving_id = sim.control(leaving).connection_id()
    leaving.call("Server.GetVersion")
    leaving.close()
    sim.ctl.wait_closed(leaving_id)
    assert [entry.command for entry in sim.ctl.journal(leaving_id)] == ["Server.GetVersion"]


SECRET = b"hunter2-\x00-secret"
MASK = String("***")

# Commands whose arguments carry a secret, and where it is.
SECRET_REQUESTS = [
    ("PPP.PAP.SetConfig", List(Int64(9), String("peer"), String(SECRET)), 2),
    ("PPP.CHAP.SetSecret", List(Int64(9), String(SECRET)), 1),
    ("RTP.SetInboundSecret", List(Int64(9), String(SECRET)), 1),
    ("RTP.SetOutboundSecret", List(Int64(9), String(SECRET)), 1),
    ("RTCP.SetInboundSecret", List(Int64(9), String(SECRET)), 1),
    ("RTCP.SetOutboundSecret", List(Int64(9), String(SECRET)), 1),
]


@pytest.mark.parametrize("command, args, position", SECRET_REQUESTS, ids=[row[0] for row in SECRET_REQUESTS])
def test_secrets_are_masked_in_the_journal(sim, command, args, position):
    try:
        sim.client.call(command, args)
    except wc.RemoteError:
        pass  # the simulator need not serve the command to record it
    listing = sim.client.reply(sim.client.send("Sim.Journal.Get"))
    [entry] = listing.result()
    expected = list(args)
    expected[position] = MASK
    assert entry[3] == List(*expected)
    assert SECRET not in listing.payload
    assert SECRET not in sim.output()
