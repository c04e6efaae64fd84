"""How a traffic-server connection fails, as a script sees it."""

import pytest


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
