"""A record a thread of the library logs (here a tunnel's, failing to reach
its remote side) reaches each handler of the "burstmill" logger on its own:
a handler whose emit raises is reported as logging reports a handler's error
(Handler.handleError: "--- Logging error ---" and the traceback on standard
error), and the handlers after it still get the record."""

import logging
import time

from tcpnetwork import connect, read_until_ended, started_tunnel

# How long the test waits for the record: generous, never a measure of speed.
RECORD_SECONDS = 60


class Raising(logging.Handler):
    def emit(self, record):
        raise RuntimeError("the handler failed")


class Keeping(logging.Handler):
    def __init__(self):
        super().__init__()
        self.records = []

    def emit(self, record):
        self.records.append(record)


def test_a_handler_that_raises_is_reported_and_the_handlers_after_it_still_get_the_record(network, capsys):
    logger = logging.getLogger("burstmill")
    raising, keeping = Raising(), Keeping()
    logger.addHandler(raising)
    logger.addHandler(keeping)
    try:
        # Nobody listens on port 9 of the other port: the tunnel's thread logs.
        tunnel = started_tunnel(network.ports[0], "10.0.0.2", 9)
        with connect(tunnel) as client:
            read_until_ended(client)
        deadline = time.monotonic() + RECORD_SECONDS
        while not keeping.records and time.monotonic() < deadline:
            time.sleep(0.01)
    finally:
        logger.removeHandler(raising)
        logger.removeHandler(keeping)
    assert [record.getMessage().split(". Reason: ")[0] for record in keeping.records] == \
        ["TCP Tunnel: failed to create a connection to 10.0.0.2:9"]
    errors = capsys.readouterr().err
    assert "--- Logging error ---" in errors and "RuntimeError: the handler failed" in errors, errors
