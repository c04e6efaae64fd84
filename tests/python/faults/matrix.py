"""The fault matrix: a multi-step flow of the public API run again and again with
the simulator failing its request number N (N = 0, 1, 2, ...) until the flow
gets through without meeting the fault.

Each failing run must end with an exception the flow documents for that kind of
fault (no crash, no hang), and once the script has removed what it still holds,
the simulator's object table must be as it was before the flow started: an
object left over is one the client created and then gave up without
destroying it.

Fault kinds, each one "Sim.Fault.Add" rule on "*" (count 1, skip N):

  error   the request is answered with a remote TechnicalError carrying FAULT_TEXT
  close   the simulator closes the connection on receipt
  silent  the request is never answered; the wait is broken as a user breaks it,
          by Ctrl-C (SIGINT sent to the main thread once the request has
          reached the simulator, also in a process that ignores SIGINT: ctrlc.py)

and, beyond those (LATE_KINDS):

  late    the request runs but its reply is held until the wait was broken by
          Ctrl-C, then sent: what the request made on the server must still go

A flow with several simulators meets the fault on each of them in turn.

Two things the library does by design shape the checks: destroys are sent
without waiting for their replies, so a destroy the fault refuses leaves its
object (and what hangs off it) on the server unknown to the client, which is
accepted for that object alone; and what a flow sent without waiting reaches
the simulator before the fault is cleared (the driver makes a request of its
own on each connection first, which may itself meet the fault).
"""

import threading
import time

import ctrlc
import wireclient
from simcontrol import SimControl, hubstead_port
from wireclient import Int32, Int64, String

KINDS = ("error", "close", "silent")
LATE_KINDS = ("late",)
FAULT_TEXT = "Injected failure of the fault matrix"
# A flow that still meets the fault after this many requests never succeeds.
MAX_STEPS = 200
# How often the Ctrl-C watcher reads the journal, seconds.
WATCH_INTERVAL_SECONDS = 0.005


class Context:
    """What one run of a flow works with.

    bm            the module `burstmill`
    sims          the simulators (host, port, hubstead_port, ctl)
    servers       a traffic-server connection per simulator, opened by the
                  driver before the fault when the flow's `connects` holds "server"
    hubsteads     the same for Hubstead connections ("hubstead")
    step, kind    the request that fails and how
    folder        a folder of the run's own for files
    objects_before  the object table of each simulator once the driver's
                  connections were opened, before the flow made anything

    Flows keep the objects they make as attributes of their own; `held(name)`
    reads one back, None when the run never got that far. A flow that sets
    `parents_objects` (the table of the first simulator once the parents it
    works below were made) has the teardown check that nothing else stays
    below those parents (check_nothing_left_under)."""

    def __init__(self, bm, sims, kind, step, folder):
        self.bm = bm
        self.folder = folder
        self.sims = sims
        self.kind = kind
        self.step = step
        self.servers = []
        self.hubsteads = []
        self.objects_before = None

    def held(self, name):
        return getattr(self, name, None)


class Flow:
    """One multi-step flow through the public Python API.

    Subclasses set `name`, override `run(ctx)` (returns normally on success),
    and may widen `documented(bm, kind)`. The teardown removes through the API
    what the script still holds (remove_everything_listed); a flow that holds
    an object no parent lists removes it first and then calls it.
    """

    name = "flow"
    # Connections the driver opens for the flow before the fault is set:
    # "server" (traffic side), "hubstead" (Hubstead side), one per simulator.
    connects = ("server",)
    # Simulators the flow runs against.
    simulators = 1
    # Configuration lines (text) for every simulator, or None.
    sim_config = None

    def prepare(self, ctx):
        """Makes, before the fault is set, what `run` works on (a flow that
        tears down); what it makes counts as held by the script."""

    def run(self, ctx):
        raise NotImplementedError

    def teardown(self, ctx):
        remove_everything_listed(ctx)

    def documented(self, bm, kind):
        """The exception classes a failure of this kind may raise."""
        return default_documented(bm, kind)

    def __repr__(self):
        return self.name


