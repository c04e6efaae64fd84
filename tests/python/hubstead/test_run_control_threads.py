"""Run control of Roamlings beside the script's other threads: while a
Roamling's Prepare, a Hubstead's bulk prepare or start, or the root's waits for
the device's or the Hubstead's reply, other threads' calls run (a call
otherwise waits for the one before it to end); a second thread's Prepare of the
same Roamling is refused with InProgressError rather than take the first one's
reply, and a thread that destroys what the wait needs ends it with
ReferenceError, also the sleep until a bulk start, at once. The simulator holds the awaited reply until the test releases
it, which it does whatever happened, so that a wait that holds every other call
fails the test instead of hanging it."""

import contextlib
import os
import re
import signal
import subprocess
import sys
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


def reached(condition):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            return False
        time.sleep(0.005)
    return True


def wait_for(condition, what):
    if not reached(condition):
        pytest.fail(f"waited {PATIENCE} s for {what}")


def sent(sim, command):
    return sum(entry.command == command for entry in sim.ctl.journal())


def locked_roamling(hubstead, identifier):
    """The Roamling, locked, with an hour between heartbeats: a run-control
    deadline (twice that) cannot end a wait before the test does."""
    roamling = hubstead.DeviceGet(identifier)
    roamling.Lock(True)
    roamling.HeartbeatIntervalSet(3600 * SECOND_NS)
    return roamling


# What a wait of each kind looks like to the simulator: the command whose
# reply it holds, and the request after which the call waits for that reply.
PREPARE = ("MobileDevice.Prepare", "MobileDevice.GetScenarioHeartbeatInterval")
START = ("HSDaemon.StartMobileDevices", "HSDaemon.StartMobileDevices")


@contextlib.contextmanager
def waiting(hubstead, kind, call):
    """`call` on a thread of its own, waiting for the held reply of `kind`;
    the held reply released when the block ends."""
    sim = hubstead.sim
    held, waits_after = kind
    sim.ctl.add_fault(held, "hold", [Int32(0), Int64(HOLD_LIMIT_NS)])
    # The Hubstead side holds its replies in a queue of its own.
    holds = SimControl(wireclient.WireClient(sim.host, sim.hubstead_port))
    try:
        wait = Call(call)
        wait_for(lambda: sent(sim, waits_after) == 1, f"the call to wait after {waits_after}")
        yield wait
    finally:
        sim.ctl.clear_faults()
        holds.release_held()
        holds.client.close()


# The run-control calls that wait, each on sim-phone-1.
RUN_CONTROL_WAITS = {
    "Roamling.Prepare": (PREPARE, lambda bm, hubstead, phone: phone.Prepare()),
    "Hubstead.DevicesPrepare": (PREPARE, lambda bm, hubstead, phone: hubstead.DevicesPrepare([phone])),
    "Burstmill.RoamlingsPrepare": (PREPARE, lambda bm, hubstead, phone: bm.BM().RoamlingsPrepare([phone])),
    "Hubstead.DevicesStart": (START, lambda bm, hubstead, phone: hubstead.DevicesStart([phone])),
    "Hubstead.DevicesStartAll": (START, lambda bm, hubstead, phone: hubstead.DevicesStartAll()),
    "Burstmill.RoamlingsStart": (START, lambda bm, hubstead, phone: bm.BM().RoamlingsStart([phone])),
}


@pytest.mark.parametrize("name", list(RUN_CONTROL_WAITS))
def test_another_threads_call_runs_while_a_run_control_call_waits_for_its_reply(bm, hubstead, name):
    kind, call = RUN_CONTROL_WAITS[name]
    phone = locked_roamling(hubstead, "sim-phone-1")
    with waiting(hubstead, kind, lambda: call(bm, hubstead, phone)) as wait:
        assert Call(phone.DeviceIdentifierGet).outcome() == "sim-phone-1"
        assert wait.is_alive()
        assert sent(hubstead.sim, kind[0]) == 1
    wait.outcome()


def test_other_threads_calls_run_while_prepare_waits_and_a_second_prepare_is_refused(bm, hubstead):
    phone = locked_roamling(hubstead, "sim-phone-1")
    with waiting(hubstead, PREPARE, phone.Prepare) as wait:
        assert Call(lambda: (phone.LockGet(), list(hubstead.DeviceIdentifiersGet()))).outcome()[0] is True
        with pytest.raises(bm.InProgressError, match=r"Roamling\.Prepare: another thread"):
            Call(phone.Prepare).outcome()
        Call(phone.PrepareAsync).outcome()
        assert wait.is_alive()
        assert sent(hubstead.sim, "MobileDevice.Prepare") == 1
    assert wait.outcome() is None
    # The reply was taken: the next Prepare sends a request of its own.
    phone.Prepare()
    assert sent(hubstead.sim, "MobileDevice.Prepare") == 2


