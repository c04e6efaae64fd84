"""The simulator's test controls over one wire connection, for fixtures and for
tests that start their own simulator (importable from any test folder, which a
name in a conftest is not once several folders hold one)."""

import collections
import time

import wireclient
from wireclient import Int32, Int64, List, String

HUBSTEAD_LINE = b"hubstead-port "


def hubstead_port(simulator):
    """The Hubstead port a started simulator (conftest's SimProcess) printed
    after its traffic port."""
    deadline = time.monotonic() + wireclient.PATIENCE_SECONDS
    while time.monotonic() < deadline:
        for line in simulator.output().splitlines():
            if line.startswith(HUBSTEAD_LINE):
                return int(line[len(HUBSTEAD_LINE):])
        time.sleep(0.01)
    raise AssertionError(f"no hubstead-port line: {simulator.output_text()}")


Port = collections.namedtuple("Port", "id interface identity running connection")
Schedule = collections.namedtuple("Schedule", "id owner wait_ns state fired")
JournalEntry = collections.namedtuple("JournalEntry", "sequence connection command arguments")
# One object of the server: its id as text, kind, owning connection (-1: none)
# and parent id ("" for none).
SimObject = collections.namedtuple("SimObject", "id kind owner parent")


class SimControl:
    """The simulator's "Sim.*" control commands over one connection (sim/README.md).

    Object ids come back as the wire nodes the server chose (INT64 or STRING), so
    that they can be sent back unchanged."""

    def __init__(self, client):
        self.client = client

    def _call(self, name, *arguments):
        return self.client.call(name, List(*arguments))

    def connection_id(self):
        return self._call("Sim.Connection.Id").value

    def wait_closed(self, connection_id):
        self._call("Sim.Connection.WaitClosed", Int64(connection_id))

    def journal(self, connection=None):
        arguments = [] if connection is None else [Int64(connection)]
        return [
            JournalEntry(sequence.value, owner.value, command.text, tree)
            for sequence, owner, command, tree in self._call("Sim.Journal.Get", *arguments)
        ]

    def clear_journal(self):
        self._call("Sim.Journal.Clear")

    def add_fault(self, command, kind, parameters=(), count=1, skip=0):
        self._call("Sim.Fault.Add", String(command), String(kind), Int32(count), Int32(skip), List(*parameters))

    def clear_faults(self):
        self._call("Sim.Fault.Clear")

    def release_held(self):
        return self._call("Sim.Hold.Release").value

    def held_count(self):
        return self._call("Sim.Hold.Count").value

    def clock(self):
        return self._call("Sim.Clock.Get").value

    def advance_clock(self, step_ns):
        return self._call("Sim.Clock.Advance", Int64(step_ns)).value

    def set_profile(self, profile):
        self._call("Sim.Profile.Set", String(profile))

    def hide(self, *commands):
        self._call("Sim.Command.Hide", String(*commands))

    def show(self, *commands):
        self._call("Sim.Command.Show", String(*commands))

    def ports(self):
        return [
            Port(port_id, interface, identity.value.decode(), bool(running.value), connection.value)
            for port_id, interface, identity, running, connection in self._call("Sim.State.Ports")
        ]

    def schedules(self):
        return [
            Schedule(schedule_id, owner, wait.value, state.text, bool(fired.value))
            for schedule_id, owner, wait, state, fired in self._call("Sim.State.Schedules")
        ]

    def objects(self):
        """Every object of the server, in creation order (Sim.State.Objects)."""
        return [
            SimObject(object_id.text, kind.text, owner.value, parent.text)
            for object_id, kind, owner, parent in self._call("Sim.State.Objects")
        ]

    def create_schedule(self, owner=None):
        return self._call("Sim.Schedule.Create", *([] if owner is None else [owner]))
