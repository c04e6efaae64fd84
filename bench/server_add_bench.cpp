// ServerAdd followed by ServerRemove against the in-process simulated server on
// loopback: connect, command list, interface discovery, then teardown with the
// client's shutdown. The goal is well under 10 ms per pair; the client's 4 s
// shutdown wait must never be reached on this path.
//
// Run: build-<dir>/bench/server_add_bench  (Release build, -DBURSTMILL_TESTS=OFF)
// Reports median and spread over repetitions, never a single timing.

#include <benchmark/benchmark.h>

#include "api/core/ChildObject.h"
#include "api/server/Burstmill.h"
#include "api/server/BurstmillServer.h"
#include "sim/SimServer.h"

namespace {

void BM_ServerAddRemove(benchmark::State& state)
{
    sim::SimServer sim;
    API::ChildObject<API::Burstmill> root(new API::Burstmill());
    root.Get()->Initialize();
    for (auto _ : state) {
        API::BurstmillServer* server = root.Get()->ServerAdd(sim.host(), sim.port());
        root.Get()->ServerRemove(*server);
    }
    // The simulator keeps the journals of closed connections; clearing them keeps
    // later iterations from paying for earlier ones.
    sim.clearJournal();
}

// Aggregates: mean, median, standard deviation and coefficient of variation.

BENCHMARK(BM_ServerAddRemove)->Unit(benchmark::kMillisecond)->Repetitions(10)->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