def test_destroying_the_roamling_while_prepare_waits_ends_the_wait_with_reference_error(hubstead):
    phone = locked_roamling(hubstead, "sim-phone-1")
    with waiting(hubstead, PREPARE, phone.Prepare) as wait:
        Call(lambda: hubstead.DeviceDestroy(phone)).outcome()
    with pytest.raises(ReferenceError, match=r"^Roamling\.Prepare: "):
        wait.outcome()
    with pytest.raises(ReferenceError):
        phone.LockGet()


@pytest.mark.parametrize(
    "name, prepare",
    [
        pytest.param(
            "Hubstead.DevicesPrepare",
            lambda bm, hubstead, roamlings: hubstead.DevicesPrepare(roamlings),
            id="Hubstead.DevicesPrepare",
        ),
        pytest.param(
            "Burstmill.RoamlingsPrepare",
            lambda bm, hubstead, roamlings: bm.BM().RoamlingsPrepare(roamlings),
            id="Burstmill.RoamlingsPrepare",
        ),
    ],
)
def test_a_roamling_destroyed_before_its_turn_in_a_bulk_prepare_ends_it_with_reference_error(bm, hubstead, name, prepare):
    phone = locked_roamling(hubstead, "sim-phone-1")
    laptop = locked_roamling(hubstead, "sim-laptop-1")
    with waiting(hubstead, PREPARE, lambda: prepare(bm, hubstead, [phone, laptop])) as wait:
        Call(lambda: hubstead.DeviceDestroy(laptop)).outcome()
    with pytest.raises(ReferenceError, match=f"^{re.escape(name)}: Roamling sim-laptop-1 was destroyed"):
        wait.outcome()
    # The phone, before it, is prepared; nothing was asked of the laptop.
    assert "Scenario prepared" in phone.LogGet()
    assert sent(hubstead.sim, "MobileDevice.Prepare") == 1


@pytest.mark.parametrize(
    "start",
    [
        pytest.param(lambda bm, hubstead, phone: hubstead.DevicesStart([phone]), id="Hubstead.DevicesStart"),
        pytest.param(lambda bm, hubstead, phone: bm.BM().RoamlingsStart([phone]), id="Burstmill.RoamlingsStart"),
    ],
)
def test_removing_the_hubstead_while_a_bulk_start_waits_ends_the_wait_with_reference_error(bm, hubstead, start):
    phone = locked_roamling(hubstead, "sim-phone-1")
    with waiting(hubstead, START, lambda: start(bm, hubstead, phone)) as wait:
        Call(lambda: bm.BM().HubsteadRemove(hubstead)).outcome()
        with pytest.raises(ReferenceError, match=r"^Hubstead\.DevicesStart: "):
            wait.outcome()
    assert hubstead not in bm.BM().HubsteadGet()


def test_other_threads_calls_run_while_roamlings_start_and_wait_sleeps_and_ctrl_c_ends_the_sleep(bm, hubstead):
    # Python's own SIGINT handler, which raises KeyboardInterrupt.
    assert signal.getsignal(signal.SIGINT) is signal.default_int_handler
    sim = hubstead.sim
    phone = locked_roamling(hubstead, "sim-phone-1")
    ended = threading.Event()
    seen = {}

    def while_it_sleeps():
        # The Hubstead's clock is read after the start: the call sleeps (or is
        # about to) until the start, an hour away.
        if not reached(lambda: sent(sim, "HSDaemon.GetCurrentTimestamp") == 1):
            return
        other = Call(phone.DeviceIdentifierGet)
        other.join(PATIENCE)
        seen["other"] = "did not end" if other.is_alive() else (other.error or other.result)
        # The Ctrl-C that ends the sleep, as a user's would.
        if not ended.is_set():
            os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=while_it_sleeps, daemon=True)
    helper.start()
    try:
        with pytest.raises(KeyboardInterrupt):
            bm.BM().RoamlingsStartAndWait([phone])
    finally:
        ended.set()
        helper.join(PATIENCE)
    assert seen == {"other": "sim-phone-1"}
    # The start went out before the sleep, and the connection stays usable.
    assert phone.StatusGet() == bm.DeviceStatus_Starting


