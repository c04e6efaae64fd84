"""RoamlingsStartAndWait reads the Hubstead's clock once the start's reply has
come, to know how long to sleep. While the clock's reply is held, another
thread that destroys a Roamling it starts, or removes their Hubstead, goes
ahead at once, and the call ends with ReferenceError naming what went, as it
does while it waits for the start's reply or sleeps. The simulator holds the
reply until the test releases it, which it does whatever happened."""

import re
import threading

import pytest

import wireclient
from simcontrol import SimControl
from wireclient import Int32, Int64, wait_for

SECOND_NS = 10**9
HOLD_LIMIT_NS = int(wireclient.PATIENCE_SECONDS * SECOND_NS)
CLOCK = "HSDaemon.GetCurrentTimestamp"
# How long the test lets a destroy take: generous, never a measure of speed.
DESTROY_SECONDS = 30


class Call(threading.Thread):
    """Runs `function` on a thread of its own; `outcome(seconds)` returns or
    raises what it did."""

    def __init__(self, function):
        super().__init__(daemon=True)
        self.function, self.result, self.error = function, None, None
        self.start()

    def run(self):
        try:
            self.result = self.function()
        except BaseException as error:  # noqa: B902 - handed to the test thread
            self.error = error

    def outcome(self, seconds=wireclient.PATIENCE_SECONDS):
        self.join(seconds)
        assert not self.is_alive(), "the call did not end"
        if self.error is not None:
            raise self.error
        return self.result


# What another thread destroys, and how the ReferenceError names it.
GOING = {
    "a Roamling it starts": (lambda bm, hubstead, phone: hubstead.DeviceDestroy(phone),
                             lambda hubstead: "Roamling sim-phone-1 was destroyed"),
    "its Hubstead": (lambda bm, hubstead, phone: bm.BM().HubsteadRemove(hubstead),
                     lambda hubstead: f"Hubstead {hubstead.sim.host}:{hubstead.sim.hubstead_port} was removed"),
}


@pytest.mark.parametrize("going", list(GOING))
def test_destroying_what_roamlings_start_and_wait_starts_while_it_reads_the_clock_goes_ahead_at_once(
        bm, hubstead, going):
    destroy, named = GOING[going]
    sim = hubstead.sim
    phone = hubstead.DeviceGet("sim-phone-1")
    phone.Lock(True)
    # An hour between heartbeats: the start is an hour away.
    phone.HeartbeatIntervalSet(3600 * SECOND_NS)
    text = named(hubstead)
    sim.ctl.add_fault(CLOCK, "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])
    # The Hubstead side holds its replies in a queue of its own.
    holds = SimControl(wireclient.WireClient(sim.host, sim.hubstead_port))
    try:
        wait = Call(lambda: bm.BM().RoamlingsStartAndWait([phone]))
        wait_for(lambda: holds.held_count() == 1, "the clock's reply held")
        Call(lambda: destroy(bm, hubstead, phone)).outcome(DESTROY_SECONDS)
        assert holds.held_count() == 1, "the destroy waited for the clock's reply"
        with pytest.raises(ReferenceError, match=f"^Burstmill\\.RoamlingsStartAndWait: {re.escape(text)} "
                                                 "by another thread during the call$"):
            wait.outcome()
    finally:
        sim.ctl.clear_faults()
        holds.release_held()
        holds.client.close()
