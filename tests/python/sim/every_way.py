"""One scenario run several ways through the module holds the same figures:
read once at the end, or polled at a steady or an uneven cadence. A row
builds its scenario on a fresh manual-clock simulator through a Script: its
objects at the clock's start, its commands at later moments, and the views
a script reads (result objects it refreshes, values it asks). Each way moves
the clock to every moment it needs; the polling ways refresh every result
and read every getter of every view at their moments, as a script watching
its test would. At the end every way refreshes and reads everything once
more, and what each holds then must be what the others hold, getter by
getter, each history's samples included."""

import collections
import inspect
import re

from simcontrol import SimControl, hubstead_port
from wireclient import Int32, Int64

MS = 10**6

# Getters that lead elsewhere (a parent, the objects of another view), only
# restate the others (the description) or read this computer's clock.
NOT_FIGURES = frozenset({
    "ParentGet", "DescriptionGet", "ResultGet", "ResultHistoryGet", "TcpSessionInfoGet", "HttpSessionInfoGet",
    "GetBurstmillStream", "GetBurstmillInterface", "BurstmillPortGet", "BurstmillServerGet",
    "HTTPMultiResultSnapshot.RefreshTimestampGet",
    # These find one sample of the lists, which are read whole.
    "IntervalGetByIndex", "IntervalGetByTime", "CumulativeGetByIndex", "CumulativeGetByTime",
})

# What a getter that takes the value to answer when the server measured
# nothing (`defaultNs`, `fallbackNs`) is given, and answers then.
NOTHING_MEASURED = -(2**62)

# A figure under one of these names is a count, a size or a span of time:
# never below zero, whatever was read when.
NEVER_NEGATIVE = ("Count", "Latency", "Jitter", "RoundTrip", "Duration", "Speed", "Framesize")


def raised(error):
    """An exception as a figure: its class and text."""
    return f"raises {type(error).__name__}: {error}"


def arguments_of(method):
    """The arguments a getter is read with: none, or the value it answers when
    nothing was measured; None for a getter that needs more."""
    try:
        parameters = list(inspect.signature(method).parameters.values())
    except (TypeError, ValueError):
        return ()
    if not parameters or parameters[0].kind == inspect.Parameter.VAR_POSITIONAL:
        return ()
    if len(parameters) == 1 and parameters[0].name.endswith("Ns"):
        return (NOTHING_MEASURED,)
    return None


def figures(api_object, depth=0):
    """Every getter of `api_object`, by name, as the module answers it now;
    samples and lists of samples read the same way."""
    answers = {}
    kind = type(api_object).__name__
    for name in sorted(dir(type(api_object))):
        if not name.endswith("Get") or name in NOT_FIGURES or f"{kind}.{name}" in NOT_FIGURES:
            continue
        method = getattr(api_object, name)
        arguments = arguments_of(method)
        if arguments is None:
            continue
        try:
            value = method(*arguments)
            answers[name] = "nothing measured" if value == NOTHING_MEASURED else plain(value, depth)
        except Exception as error:  # noqa: BLE001 - what a getter raises is a figure too
            answers[name] = raised(error)
    if "DebugCountersNamesGet" in answers and isinstance(answers["DebugCountersNamesGet"], list):
        for counter in answers["DebugCountersNamesGet"]:
            try:
                answers[f"DebugCountersGetByName({counter})"] = api_object.DebugCountersGetByName(counter)
            except Exception as error:  # noqa: BLE001
                answers[f"DebugCountersGetByName({counter})"] = raised(error)
    return answers


def plain(value, depth):
    if isinstance(value, (bool, str, bytes, float)) or value is None:
        return value
    if isinstance(value, int):
        return int(value)
    if type(value).__name__ == "DataRate":
        return value.BitRateGet()
    if hasattr(value, "__len__"):
        return [plain(item, depth) for item in value]
    return figures(value, depth + 1) if depth < 2 else repr(value)