def default_documented(bm, kind):
    if kind == "error":
        return (bm.TechnicalError,)
    if kind == "close":
        return (bm.BurstmillServerUnreachable, bm.HubsteadUnreachable)
    if kind in ("silent", "late"):
        return (KeyboardInterrupt,)
    raise ValueError(kind)


def fault_parameters(kind):
    """The "Sim.Fault.Add" kind and parameters of a matrix fault kind."""
    if kind == "error":
        return "exception", [String("TechnicalError"), String(FAULT_TEXT)]
    if kind == "close":
        return "close", []
    if kind == "silent":
        return "no-reply", []
    if kind == "late":
        return "hold", [Int32(0), Int64(0)]
    raise ValueError(kind)


def quietly(ctx, call, *arguments):
    """Calls `call` for a teardown step, ignoring what a teardown meets when the
    object is gone already (ReferenceError) or its connection was lost; any
    other error is a failure of the teardown."""
    try:
        return call(*arguments)
    except (ReferenceError, ctx.bm.BurstmillServerUnreachable, ctx.bm.HubsteadUnreachable):
        return None


def settle(ctx, connection):
    """One request answered on `connection`: the simulator handles a
    connection's requests in order, so the destroy requests sent before it
    (which are not answered) have been carried out once it returns. False
    once the connection is lost or removed: nothing to wait for then."""
    return quietly(ctx, connection.TimestampGet) is not None


# What each parent lists of the objects the flows make, as (list method,
# remove method) pairs of the parent.
CONNECTIONS = (("ServerGet", "ServerRemove"), ("HubsteadGet", "HubsteadRemove"))
SERVER_OBJECTS = (("PortGet", "PortDestroy"),)
PORT_OBJECTS = (
    ("ProtocolHttpMultiClientGet", "ProtocolHttpMultiClientRemove"),
    ("ProtocolHttpMultiServerGet", "ProtocolHttpMultiServerRemove"),
    ("ProtocolHttpClientGet", "ProtocolHttpClientRemove"),
    ("ProtocolHttpServerGet", "ProtocolHttpServerRemove"),
    ("TunnelTcpGet", "TunnelTcpRemove"),
)
# A Hubstead lists its Roamlings by asking the server, which also gives this
# connection a handle for each device it held none of; the teardown removes
# those with the rest.
HUBSTEAD_OBJECTS = (("DeviceListGet", "DeviceDestroy"),)
ROAMLING_OBJECTS = (
    ("ProtocolHttpClientGet", "ProtocolHttpClientRemove"),
    ("TxStreamGet", "TxStreamRemove"),
    ("RxTriggerBasicGet", "RxTriggerBasicRemove"),
    ("RxLatencyBasicGet", "RxLatencyBasicRemove"),
    ("RxLatencyDistributionGet", "RxLatencyDistributionRemove"),
)
DEVICE_INFO_OBJECTS = (("NetworkInfoMonitorGet", "NetworkInfoMonitorRemove"),)


def listed(ctx, parent, lists):
    """What `parent` lists by the list methods of `lists`; nothing for a parent
    that was never made, is gone or whose connection was lost."""
    if parent is None:
        return []
    return [each for list_method, _ in lists for each in quietly(ctx, getattr(parent, list_method)) or []]


def remove_listed(ctx, parent, lists):
    """Removes every object `parent` lists, each through `parent`'s remove
    method of its pair in `lists`."""
    if parent is None:
        return
    for list_method, remove_method in lists:
        for each in quietly(ctx, getattr(parent, list_method)) or []:
            quietly(ctx, getattr(parent, remove_method), each)


