"""Fault injection in the simulator: each kind of fault, as a client on the wire
sees it."""

import pytest

import wireclient as wc
from wireclient import Double, Int32, Int64, List, String

SERVER_ERROR_NAMES = ("DomainError", "InProgressError", "ConfigAttemptedDuringRun")


def create_port(client, identity="alice"):
    return client.call("Port.Create", List(Int64(3), String(identity)))


def outcome(call):
    try:
        return ("value", call())
    except wc.RemoteError as error:
        return ("remote", error.type_names, error.message)
    except wc.BadResultCode as error:
        return ("code", error.code, error.value)


def test_an_exception_fault_lets_skip_requests_pass_then_answers_count_of_them(sim):
    sim.ctl.add_fault("Port.Create", "exception", [String(*SERVER_ERROR_NAMES), String("port busy")], count=2, skip=1)
    outcomes = [outcome(lambda: create_port(sim.client)) for _ in range(4)]
    failed = ("remote", SERVER_ERROR_NAMES, "port busy")
    assert [entry if entry[0] == "remote" else "value" for entry in outcomes] == ["value", failed, failed, "value"]
    # A faulted command does not run.
    assert len(sim.ctl.ports()) == 2


@pytest.mark.parametrize(
    "names",
    [(), ("TechnicalError",), SERVER_ERROR_NAMES],
    ids=["no names", "one name", "three names"],
)
def test_an_exception_fault_carries_any_list_of_names(sim, names):
    sim.ctl.add_fault("Server.GetVersion", "exception", [String(*names), String("text")])
    assert outcome(lambda: sim.client.call("Server.GetVersion")) == ("remote", names, "text")


@pytest.mark.parametrize(
    "code, value",
    [(102, List(Int64(7))), (-1, List()), (100, Double(2.5))],
    ids=["another code", "negative code", "success with a foreign value"],
)
def test_a_result_code_fault_answers_that_code_and_value_without_running(sim, code, value):
    sim.ctl.add_fault("Port.Create", "result-code", [Int32(code), value])
    expected = ("value", value) if code == wc.RESULT_VALUE else ("code", code, value)
    assert outcome(lambda: create_port(sim.client)) == expected
    assert sim.ctl.ports() == []


def test_each_request_meets_at_most_one_rule_in_the_order_added(sim):
    sim.ctl.add_fault("Server.GetVersion", "exception", [String("TechnicalError"), String("first")])
    sim.ctl.add_fault("Server.GetVersion", "result-code", [Int32(102), List()])
    assert outcome(lambda: sim.client.call("Server.GetVersion")) == ("remote", ("TechnicalError",), "first")
    assert outcome(lambda: sim.client.call("Server.GetVersion")) == ("code", 102, List())
    assert sim.client.call("Server.GetVersion").kind == wc.STRING


def test_a_wildcard_rule_meets_every_command_but_the_control_ones_until_cleared(sim):
    sim.ctl.add_fault("*", "exception", [String("TechnicalError"), String("down")], count=-1)
    for command in ["RPC.Server.GetCommands", "Server.GetVersion", "No.Such.Command", "RPC.Server.GetCommands"]:
        assert outcome(lambda: sim.client.call(command)) == ("remote", ("TechnicalError",), "down"), command
    assert sim.ctl.clock() > 0
    sim.ctl.clear_faults()
    assert "Server.GetVersion" in sim.client.commands()


def test_a_no_reply_fault_never_answers_and_does_not_run_the_command(sim):
    sim.ctl.add_fault("Port.Create", "no-reply")
    silent = sim.client.send("Port.Create", List(Int64(3), String("alice")))
    # Replies of one connection leave in order: once a later one is here, the
    # silent one would have been too.
    assert sim.client.call("Server.GetVersion").kind == wc.STRING
    assert not sim.client.received(silent)
    assert sim.ctl.ports() == []


