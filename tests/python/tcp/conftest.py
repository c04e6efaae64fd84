"""Fixtures of the TCP tools' tests: the local servers the simulator maps
addresses to, and a simulator with two ports on one subnet (tcpnetwork.py)."""

import contextlib
import queue
import threading

import pytest

from tcpnetwork import (DEAD_ADDRESS, ENDS_FIRST_ADDRESS, LATE_READER_ADDRESS, MAC_A, MAC_B, MAPPED_ADDRESS,
                        MAPPED_PORT, RECORDING_ADDRESS, RESETTING_ADDRESS, Echo, EchoServer, EndsFirstThenRecords,
                        Records, RecordsOnceLet, SendsThenResets, SmallWindowServer, free_port)


@contextlib.contextmanager
def serving(server, release=lambda: None):
    """Serves on a thread of its own for the block; `release` lets go of any
    handler held back, which the close would otherwise wait for."""
    thread = threading.Thread(target=server.serve_forever, daemon=True)
    thread.start()
    try:
        yield server
    finally:
        release()
        server.shutdown()
        server.server_close()


@pytest.fixture
def resetting_server():
    with serving(EchoServer(("127.0.0.1", 0), SendsThenResets)) as server:
        yield server.server_address[1]


@pytest.fixture
def recording_server():
    server = EchoServer(("127.0.0.1", 0), Records)
    server.endings = queue.Queue()
    with serving(server):
        yield server


def held_back_server(handler):
    server = SmallWindowServer(("127.0.0.1", 0), handler)
    server.endings = queue.Queue()
    server.reading = threading.Event()
    with serving(server, release=server.reading.set):
        yield server


@pytest.fixture
def ends_first_server():
    yield from held_back_server(EndsFirstThenRecords)


@pytest.fixture
def late_reader_server():
    yield from held_back_server(RecordsOnceLet)


@pytest.fixture
def echo_server():
    with serving(EchoServer(("127.0.0.1", 0), Echo)) as server:
        yield server.server_address[1]


@pytest.fixture
def network(bm, start_sim, echo_server, resetting_server, recording_server, ends_first_server, late_reader_server,
            tmp_path, add_host):
    """A simulator mapping MAPPED_ADDRESS:7 to the local echo server (and
    DEAD_ADDRESS:7 to a closed loopback port, RESETTING_ADDRESS:7 to one that
    resets, RECORDING_ADDRESS:7 to the recording server, ENDS_FIRST_ADDRESS:7
    to the one that ends first, LATE_READER_ADDRESS:7 to the one that reads
    late), its control
    connection, and a connection to it with ports a (10.0.0.1) and b
    (10.0.0.2)."""
    config = tmp_path / "sim.conf"
    config.write_text(f"tcp-endpoint {MAPPED_ADDRESS} {MAPPED_PORT} 127.0.0.1 {echo_server}\n"
                      f"tcp-endpoint {DEAD_ADDRESS} {MAPPED_PORT} 127.0.0.1 {free_port()}\n"
                      f"tcp-endpoint {RESETTING_ADDRESS} {MAPPED_PORT} 127.0.0.1 {resetting_server}\n"
                      f"tcp-endpoint {RECORDING_ADDRESS} {MAPPED_PORT} 127.0.0.1 "
                      f"{recording_server.server_address[1]}\n"
                      f"tcp-endpoint {ENDS_FIRST_ADDRESS} {MAPPED_PORT} 127.0.0.1 "
                      f"{ends_first_server.server_address[1]}\n"
                      f"tcp-endpoint {LATE_READER_ADDRESS} {MAPPED_PORT} 127.0.0.1 "
                      f"{late_reader_server.server_address[1]}\n")
    sim = start_sim("--port", "0", "--test-control", "--config", str(config))
    sim.ctl = sim.control(sim.connect())
    connection = bm.BM().ServerAdd(sim.host, sim.port)
    ports = [add_host(connection, mac, address)[0] for mac, address in ((MAC_A, "10.0.0.1/24"), (MAC_B, "10.0.0.2/24"))]
    connection.sim = sim
    connection.ports = ports
    yield connection
    bm.BM().ServerRemove(connection)
