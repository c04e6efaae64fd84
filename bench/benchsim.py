"""The simulated server the Python benchmarks measure against: started on an
ephemeral loopback port, stopped when the `with` block ends (also on errors)."""

import contextlib
import re
import subprocess
import time

SIM_START_SECONDS = 20


@contextlib.contextmanager
def running_sim(build, *options):
    """Yields the port of a burstmill-sim from `build`, started with `options`."""
    executable = build / "sim" / "burstmill-sim"
    process = subprocess.Popen([str(executable), "--port", "0", *options], stdin=subprocess.DEVNULL,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    try:
        deadline = time.monotonic() + SIM_START_SECONDS
        line = process.stdout.readline()
        match = re.fullmatch(rb"port (\d+)\r?\n", line)
        if not match or time.monotonic() > deadline:
            raise SystemExit(f"{executable} printed {line!r} instead of its port")
        yield int(match.group(1))
    finally:
        process.terminate()
        try:
            process.wait(SIM_START_SECONDS)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
