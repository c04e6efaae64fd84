"""The simulator's README shows how a script calls a control command with the
project's wire client: its example, run as a script against a simulator with
test control and a manual clock, advances the clock and lists every object of
the server, those another connection made included."""

import os
import pathlib
import re
import subprocess
import sys

import wireclient

README = pathlib.Path(__file__).resolve().parents[3] / "sim" / "README.md"
# Where the example connects: the simulator's default address and port.
EXAMPLE_SERVER = '"127.0.0.1", 9002'
SECOND = 10**9


def readme_example():
    """The Python block of the README's control-command section."""
    section = README.read_text().split("## Control commands", 1)[1].split("\n## ", 1)[0]
    blocks = re.findall(r"```python\n(.*?)```", section, re.S)
    assert len(blocks) == 1, "the section shows one Python example"
    return blocks[0]


def test_the_readme_example_advances_the_clock_and_lists_the_objects(bm, sim, clocked_server, tmp_path):
    clocked_server.PortCreate("trunk-1-2")
    example = readme_example()
    assert EXAMPLE_SERVER in example
    script = tmp_path / "control_example.py"
    script.write_text(example.replace(EXAMPLE_SERVER, f'"{sim.host}", {sim.port}'))
    before = sim.ctl.clock()

    result = subprocess.run([sys.executable, str(script)], env=dict(os.environ), capture_output=True, text=True,
                            timeout=wireclient.PATIENCE_SECONDS)

    assert result.returncode == 0, result.stderr
    first, *listed = result.stdout.splitlines()
    assert first == f"clock {before + SECOND}"
    assert sim.ctl.clock() == before + SECOND
    objects = sim.ctl.objects()
    assert [line.split() for line in listed] == [
        [item.id, item.kind, str(item.owner), item.parent or "-"] for item in objects
    ]
    assert [item.kind for item in objects].count("port") == 1
