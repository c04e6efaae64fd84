"""Runs every benchmark twice, once confined to four cores and once to two
(taskset: the programs, their threads, the simulators and peers they start),
and writes bench/REPORT.md: every figure with its median and spread (the
middle half of the runs, or one standard deviation for the Google Benchmark
tables), its goal and whether the median meets it, side by side for the two
confinements.

The cores are the least busy ones of those this process may use, sampled
from /proc/stat just before the runs, so that another build on the machine
weighs as little as it can. Goals are same-run ratios (or a bound on one
figure): never a timed test.

Run: /usr/bin/python3 bench/report.py <build> (scripts/run-bench does this).
"""

import datetime
import json
import os
import pathlib
import platform
import subprocess
import sys
import tempfile
import time

HERE = pathlib.Path(__file__).resolve().parent
PYTHON_BENCHES = ("python_roundtrip_bench", "python_stream_create_bench", "python_results_refresh_bench",
                  "python_capture_bench", "python_packet_dump_bench")
CONFINEMENTS = (("four cores", 4), ("two cores", 2))
# Programs of their own making, not Google Benchmark's.
PLAIN_PROGRAMS = ("call_latency_bench", "tunnel_bench", "http_history_bench", "frame_tap_bench",
                  "http_server_total_bench", "http_catchup_bench", "http_request_cycle_bench",
                  "catchup_shapes_bench", "port_history_bench")
DEFAULT_OPTIONS = ("--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true")
# refresh_bench sets its own repetitions and needs every one of them for its figures.
GOOGLE_BENCHMARK_OPTIONS = {"refresh_bench": ()}
# What a reader of a figure needs to know beside it: why it moved, or why a goal
# stays out of reach. Printed under its program's table.
NOTES = {
    ("tunnel_bench", "1 MiB echoed through the tunnel"):
        "The tunnel keeps one \"TCP.Socket.Receive\" in flight per relayed connection, as its protocol asks,"
        " the next asked once the previous answer was written locally: an echo waits a round trip to the"
        " simulator per piece received. Measured beside it on 2026-12-15 (five runs each, two cores), the"
        " program at the commit before that change carried 240 MiB/s (217..265) through the tunnel and the"
        " present one 192 MiB/s (67..252); the tunnel/direct goal stays out of reach while the relay may not"
        " ask ahead.",
    ("refresh_bench", "batched refresh of 10,000 results: speed-up over singles"):
        "The ratio follows the loopback round trip that each single refresh waits for far more than the batch:"
        " measured beside it on 2026-12-15 (two cores, two runs each, alternating), the batch of 10,000 took"
        " 10.2 to 12.6 ms at the commit before this round's mends and 10.2 to 10.4 ms now, while 10,000 singles"
        " took 226 to 371 ms in either: 22 to 25x before, 28 to 37x now.",
    ("python_capture_bench", "download and FramesGet per frame, 1,000,000 over 10,000"):
        "Measured beside it on 2026-12-15 (two cores, three runs each, alternating), the commit before this"
        " round's mends gave 1.58 to 1.75x and 680 to 744 ns per frame for FramesGet of 1,000,000 frames, the"
        " present one 1.36 to 1.74x and 685 to 825 ns: what moved these figures since the report before is the"
        " machine, not the program.",
}


def busy_ticks():
    ticks = {}
    with open("/proc/stat") as stat:
        for line in stat:
            fields = line.split()
            if fields[0].startswith("cpu") and fields[0] != "cpu":
                values = list(map(int, fields[1:]))
                ticks[int(fields[0][3:])] = (sum(values) - values[3] - values[4], sum(values))
    return ticks


def least_busy(count):
    allowed = sorted(os.sched_getaffinity(0))
    before = busy_ticks()
    time.sleep(1)
    after = busy_ticks()

    def load(cpu):
        busy = after[cpu][0] - before[cpu][0]
        total = after[cpu][1] - before[cpu][1]
        return busy / total if total else 0

    return sorted(sorted(allowed, key=load)[:count])


def run(command, cpus, environment, log):
    """Runs `command` confined to `cpus`; echoes and returns its output."""
    confined = ["taskset", "-c", ",".join(map(str, cpus)), *command]
    print("$ " + " ".join(confined), flush=True)
    log.write(f"$ {' '.join(confined)}\n")
    process = subprocess.Popen(confined, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True,
                               env=environment)
    lines = []
    for line in process.stdout:
        lines.append(line)
        log.write(line)
        if not line.startswith("FIGURE "):
            sys.stdout.write(line)
            sys.stdout.flush()
    return process.wait(), lines


def figures_of(lines):
    return [json.loads(line[len("FIGURE "):]) for line in lines if line.startswith("FIGURE ")]