def remove_everything_listed(ctx):
    """The teardown of every flow: removes what the parents list, not only
    what the script bound to names.

    Ctrl-C for a request nobody waits for (a destroy or an asynchronous
    request whose reply the late or silent fault holds) reaches the script a
    moment after that request, possibly once a later creation has returned
    and before its object was bound to a name. The object is then its
    parent's, listed and removed like any other: a script still holding the
    parent reaches it there. So: the connections the flow opened itself;
    then what the ports and Roamlings list (each Roamling unlocked); the
    check that nothing else stays below the flow's parents; then the ports
    and Roamlings themselves."""
    root = ctx.bm.BM()
    own = ctx.servers + ctx.hubsteads
    for list_method, remove_method in CONNECTIONS:
        for connection in quietly(ctx, getattr(root, list_method)) or []:
            if connection not in own:
                quietly(ctx, getattr(root, remove_method), connection)
    for server in ctx.servers:
        for port in listed(ctx, server, SERVER_OBJECTS):
            remove_listed(ctx, port, PORT_OBJECTS)
    for hubstead in ctx.hubsteads:
        for roamling in listed(ctx, hubstead, HUBSTEAD_OBJECTS):
            remove_listed(ctx, roamling, ROAMLING_OBJECTS)
            remove_listed(ctx, quietly(ctx, roamling.DeviceInfoGet), DEVICE_INFO_OBJECTS)
            if quietly(ctx, roamling.LockIsOwner):
                quietly(ctx, roamling.Lock, False)
    check_nothing_left_under(ctx)
    for server in ctx.servers:
        remove_listed(ctx, server, SERVER_OBJECTS)
    for hubstead in ctx.hubsteads:
        remove_listed(ctx, hubstead, HUBSTEAD_OBJECTS)


def _destroyed_ids(journal):
    """The ids the journal's destroy requests name, as Sim.State.Objects prints them."""
    return {_id_text(entry.arguments[0]) for entry in journal if _is_destroy(entry.command) and len(entry.arguments)}


def check_nothing_left_under(ctx):
    """Fails when an object the flow did not keep stays below the parents the
    flow made (the objects of its `parents_objects` that were not there
    before it started): what it made below them and gave up, which removing
    the parents would take with them unseen. Called once what the script
    holds below the parents is gone, before the parents go.

    An object whose destroy request went out stays when the fault refused that
    request (the library does not wait for destroy replies), and so do its
    children; every other one must be gone. Skipped once a connection is lost:
    the simulator ends what it owned."""
    expected = ctx.held("parents_objects")
    if expected is None or not all([settle(ctx, each) for each in ctx.servers + ctx.hubsteads]):
        return
    sim = ctx.sims[0]
    parents = {each.id for each in expected if each not in ctx.objects_before[0]}
    after = sim.ctl.objects()
    parent_of = {each.id: each.parent for each in after}
    excused = _destroyed_ids(sim.ctl.journal())

    def below_parents(object_id):
        seen = set()
        while object_id in parent_of and object_id not in seen:
            seen.add(object_id)
            object_id = parent_of[object_id]
            if object_id in excused:
                return False
            if object_id in parents:
                return True
        return False

    extra = [each for each in after
             if each not in expected and each.id not in excused and below_parents(each.id)]
    assert not extra, f"left over below the flow's parents: {extra}"


class Fixtures:
    """What the driver needs of pytest: the module, a way to start simulators
    (conftest's start_sim) and a folder for configuration files."""

    def __init__(self, bm, start_sim, folder):
        self.bm = bm
        self.start_sim = start_sim
        self.folder = folder

    def simulator(self, config=None, index=0):
        arguments = ["--port", "0", "--hubstead-port", "0", "--test-control", "--clock", "manual"]
        if config is not None:
            path = self.folder / f"sim-{index}.conf"
            path.write_text(config)
            arguments += ["--config", str(path)]
        sim = self.start_sim(*arguments)
        sim.hubstead_port = hubstead_port(sim)
        sim.ctl = SimControl(sim.connect())
        # Each port holds the replies it withholds: the Hubstead's are released
        # over a connection to that port.
        hubstead_client = wireclient.WireClient(sim.host, sim.hubstead_port, timeout=wireclient.PATIENCE_SECONDS)
        sim._clients.append(hubstead_client)
        sim.hubstead_ctl = SimControl(hubstead_client)
        return sim


