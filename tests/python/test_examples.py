"""The latency example shows what the analysers measure on a link with latency,
jitter and loss: run as `make demo` runs it, against a simulated server started
with the configuration beside it, its figures are the link's."""

import os
import pathlib
import re
import subprocess
import sys

import wireclient

EXAMPLE = pathlib.Path(__file__).resolve().parents[2] / "examples" / "05_latency_loss.py"
FIGURES = re.compile(r"latency: minimum ([\d.]+) us, average ([\d.]+) us, maximum ([\d.]+) us, jitter ([\d.]+) us")


def test_latency_example_reports_the_configured_link(bm, start_sim):
    sim = start_sim("--port", "0", "--config", str(EXAMPLE.with_suffix(".sim")))
    environment = dict(os.environ)
    result = subprocess.run([sys.executable, str(EXAMPLE), sim.host, str(sim.port)], env=environment,
                            capture_output=True, text=True, timeout=wireclient.PATIENCE_SECONDS)
    assert result.returncode == 0, result.stderr
    output = result.stdout
    assert "link latency=250000 jitter=100000 loss-ppm=5000" in output
    figures = [tuple(map(float, match)) for match in FIGURES.findall(output)]
    assert len(figures) == 2
    # Each frame's delay is uniform over 200..300 us: a standard deviation of
    # 100 / sqrt(12) = 28.9 us, and an average of 1000 frames within a few us of 250.
    for minimum, average, maximum, jitter in figures:
        assert 200 <= minimum < average < maximum <= 301
        assert 245 < average < 255
        assert 25 < jitter < 33
    lost = int(re.search(r"the link lost (\d+)", output).group(1))
    missing = sum(int(count) for count in re.findall(r"lost: (\d+) frames missing", output))
    assert 0 < missing <= lost