def sleeping_until_the_start(bm, hubstead, roamlings):
    """RoamlingsStartAndWait of `roamlings` on a thread of its own, once it has
    read the Hubstead's clock after the start: it sleeps (or is about to) until
    the start, an hour away."""
    wait = Call(lambda: bm.BM().RoamlingsStartAndWait(roamlings))
    wait_for(lambda: sent(hubstead.sim, "HSDaemon.GetCurrentTimestamp") == 1, "the sleep until the start")
    return wait


# What another thread destroys while the root's bulk start waits for its reply
# or sleeps until the start, and how the ReferenceError names it.
GOING_DURING_THE_START = {
    "a Roamling it starts": (lambda bm, hubstead, phone: hubstead.DeviceDestroy(phone),
                              lambda hubstead: "Roamling sim-phone-1 was destroyed"),
    "its Hubstead": (lambda bm, hubstead, phone: bm.BM().HubsteadRemove(hubstead),
                     lambda hubstead: f"Hubstead {hubstead.sim.host}:{hubstead.sim.hubstead_port} was removed"),
}


@pytest.mark.parametrize("going", list(GOING_DURING_THE_START))
def test_destroying_what_roamlings_start_and_wait_sleeps_for_ends_the_sleep_with_reference_error(bm, hubstead, going):
    destroy, named = GOING_DURING_THE_START[going]
    phone = locked_roamling(hubstead, "sim-phone-1")
    laptop = locked_roamling(hubstead, "sim-laptop-1")
    text = named(hubstead)
    wait = sleeping_until_the_start(bm, hubstead, [phone, laptop])
    Call(lambda: destroy(bm, hubstead, phone)).outcome()
    # Long before the start, an hour away.
    with pytest.raises(ReferenceError,
                       match=f"^Burstmill\\.RoamlingsStartAndWait: {re.escape(text)} by another thread during the call$"):
        wait.outcome()


@pytest.mark.parametrize("going", list(GOING_DURING_THE_START))
def test_destroying_what_roamlings_start_and_wait_starts_ends_its_wait_for_the_start_reply_at_once(
        bm, hubstead, going):
    destroy, named = GOING_DURING_THE_START[going]
    phone = locked_roamling(hubstead, "sim-phone-1")
    text = named(hubstead)
    with waiting(hubstead, START, lambda: bm.BM().RoamlingsStartAndWait([phone])) as wait:
        Call(lambda: destroy(bm, hubstead, phone)).outcome()
        # The start's reply is still held: the call ends without it.
        with pytest.raises(ReferenceError, match=f"^Burstmill\\.RoamlingsStartAndWait: {re.escape(text)} "
                                                 "by another thread during the call$"):
            wait.outcome()


# DestroyInstance is for good: the root goes in a process of its own. The
# script sleeps until a start an hour away on a thread and destroys the root
# once the test says the sleep has begun.
ROOT_DESTROYED_SCRIPT = r"""
import sys
import threading
import burstmill

host, port = sys.argv[1], int(sys.argv[2])
root = burstmill.BM()
phone = root.HubsteadAdd(host, port).DeviceGet("sim-phone-1")
phone.Lock(True)
phone.HeartbeatIntervalSet(3600 * 10**9)
outcome = []


def sleep():
    try:
        root.RoamlingsStartAndWait([phone])
        outcome.append("returned")
    except ReferenceError as error:
        outcome.append(str(error))


sleeper = threading.Thread(target=sleep, daemon=True)
sleeper.start()
print("sleeping", flush=True)
sys.stdin.readline()
burstmill.Burstmill.DestroyInstance()
sleeper.join(float(sys.argv[3]))
print(outcome[0] if outcome else "still asleep", flush=True)
"""


def test_destroying_the_root_while_roamlings_start_and_wait_sleeps_ends_the_sleep_with_reference_error(hub_sim):
    sim = hub_sim()
    process = subprocess.Popen(
        [sys.executable, "-c", ROOT_DESTROYED_SCRIPT, sim.host, str(sim.hubstead_port), str(PATIENCE)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        assert process.stdout.readline() == "sleeping\n"
        wait_for(lambda: sent(sim, "HSDaemon.GetCurrentTimestamp") == 1, "the sleep until the start")
        output, errors = process.communicate("\n", timeout=2 * PATIENCE)
    finally:
        if process.poll() is None:
            process.kill()
            process.communicate()
    assert output == ("Burstmill.RoamlingsStartAndWait: the Burstmill root was destroyed by another thread during "
                      "the call\n"), errors
    assert process.returncode == 0, errors
