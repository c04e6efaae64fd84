#pragma once

// One figure of a benchmark: its line for the reader is the program's own; this
// prints the same figure once more as a line that scripts/run-bench collects
// into bench/REPORT.md (bench/benchfigure.py is the Python side).

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace BurstmillBench {

// `goal` is empty, or "<= 1.2" / ">= 1.5"; `met` is read only with a goal.
inline void PrintFigureLine(const std::string& bench, const std::string& name, const std::string& unit,
                            std::vector<double> values, const std::string& goal = {}, bool met = false)
{
    if (values.empty()) {
        return;
    }
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    const double low = values[(n - 1) / 4];
    const double high = values[(3 * (n - 1) + 3) / 4];
    std::printf(
        "FIGURE {\"bench\": \"%s\", \"name\": \"%s\", \"unit\": \"%s\", \"median\": %.6g, \"low\": %.6g, "
        "\"high\": %.6g, \"runs\": %zu, \"goal\": %s, \"met\": %s}\n",
        bench.c_str(), name.c_str(), unit.c_str(), median, low, high, n,
        goal.empty() ? "null" : ("\"" + goal + "\"").c_str(), goal.empty() ? "null" : (met ? "true" : "false"));
    std::fflush(stdout);
}

} // namespace BurstmillBench
