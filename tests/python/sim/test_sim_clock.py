"""The simulator's manual clock moves only when a test moves it, and schedules
fire by it."""

import time

import pytest

import wireclient as wc
from wireclient import Int64, List

MANUAL_CLOCK_START_NS = 1700000000000000000


def timestamp(client):
    reply = client.call("Server.GetCurrentTimestamp")
    assert reply.kind == wc.INT64
    return reply.value


def test_the_manual_clock_stands_still_until_advanced(sim):
    other = sim.connect()
    assert timestamp(sim.client) == MANUAL_CLOCK_START_NS
    # Traffic does not move it, however much of it there is.
    for _ in range(50):
        sim.client.send("Server.GetVersion")
    assert timestamp(other) == MANUAL_CLOCK_START_NS == sim.ctl.clock()

    assert sim.ctl.advance_clock(250) == MANUAL_CLOCK_START_NS + 250
    assert sim.ctl.advance_clock(0) == MANUAL_CLOCK_START_NS + 250
    assert timestamp(other) == MANUAL_CLOCK_START_NS + 250


def test_the_clock_refuses_to_go_back(sim):
    sim.ctl.advance_clock(10)
    with pytest.raises(wc.RemoteError) as refused:
        sim.ctl.advance_clock(-1)
    assert refused.value.type_names == ("TechnicalError",)
    assert sim.ctl.clock() == MANUAL_CLOCK_START_NS + 10


def test_a_real_clock_cannot_be_advanced(start_sim):
    client = start_sim("--port", "0", "--test-control", "--clock", "real").connect()
    # The server reads the system clock too: bracketed by this side's readings,
    # its own stay inside them however slow the machine, unless it moved ahead.
    started = time.time_ns()
    before = timestamp(client)
    with pytest.raises(wc.RemoteError) as refused:
        client.call("Sim.Clock.Advance", List(Int64(10**9)))
    assert refused.value.type_names == ("TechnicalError",)
    after = timestamp(client)
    assert started <= before <= after <= time.time_ns()


def test_a_started_schedule_fires_exactly_when_the_clock_reaches_its_wait(sim):
    schedule = sim.ctl.create_schedule()
    sim.client.call("Schedule.SetInitialTimeToWait", List(schedule, Int64(1000)))
    sim.client.call("Schedule.Start", List(schedule))
    [state] = sim.ctl.schedules()
    assert (state.state, state.wait_ns, state.fired) == ("started", 1000, False)

    sim.ctl.advance_clock(999)
    assert not sim.ctl.schedules()[0].fired
    sim.ctl.advance_clock(1)
    assert sim.ctl.schedules()[0].fired
