"""How a traffic-server connection fails, as a script sees it."""

import pytest
from simcontrol import hubstead_port


def test_the_call_on_the_wire_when_the_connection_is_lost_is_unreachable_like_every_later_call(bm, sim):
    server = bm.BM().ServerAdd(sim.host, sim.port)
    try:
        sim.ctl.add_fault("Server.GetCurrentTimestamp", "close")
        for call in ("on the wire", "after the loss"):
            with pytest.raises(bm.BurstmillServerUnreachable) as caught:
                server.TimestampGet()
            assert caught.value.getInfo() == f"{sim.host}:{sim.port}", call
    finally:
        bm.BM().ServerRemove(server)


def test_a_host_name_holding_a_nul_character_is_refused_before_anything_is_sent(bm, sim):
    servers = bm.BM().ServerCount()
    with pytest.raises(bm.ConfigError):
        bm.BM().ServerAdd(sim.host + "\x00evil", sim.port)
    assert bm.BM().ServerCount() == servers
    assert sim.ctl.journal() == []


def test_a_hubsteads_port_is_unreachable_saying_what_answered(bm, start_sim):
    simulator = start_sim("--port", "0", "--hubstead-port", "0")
    port = hubstead_port(simulator)
    servers = bm.BM().ServerCount()
    with pytest.raises(bm.BurstmillServerUnreachable) as caught:
        bm.BM().ServerAdd(simulator.host, port)
    assert caught.value.getInfo() == f"{simulator.host}:{port} is a Hubstead server, not a traffic server"
    assert bm.BM().ServerCount() == servers
