"""What API objects cost in memory in the Python process that holds them.

Python's own allocation tracing does not see the library's C++ allocations, so
a run reads two process-wide figures before and after creating the objects:
the resident set (all the process really uses: Python objects, the library's
heap, allocator slack; free heap is handed back to the system before the first
reading, so that the objects cannot hide in it) and the bytes malloc hands out
(the library's objects and Python's larger blocks, without slack or Python's
small-object pools).

Freed memory is reused by later allocations and would hide their cost, so each
run is a fresh interpreter that measures once (fresh_runs).
"""

import ctypes
import gc
import json
import os
import pathlib
import statistics
import subprocess
import sys


class _MallInfo2(ctypes.Structure):
    _fields_ = [(name, ctypes.c_size_t) for name in
                ("arena", "ordblks", "smblks", "hblks", "hblkhd", "usmblks", "fsmblks", "uordblks", "fordblks",
                 "keepcost")]


def _malloc_in_use_bytes():
    """Bytes malloc has handed out and not taken back, over all arenas."""
    libc = ctypes.CDLL(None)
    libc.mallinfo2.restype = _MallInfo2
    info = libc.mallinfo2()
    return info.uordblks + info.hblkhd


def _resident_bytes():
    with open("/proc/self/statm", encoding="ascii") as statm:
        return int(statm.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


class Footprint:
    """Per-object growth of the process between start() and stop(count)."""

    def start(self):
        # Freed heap that is still resident would be reused unseen: hand it back first.
        gc.collect()
        ctypes.CDLL(None).malloc_trim(0)
        self._resident = _resident_bytes()
        self._malloc = _malloc_in_use_bytes()

    def stop(self, count):
        gc.collect()
        return {"resident": (_resident_bytes() - self._resident) / count,
                "malloc": (_malloc_in_use_bytes() - self._malloc) / count}


def fresh_runs(module, function, runs, *arguments):
    """Runs module.function(*arguments) in `runs` fresh interpreters, one after
    the other; each returns a Footprint.stop() dict. Returns the list."""
    bench_folder = str(pathlib.Path(__file__).resolve().parent)
    path = os.pathsep.join(filter(None, [bench_folder, os.environ.get("PYTHONPATH")]))
    code = (f"import json, sys\nimport {module}\n"
            f"print(json.dumps({module}.{function}(*json.loads(sys.argv[1]))))")
    results = []
    for _ in range(runs):
        done = subprocess.run([sys.executable, "-c", code, json.dumps([str(a) for a in arguments])],
                              env={**os.environ, "PYTHONPATH": path}, capture_output=True, text=True, check=False)
        if done.returncode != 0:
            raise SystemExit(f"a memory run of {module}.{function} failed:\n{done.stderr}")
        results.append(json.loads(done.stdout.strip().splitlines()[-1]))
    return results


def describe(name, results, goal_bytes):
    """Prints the median and spread of the runs beside the goal; returns whether
    the median resident growth is within it."""
    resident = [r["resident"] for r in results]
    malloc = [r["malloc"] for r in results]
    median = statistics.median(resident)
    verdict = "within" if median <= goal_bytes else "OVER"
    print(f"{name}: median {median:,.0f} bytes resident per object (spread {min(resident):,.0f} to"
          f" {max(resident):,.0f} over {len(results)} runs), of which malloc {statistics.median(malloc):,.0f}"
          f" ({verdict} the goal of {goal_bytes:,} bytes)")
    return median <= goal_bytes