def flatten(tree, path=""):
    """The figures as {path: value}, so that two ways compare line by line."""
    if isinstance(tree, dict):
        lines = {}
        for key, value in tree.items():
            lines.update(flatten(value, f"{path}.{key}" if path else key))
        return lines
    if isinstance(tree, list) and any(isinstance(item, (dict, list)) for item in tree):
        lines = {f"{path}.len": len(tree)}
        for index, item in enumerate(tree):
            lines.update(flatten(item, f"{path}[{index}]"))
        return lines
    return {path: tree}


class Script:
    """What a row builds through the module: `server` is the connection,
    `hubstead` the Hubstead connection of a row that asks for one, `ctl` the
    simulator's control. `at` plans commands, `result` and `value` name what
    is read."""

    def __init__(self, server, ctl, hubstead=None):
        self.server = server
        self.hubstead = hubstead
        self.ctl = ctl
        self.actions = {}
        self.views = {}

    def at(self, moment_ns, command):
        """`command()` runs at `moment_ns` after the start, after those planned
        for that moment before it."""
        self.actions.setdefault(moment_ns, []).append(command)

    def result(self, name, get):
        """A result object `get()` hands out (a snapshot or a history), made
        now, then refreshed and read whole at every read."""
        get()
        self.views[name] = ("result", get)

    def results(self, name, owner):
        """The snapshot and the history of `owner`, made now."""
        self.result(name, owner.ResultGet)
        self.result(f"{name} history", owner.ResultHistoryGet)

    def value(self, name, ask):
        """A value `ask()` asks of the server, at every read."""
        self.views[name] = ("value", ask)

    def by_another_connection(self, command, kind, index=0):
        """`command` on the `index`-th object of `kind` made so far, to be sent
        by the simulator's control connection: another than the module's."""
        target = Int64(int([each.id for each in self.ctl.objects() if each.kind == kind][index]))
        return lambda: self.ctl._call(command, target)

    def link(self, latency_ns, jitter_ns=0, loss_ppm=0):
        """Sets the simulated link (Sim.Link.Set), now."""
        self.ctl._call("Sim.Link.Set", Int64(latency_ns), Int64(jitter_ns), Int32(loss_ppm), Int32(0))

    def host(self, interface, mac, address):
        """A port on `interface` with that MAC and IPv4 address ("a.b.c.d/len")."""
        port = self.server.PortCreate(interface)
        port.Layer2EthIISet().AddressSet(mac)
        port.Layer3IPv4Set().IpSet(address)
        return port


class Way:
    """When a way reads: at multiples of `every_ns` (None: never before the
    end), before or after the commands of the same moment, one result at a
    time or in one batch."""

    def __init__(self, name, every_ns=None, after_commands=False, batched=False):
        self.name = name
        self.every_ns = every_ns
        self.after_commands = after_commands
        self.batched = batched

    def reads_at(self, run_ns, command_moments):
        if self.every_ns is None:
            return set()
        steady = set(range(self.every_ns, run_ns, self.every_ns))
        return steady | (set(command_moments) if self.after_commands else set())


WAYS = (
    Way("read once at the end"),
    Way("read every 100 ms", 100 * MS),
    Way("read every 150 ms and after each command, batched", 150 * MS, after_commands=True, batched=True),
    Way("read every 750 ms", 750 * MS),
)


