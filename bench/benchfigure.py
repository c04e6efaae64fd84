"""One figure of a benchmark: printed for the reader, and once more as a line
that scripts/run-bench collects into bench/REPORT.md (bench/BenchFigure.h is
the C++ side of the same line)."""

import json
import statistics


def quartiles(values):
    """The middle half of the values (both ends the median for one value)."""
    if len(values) < 2:
        return values[0], values[0]
    low, _, high = statistics.quantiles(values, n=4, method="inclusive")
    return low, high


def figure(bench, name, values, unit, goal=None):
    """Prints the median and quartiles of `values` and, with a goal such as
    ("<=", 1.2) or (">=", 1e6), whether the median meets it; returns the median."""
    median = statistics.median(values)
    low, high = quartiles(values)
    met = None
    if goal:
        op, bound = goal
        met = median <= bound if op == "<=" else median >= bound
    verdict = "" if goal is None else f"   goal {goal[0]} {goal[1]:g}   {'met' if met else 'NOT MET'}"
    print(f"  {name:<58} {median:12.4g} {unit} [{low:.4g}..{high:.4g}] ({len(values)} runs){verdict}")
    print("FIGURE " + json.dumps({"bench": bench, "name": name, "unit": unit, "median": median, "low": low,
                                  "high": high, "runs": len(values),
                                  "goal": None if goal is None else f"{goal[0]} {goal[1]:g}", "met": met}),
          flush=True)
    return median