class CtrlC:
    """Presses Ctrl-C for the main thread once request number `step` (counted
    from `mark` in the simulator's journal) has arrived, unless the main thread
    is done first. The watcher reads the journal over a connection of its own."""

    def __init__(self, sim, mark, step):
        self._control = SimControl(sim.connect())
        self._target = mark + step + 1
        self._lock = threading.Lock()
        self._done = False
        self.pressed = False
        self._thread = threading.Thread(target=self._watch, daemon=True)
        self._thread.start()

    def _watch(self):
        while True:
            arrived = len(self._control.journal()) >= self._target
            with self._lock:
                if self._done:
                    return
                if arrived:
                    self.pressed = True
                    ctrlc.press()
                    return
            time.sleep(WATCH_INTERVAL_SECONDS)

    def stop(self):
        # The press may interrupt this wait: its connection is closed anyway.
        try:
            with self._lock:
                self._done = True
            self._thread.join()
        finally:
            self._control.client.close()


def _settle(ctx):
    """Waits until each live connection's server has handled what the script
    sent: destroys go without waiting for their replies, and the table is read
    over another connection."""
    for connection in ctx.servers + ctx.hubsteads:
        settle(ctx, connection)


def _settle_under_fault(ctx):
    """_settle while the fault is still set: the driver's own request may be
    the one that meets it (the flow sent fewer), which tells nothing about the
    flow; whatever that request gives is dropped."""
    for connection in ctx.servers + ctx.hubsteads:
        try:
            connection.TimestampGet()
        except (Exception, KeyboardInterrupt):  # noqa: B902
            pass


def _remove_connections(bm, ctx):
    root = bm.BM()
    for server in ctx.servers:
        if server in root.ServerGet():
            root.ServerRemove(server)
    for hubstead in ctx.hubsteads:
        if hubstead in root.HubsteadGet():
            root.HubsteadRemove(hubstead)


def _remove_everything(bm):
    """The safety net after a failed test: nothing the module holds survives
    into the next test."""
    root = bm.BM()
    for server in list(root.ServerGet()):
        try:
            root.ServerRemove(server)
        except Exception:  # noqa: BLE001 - the test has failed already
            pass
    for hubstead in list(root.HubsteadGet()):
        try:
            root.HubsteadRemove(hubstead)
        except Exception:  # noqa: BLE001
            pass


def _is_destroy(command):
    return "Destroy" in command.rsplit(".", 1)[-1]


def _id_text(node):
    """An id node of a request as Sim.State.Objects prints it."""
    return str(node.value) if node.kind == wireclient.INT64 else node.text


def refused_destroy_leftover(entry, objects):
    """The objects a destroy request met by the fault leaves on the server: the
    object it names and its descendants. The library sends destroys without
    waiting for their replies (a script's teardown and the exit do not wait for
    the server), so it cannot know that the server refused one; every other
    object must be gone."""
    if not _is_destroy(entry.command) or len(entry.arguments) == 0:
        return []
    kept = {_id_text(entry.arguments[0])}
    for each in objects:
        if each.parent in kept:
            kept.add(each.id)
    return [each for each in objects if each.id in kept]


def _describe_difference(before, after):
    gone = [entry for entry in before if entry not in after]
    extra = [entry for entry in after if entry not in before]
    return f"left over: {extra}; destroyed: {gone}"


class Outcome:
    """What one run with the fault at one step gave."""

    def __init__(self, step, fired, error):
        self.step = step
        self.fired = fired
        self.error = error

    def __repr__(self):
        return f"step {self.step}: fired={self.fired} error={self.error!r}"


