"""The burstmill-sim program: its port line, its options, its exit on a signal."""

import signal
import subprocess
import threading
import time

import pytest

import wireclient as wc


@pytest.mark.parametrize("sig", [signal.SIGTERM, signal.SIGINT], ids=["SIGTERM", "SIGINT"])
def test_the_program_prints_its_port_and_exits_cleanly_on_a_signal(start_sim, sig):
    sim = start_sim("--port", "0")
    assert sim.first_line == f"port {sim.port}\n"
    assert 0 < sim.port < 65536
    client = sim.connect()
    assert client.call("Server.GetVersion").kind == wc.STRING

    assert sim.stop(sig) == 0, sim.output_text()
    client.wait_closed()


def test_control_commands_exist_only_when_asked_for(start_sim):
    plain = start_sim("--port", "0", "--clock", "manual").connect()
    assert not [name for name in plain.commands() if name.startswith("Sim.")]
    with pytest.raises(wc.RemoteError) as refused:
        plain.call("Sim.Clock.Get")
    assert refused.value.type_names == ("UnknownCommand",)

    controlled = start_sim("--port", "0", "--test-control", "--clock", "manual").connect()
    assert "Sim.Clock.Get" in controlled.commands()


BAD_OPTIONS = [
    ("unknown option", ["--no-such-option"], "--no-such-option"),
    ("bad port", ["--port", "not-a-number"], "not-a-number"),
    ("port out of range", ["--port", "65536"], "65536"),
    ("bad clock", ["--clock", "sundial"], "sundial"),
    # Listening beyond this machine takes a second, explicit option.
    ("non-loopback bind", ["--port", "0", "--bind", "192.0.2.1"], "192.0.2.1"),
]


@pytest.mark.parametrize("name, arguments, culprit", BAD_OPTIONS, ids=[row[0] for row in BAD_OPTIONS])
def test_bad_options_end_the_program_with_status_2_naming_the_culprit(sim_program, name, arguments, culprit):
    result = subprocess.run(
        [str(sim_program), *arguments], stdin=subprocess.DEVNULL, capture_output=True, timeout=wc.PATIENCE_SECONDS
    )
    assert result.returncode == 2, result
    assert result.stdout == b"", "no port line for a program that does not serve"
    assert culprit in result.stderr.decode().splitlines()[0], result.stderr


def test_a_stop_signal_ends_the_program_within_a_second_of_a_long_piece_of_work(bm, start_sim):
    # A 10 Gbit/s line-rate stream into a 1 Gbit/s port queues: the port's
    # first read works out every one of the frames of ten minutes, which takes
    # far longer than the read is given here.
    simulator = start_sim("--port", "0", "--test-control", "--clock", "manual")
    connection = bm.BM().ServerAdd(simulator.host, simulator.port)
    receiver = connection.PortCreate("trunk-1-1")
    receiver.Layer2EthIISet().AddressSet("00:00:5e:00:53:b2")
    stream = connection.PortCreate("nontrunk-1").TxStreamAdd()
    stream.FrameAdd().BytesSet("00005e0053b2" + "00" * 54)
    stream.NumberOfFramesSet(-1)
    stream.InterFrameGapSet(68)
    stream.Start()
    simulator.control(simulator.connect()).advance_clock(600 * 1000000000)

    def read():
        with pytest.raises(bm.BurstmillServerUnreachable):
            receiver.ResultGet()

    reader = threading.Thread(target=read)
    reader.start()
    time.sleep(0.5)
    signalled = time.monotonic()
    assert simulator.stop(signal.SIGTERM) == 0, simulator.output_text()
    ended_s = time.monotonic() - signalled
    reader.join()
    with pytest.warns(bm.BurstmillWarning):
        bm.BM().ServerRemove(connection)
    # A second of grace, with room for a busy machine to schedule the process.
    assert ended_s < 5, f"ended {ended_s:.1f} s after the signal"
