"""Fixtures of the Hubstead tests: a simulator with its Hubstead side listening,
a manual clock and the test controls, and a Hubstead connection to it."""

import pytest

from simcontrol import hubstead_port


@pytest.fixture
def hub_sim(start_sim, tmp_path):
    """Starts a simulator with the Hubstead side, optionally with configuration
    lines (bytes, written as they are); sim.hubstead_port and sim.ctl are set."""

    def start(config=None):
        arguments = ["--port", "0", "--hubstead-port", "0", "--test-control", "--clock", "manual"]
        if config is not None:
            path = tmp_path / "sim.conf"
            path.write_bytes(config)
            arguments += ["--config", str(path)]
        simulator = start_sim(*arguments)
        simulator.hubstead_port = hubstead_port(simulator)
        simulator.ctl = simulator.control(simulator.connect())
        return simulator

    return start


@pytest.fixture
def hubstead(bm, hub_sim):
    """A Hubstead connection to a fresh simulator (its `sim`), removed after the test."""
    simulator = hub_sim()
    connection = bm.BM().HubsteadAdd(simulator.host, simulator.hubstead_port)
    connection.sim = simulator
    yield connection
    root = bm.BM()
    if connection in root.HubsteadGet():
        root.HubsteadRemove(connection)