def run_once(flow, kind, fixtures, sims, target, step):
    """Runs the flow once with request `step` of simulator `target` failing;
    checks the exception and the object tables; returns the Outcome."""
    bm = fixtures.bm
    sim = sims[target]
    folder = fixtures.folder / f"run-{target}-{step}"
    folder.mkdir()
    ctx = Context(bm, sims, kind, step, folder)
    for each in sims:
        each.ctl.clear_faults()
        each.ctl.clear_journal()
    baseline = [each.ctl.objects() for each in sims]
    try:
        for each in sims:
            if "server" in flow.connects:
                ctx.servers.append(bm.BM().ServerAdd(each.host, each.port))
            if "hubstead" in flow.connects:
                ctx.hubsteads.append(bm.BM().HubsteadAdd(each.host, each.hubstead_port))
        before = [each.ctl.objects() for each in sims]
        ctx.objects_before = before
        flow.prepare(ctx)
        mark = len(sim.ctl.journal())
        fault_kind, parameters = fault_parameters(kind)
        sim.ctl.add_fault("*", fault_kind, parameters, count=1, skip=step)

        watcher = CtrlC(sim, mark, step) if kind in ("silent", "late") else None
        error = None
        try:
            try:
                try:
                    flow.run(ctx)
                except (Exception, KeyboardInterrupt) as caught:  # noqa: B902 - Ctrl-C is one of the outcomes
                    error = caught
                # What the flow sent without waiting (destroys) must meet the
                # fault as it would have, not arrive once it is cleared.
                _settle_under_fault(ctx)
            finally:
                if watcher is not None:
                    watcher.stop()
        except KeyboardInterrupt as caught:
            error = error or caught
        sim.ctl.clear_faults()
        if kind == "late":
            sim.ctl.release_held()
            sim.hubstead_ctl.release_held()
            # The late reply reaches the client before the first settle's reply,
            # and what the client sends on it before the second's request.
            _settle(ctx)
            _settle(ctx)
        journal = sim.ctl.journal()
        fired = len(journal) > mark + step
        if error is not None:
            documented = flow.documented(bm, kind)
            assert isinstance(error, documented), (
                f"{flow.name}, {kind} at step {step} ({journal[mark + step].command if fired else 'not reached'}): "
                f"{type(error).__name__}: {error} is none of {[c.__name__ for c in documented]}"
            )
            assert fired, f"{flow.name}: failed at step {step} though the fault never fired: {error!r}"
            if kind == "error" and isinstance(error, bm.TechnicalError):
                assert FAULT_TEXT in str(error), (
                    f"{flow.name}, error at step {step} ({journal[mark + step].command}): "
                    f"the server's text is lost: {error}"
                )

        flow.teardown(ctx)
        _settle(ctx)
        if fired and kind == "close":
            sim.ctl.wait_closed(journal[mark + step].connection)
        for index, (each, expected) in enumerate(zip(sims, before)):
            after = each.ctl.objects()
            if fired and kind != "close" and index == target:
                expected = expected + [
                    left for left in refused_destroy_leftover(journal[mark + step], after) if left not in expected
                ]
            assert sorted(after) == sorted(expected), (
                f"{flow.name}, {kind} at step {step} ({journal[mark + step].command if fired else 'not reached'}): "
                f"{_describe_difference(expected, after)}"
            )

        _remove_connections(bm, ctx)
        # Every connection the flow used ends with its removal; then the table
        # is the simulator's own again.
        for each, expected in zip(sims, baseline):
            for connection in sorted({entry.connection for entry in each.ctl.journal()}):
                each.ctl.wait_closed(connection)
            after = each.ctl.objects()
            assert after == expected, (
                f"{flow.name}, {kind} at step {step}: after removing the connections, "
                f"{_describe_difference(expected, after)}"
            )
        return Outcome(step, fired, error)
    except BaseException:
        _remove_everything(bm)
        raise


def run_matrix(flow, kind, fixtures):
    """Runs `flow` with each of its requests failing in turn (`kind`), on each of
    its simulators, until it gets through; returns the outcomes per simulator."""
    sims = [fixtures.simulator(flow.sim_config, index) for index in range(flow.simulators)]
    results = []
    with ctrlc.pressable():
        for target in range(len(sims)):
            outcomes = []
            for step in range(MAX_STEPS):
                outcome = run_once(flow, kind, fixtures, sims, target, step)
                outcomes.append(outcome)
                if not outcome.fired:
                    assert outcome.error is None, outcome
                    break
            else:
                raise AssertionError(f"{flow.name} still meets the {kind} fault after {MAX_STEPS} requests")
            # A fault that never fires would let every flow pass at once.
            assert len(outcomes) > 1, f"{flow.name} sent no request to simulator {target}"
            results.append(outcomes)
    return results