def google_figures(bench, path):
    """Median and standard deviation of each Google Benchmark case."""
    try:
        data = json.loads(pathlib.Path(path).read_text())
    except (OSError, ValueError):
        return []
    by_name = {}
    for entry in data.get("benchmarks", []):
        if entry.get("run_type") != "aggregate":
            continue
        name = entry["run_name"]
        time_unit = entry.get("time_unit", "ns")
        by_name.setdefault(name, {})[entry["aggregate_name"]] = (entry["real_time"], time_unit)
    figures = []
    for name, aggregates in by_name.items():
        if "median" not in aggregates:
            continue
        median, unit = aggregates["median"]
        deviation = aggregates.get("stddev", (0, unit))[0]
        figures.append({"bench": bench, "name": name, "unit": unit, "median": median, "low": median - deviation,
                        "high": median + deviation, "runs": None, "goal": None, "met": None, "stddev": True})
    return figures


def run_all(build, cpus, log):
    environment = dict(os.environ, PYTHONPATH=str(build / "python"))
    figures, failures = [], []
    for program in sorted((build / "bench").glob("*_bench")):
        if not os.access(program, os.X_OK):
            continue
        with tempfile.NamedTemporaryFile(suffix=".json") as out:
            status, lines = run([str(program), *GOOGLE_BENCHMARK_OPTIONS.get(program.name, DEFAULT_OPTIONS),
                                 f"--benchmark_out={out.name}", "--benchmark_out_format=json", "--benchmark_color=false"]
                                if program.name not in PLAIN_PROGRAMS else [str(program)], cpus, environment, log)
            figures += figures_of(lines) + google_figures(program.name, out.name)
        if status:
            failures.append(program.name)
    if (build / "python" / "burstmill.py").exists():
        for bench in PYTHON_BENCHES:
            status, lines = run(["/usr/bin/python3", str(HERE / f"{bench}.py"), str(build)], cpus, environment, log)
            figures += figures_of(lines)
            if status:
                failures.append(bench)
    return figures, failures


def cell(figure):
    if figure is None:
        return "–", ""
    spread = "±" if figure.get("stddev") else ""
    if spread:
        text = f"{figure['median']:.4g} ±{figure['high'] - figure['median']:.2g}"
    else:
        text = f"{figure['median']:.4g} [{figure['low']:.4g}..{figure['high']:.4g}]"
    met = "" if figure["met"] is None else ("met" if figure["met"] else "**not met**")
    return text, met


def write_report(path, results, cpus_used, loads):
    lines = ["# Benchmark report", "",
             f"Written by `make bench` on {datetime.datetime.now(datetime.timezone.utc):%Y-%m-%d %H:%M} UTC,"
             f" {platform.node()}, {os.cpu_count()} cores"
             + "".join(f"; {label}: cores {','.join(map(str, cpus_used[label]))}"
                       f" (machine load average {loads[label]:.1f} as they began)" for label, _ in CONFINEMENTS) + ".",
             "",
             "Each figure: the median, then the middle half of the runs in brackets (or ± one standard deviation"
             " for the Google Benchmark cases), once with the programs confined to four cores and once to two"
             " (`taskset`, the simulators and peers they start included). A goal is met when the median meets it.",
             ""]
    order, table = [], {}
    for label, _ in CONFINEMENTS:
        for figure in results[label][0]:
            key = (figure["bench"], figure["name"], figure["unit"])
            if key not in table:
                order.append(key)
                table[key] = {}
            table[key][label] = figure
    missed = []
    for label, _ in CONFINEMENTS:
        for key in order:
            figure = table[key].get(label)
            if figure and figure["met"] is False:
                missed.append(f"- {key[0]}: {key[1]} ({label}): {figure['median']:.4g} {key[2]}, goal {figure['goal']}")
    lines += ["## Goals not met", ""] + (missed or ["None."]) + [""]
    failed = [f"- {label}: {', '.join(results[label][1])}" for label, _ in CONFINEMENTS if results[label][1]]
    if failed:
        lines += ["## Programs that failed", ""] + failed + [""]
    bench = None
    for key in order:
        if key[0] != bench:
            bench = key[0]
            lines += [f"## {bench}", "", "| figure | unit | goal | four cores | | two cores | |",
                      "|---|---|---|---|---|---|---|"]
        goal = next((f["goal"] for f in table[key].values() if f["goal"]), "")
        four, four_met = cell(table[key].get("four cores"))
        two, two_met = cell(table[key].get("two cores"))
        lines.append(f"| {key[1]} | {key[2]} | {goal or ''} | {four} | {four_met} | {two} | {two_met} |")
        if key == order[-1] or order[order.index(key) + 1][0] != bench:
            lines.append("")
            for (noted_bench, name), note in NOTES.items():
                if noted_bench == bench:
                    lines += [f"{name}: {note}", ""]
    path.write_text("\n".join(lines))


def main():
    build = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else "build-bench").resolve()
    report = HERE / "REPORT.md"
    results, cpus_used, loads = {}, {}, {}
    with open(build / "bench-output.log", "w") as log:
        for label, count in CONFINEMENTS:
            cpus = least_busy(count)
            cpus_used[label] = cpus
            loads[label] = os.getloadavg()[0]
            print(f"==== confined to {label}: {cpus}", flush=True)
            results[label] = run_all(build, cpus, log)
    write_report(report, results, cpus_used, loads)
    print(f"\nwrote {report} (every program's output: {build / 'bench-output.log'})")
    return 1 if any(results[label][1] for label, _ in CONFINEMENTS) else 0


if __name__ == "__main__":
    sys.exit(main())