def test_a_close_fault_drops_the_connection_on_receipt(sim):
    victim = sim.connect()
    victim_id = sim.control(victim).connection_id()
    sim.ctl.add_fault("Port.Create", "close")
    victim.send("Port.Create", List(Int64(3), String("alice")))
    victim.wait_closed()
    sim.ctl.wait_closed(victim_id)
    assert sim.ctl.ports() == []
    assert create_port(sim.client).kind == wc.INT64


def test_held_replies_leave_together_in_arrival_order_once_enough_arrived(sim):
    other = sim.connect()
    sim.ctl.add_fault("Server.GetCurrentTimestamp", "hold", [Int32(3), Int64(0)], count=3)
    held = [sim.client.send("Server.GetCurrentTimestamp") for _ in range(2)]
    assert sim.ctl.held_count() == 2
    assert not any(sim.client.received(message_id) for message_id in held)

    last = other.send("Server.GetCurrentTimestamp")
    assert other.reply(last).result().kind == wc.INT64
    assert [sim.client.receive().message_id for _ in held] == held
    assert sim.ctl.held_count() == 0


def test_held_replies_leave_when_released(sim):
    sim.ctl.add_fault("Port.Create", "hold", [Int32(0), Int64(0)], count=-1)
    held = [sim.client.send("Port.Create", List(Int64(3), String(f"user-{n}"))) for n in range(2)]
    # A held command has run; only its reply waits.
    assert [port.identity for port in sim.ctl.ports()] == ["user-0", "user-1"]
    assert sim.ctl.held_count() == 2
    assert sim.ctl.release_held() == 2
    assert [sim.client.reply(message_id).result() for message_id in held] == [port.id for port in sim.ctl.ports()]


def test_a_held_reply_past_its_time_limit_becomes_a_technical_error(sim):
    sim.ctl.add_fault("Server.GetVersion", "hold", [Int32(0), Int64(1_000_000)])
    assert outcome(lambda: sim.client.call("Server.GetVersion")) == (
        "remote",
        ("TechnicalError",),
        "Held reply timed out",
    )
    assert sim.ctl.held_count() == 0


def test_a_delayed_reply_is_overtaken_but_its_command_has_run(sim):
    # The first reply waits an hour, so that the calls after it overtake it however
    # slow the machine; the second waits a moment and is collected.
    sim.ctl.add_fault("Port.Create", "delay", [Int64(3600 * 10**9)])
    sim.ctl.add_fault("Port.Create", "delay", [Int64(1_000_000)])
    parked = sim.client.send("Port.Create", List(Int64(3), String("alice")))
    delayed = sim.client.send("Port.Create", List(Int64(3), String("bob")))
    alice, bob = sim.ctl.ports()
    assert (alice.identity, bob.identity) == ("alice", "bob")
    assert not sim.client.received(parked)
    assert sim.client.reply(delayed).result() == bob.id
    assert not sim.client.received(parked)


def test_a_batch_records_fault_removes_or_repeats_trailing_records(sim):
    records = list(sim.client.call("Server.GetInterfaces"))
    assert len(records) >= 2
    for delta, expected in [(-1, records[:-1]), (2, records + [records[-1]] * 2)]:
        sim.ctl.add_fault("Server.GetInterfaces", "batch-records", [Int32(delta)])
        assert list(sim.client.call("Server.GetInterfaces")) == expected, delta
    # A reply that is no list of records is left alone.
    sim.ctl.add_fault("Server.GetCurrentTimestamp", "batch-records", [Int32(-1)])
    assert sim.client.call("Server.GetCurrentTimestamp").kind == wc.INT64


@pytest.mark.parametrize(
    "kind, parameters, count",
    [("explode", [], 1), ("no-reply", [], 0), ("delay", [Int64(-1)], 1), ("exception", [], 1)],
    ids=["unknown kind", "zero count", "negative delay", "missing parameters"],
)
def test_a_fault_rule_that_cannot_work_is_refused(sim, kind, parameters, count):
    with pytest.raises(wc.RemoteError) as refused:
        sim.ctl.add_fault("Server.GetVersion", kind, parameters, count=count)
    assert refused.value.type_names == ("TechnicalError",)
    assert sim.client.call("Server.GetVersion").kind == wc.STRING