class Reader:
    """Reads a Script's views as one way does, noting every refusal."""

    def __init__(self, root, script, batched):
        self.root = root
        self.script = script
        self.batched = batched
        self.refusals = []
        self.negative = set()

    def read(self, moment_ns):
        held = {}
        for name, (kind, get) in self.script.views.items():
            if kind == "result":
                try:
                    held[name] = get()
                except Exception as error:  # noqa: BLE001
                    held[name] = error
        outcomes = self.refresh(held)
        state = {}
        for name, (kind, get) in self.script.views.items():
            if kind == "value":
                try:
                    state[name] = plain(get(), 0)
                except Exception as error:  # noqa: BLE001
                    state[name] = raised(error)
                continue
            result = held[name]
            if isinstance(result, Exception):
                state[name] = {"made": raised(result)}
                continue
            state[name] = {"refresh": outcomes[name], **figures(result)}
        for name, outcome in outcomes.items():
            if outcome != "ok" and not outcome.startswith("raises ReferenceError"):
                self.refusals.append(f"{moment_ns / MS:g} ms, {name}: {outcome}")
        self.negatives(moment_ns, flatten(state))
        return state

    def refresh(self, held):
        outcomes = {}
        live = {name: result for name, result in held.items() if not isinstance(result, Exception)}
        if self.batched and live:
            try:
                self.root.ResultsRefresh(list(live.values()))
                return {name: "ok" for name in live}
            except ReferenceError:
                pass
            except Exception as error:  # noqa: BLE001 - then each one alone tells which
                outcomes["the batch"] = raised(error)
        for name, result in live.items():
            try:
                result.Refresh()
                outcomes[name] = "ok"
            except Exception as error:  # noqa: BLE001
                outcomes[name] = raised(error)
        return outcomes

    def negatives(self, moment_ns, lines):
        for path, value in lines.items():
            getter = path.rsplit(".", 1)[-1]
            if (isinstance(value, (int, float)) and not isinstance(value, bool) and value < 0
                    and any(word in getter for word in NEVER_NEGATIVE) and path not in self.negative):
                self.negative.add(path)
                self.refusals.append(f"{moment_ns / MS:g} ms, {path} = {value}")


def run_way(row, way, bm, start_simulator):
    """The figures a script holds at the end of `row` read `way` through the
    module `bm`, and what its reads met that a script should never meet."""
    simulator = start_simulator()
    root = bm.BM()
    server = root.ServerAdd(simulator.host, simulator.port)
    hubstead = root.HubsteadAdd(simulator.host, hubstead_port(simulator)) if row.hubstead else None
    try:
        ctl = SimControl(simulator.connect())
        script = Script(server, ctl, hubstead)
        origin = ctl.clock()
        row.build(script)
        assert ctl.clock() == origin, "a row's set-up moved the clock"
        reader = Reader(root, script, way.batched)
        reads = way.reads_at(row.run_ns, script.actions)
        for moment in sorted(reads | set(script.actions) | {row.run_ns}):
            ctl.advance_clock(origin + moment - ctl.clock())
            if moment in reads and not way.after_commands:
                reader.read(moment)
            for command in script.actions.get(moment, []):
                command()
            if moment in reads and way.after_commands:
                reader.read(moment)
        held = flatten(reader.read(row.run_ns))
        return held, reader.refusals
    finally:
        if hubstead is not None and hubstead in root.HubsteadGet():
            root.HubsteadRemove(hubstead)
        if server in root.ServerGet():
            root.ServerRemove(server)


def differences(first, other):
    """The figures two ways hold apart, one line per getter: the same getter
    of every sample of a list takes one line, which shows its first difference
    (the first way's value, then the other's) and counts the rest."""
    found = {}
    for path in list(first) + [path for path in other if path not in first]:
        one, two = first.get(path, "(none)"), other.get(path, "(none)")
        if one != two:
            found.setdefault(re.sub(r"\[\d+\]", "[*]", path), []).append(f"{path}: {one!r} / {two!r}")
    lines = []
    for shown in found.values():
        more = f" (and {len(shown) - 1} more samples)" if len(shown) > 1 else ""
        lines.append(f"  {shown[0]}{more}")
    return lines


# A scenario: `build(script)` makes it at the clock's start; it runs `run_ns`,
# on a simulator with its Hubstead side where `hubstead` says so.
Row = collections.namedtuple("Row", "name run_ns build hubstead", defaults=(False,))


def expect_every_way_holds_the_same(row, bm, start_simulator):
    """Runs `row` every way and fails with every figure the ways hold apart,
    and every refusal or negative figure a read met."""
    runs = [(way.name, *run_way(row, way, bm, start_simulator)) for way in WAYS]
    report = []
    first_name, first, _ = runs[0]
    for name, held, refusals in runs:
        found = differences(first, held) if name != first_name else []
        if found:
            report.append(f"{name} / {first_name}: {len(found)} getters differ (values: {first_name} / {name})")
            report.extend(found)
        if refusals:
            report.append(f"{name} met:")
            report.extend(f"  {refusal}" for refusal in refusals)
    assert not report, f"{row.name}\n" + "\n".join(report)
