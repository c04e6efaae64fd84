"""A Roamling's synchronous run control beside the script's other threads:
while Prepare waits for the device's reply, other threads' calls run (a call
otherwise waits for the one before it to end); a second thread's Prepare of the
same Roamling is refused with InProgressError rather than take the first one's
reply, and a thread that destroys the Roamling ends the wait with
ReferenceError. The simulator holds the prepare reply until the test releases
it, which it does whatever happened, so that a wait that holds every other call
fails the test instead of hanging it."""

import threading
import time

import pytest

import wireclient
from simcontrol import SimControl
from wireclient import Int32, Int64

SECOND_NS = 10**9
PATIENCE = wireclient.PATIENCE_SECONDS
HOLD_LIMIT_NS = int(PATIENCE * SECOND_NS)


class Call(threading.Thread):
    """Runs `function` on a thread of its own; `outcome()` returns or raises what it did."""

    def __init__(self, function):
        super().__init__(daemon=True)
        self.function, self.result, self.error = function, None, None
        self.start()

    def run(self):
        try:
            self.result = self.function()
        except BaseException as error:  # noqa: B902 - handed to the test thread
            self.error = error

    def outcome(self):
        self.join(PATIENCE)
        assert not self.is_alive(), "the call did not end"
        if self.error is not None:
            raise self.error
        return self.result


def wait_for(condition, what):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail(f"waited {PATIENCE} s for {what}")
        time.sleep(0.005)


def sent(sim, command):
    return sum(entry.command == command for entry in sim.ctl.journal())


@pytest.fixture
def waiting_prepare(hubstead):
    """The phone's Prepare on a thread of its own, waiting for its held reply
    (an hour of heartbeats: the deadline cannot end it first); the held reply
    released when the test ends."""
    sim = hubstead.sim
    phone = hubstead.DeviceGet("sim-phone-1")
    phone.Lock(True)
    phone.HeartbeatIntervalSet(3600 * SECOND_NS)
    sim.ctl.add_fault("MobileDevice.Prepare", "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])
    waiting = Call(phone.Prepare)
    # The heartbeat requests follow the prepare request: the call waits now.
    wait_for(lambda: sent(sim, "MobileDevice.GetScenarioHeartbeatInterval") == 1, "the Prepare's wait")
    # The Hubstead side holds its replies in a queue of its own.
    holds = SimControl(wireclient.WireClient(sim.host, sim.hubstead_port))
    try:
        yield phone, waiting, holds
    finally:
        holds.client.close()


def test_other_threads_calls_run_while_prepare_waits_and_a_second_prepare_is_refused(bm, hubstead, waiting_prepare):
    phone, waiting, holds = waiting_prepare
    try:
        assert Call(lambda: (phone.LockGet(), list(hubstead.DeviceIdentifiersGet()))).outcome()[0] is True
        with pytest.raises(bm.InProgressError, match="Roamling::Prepare"):
            Call(phone.Prepare).outcome()
        Call(phone.PrepareAsync).outcome()
        assert waiting.is_alive()
        assert sent(hubstead.sim, "MobileDevice.Prepare") == 1
    finally:
        hubstead.sim.ctl.clear_faults()
        assert holds.release_held() == 1
    assert waiting.outcome() is None
    # The reply was taken: the next Prepare sends a request of its own.
    phone.Prepare()
    assert sent(hubstead.sim, "MobileDevice.Prepare") == 2


def test_destroying_the_roamling_while_prepare_waits_ends_the_wait_with_reference_error(hubstead, waiting_prepare):
    phone, waiting, holds = waiting_prepare
    try:
        Call(lambda: hubstead.DeviceDestroy(phone)).outcome()
    finally:
        holds.release_held()
    with pytest.raises(ReferenceError, match="Roamling::Prepare"):
        waiting.outcome()
    with pytest.raises(ReferenceError):
        phone.LockGet()
