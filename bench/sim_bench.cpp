// Requests per second the simulated traffic server sustains for the smallest
// useful request, "Server.GetCurrentTimestamp", sent through the project's own
// client from 1 and from 8 connections, each keeping a window of calls in
// flight. Each benchmark repeats; the median and the spread are reported, and
// the closing lines give the median rate per case (goal: at least 100,000
// requests per second from 8 connections).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <deque>
#include <future>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "rpc/Client.h"
#include "sim/SimServer.h"

namespace {

using Korbalux::RPC::Client;
using Korbalux::RPC::RecursiveAttribute;

constexpr int kRequestsPerConnection = 20000;
// Calls in flight per connection: enough to keep the server busy while each
// reply travels back, far below anything that would queue without bound.
constexpr std::size_t kWindow = 128;

// Sends `count` requests keeping `kWindow` in flight; checks every reply decodes.
void Drive(const Client& client, int count) {
    const RecursiveAttribute noArguments(std::vector<RecursiveAttribute>{});
    std::deque<std::future<std::string>> inFlight;
    long long last = 0;
    for (int sent = 0; sent < count || !inFlight.empty();) {
        if (sent < count && inFlight.size() < kWindow) {
            inFlight.push_back(client.sendImpl("Server.GetCurrentTimestamp", noArguments));
            ++sent;
            continue;
        }
        last = Korbalux::RPC::DecodeReply<long long>("Server.GetCurrentTimestamp", inFlight.front().get(),
                                                     &Client::DefaultExceptionMapper);
        inFlight.pop_front();
    }
    benchmark::DoNotOptimize(last);
}

void BM_PipelinedTimestamps(benchmark::State& state) {
    const int connections = static_cast<int>(state.range(0));
    sim::SimServer server;
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < connections; ++i) {
        clients.push_back(std::make_unique<Client>(server.host(), server.port(), 5));
    }
    for (auto _ : state) {
        std::vector<std::thread> drivers;
        for (const auto& client : clients) {
            drivers.emplace_back([&client] { Drive(*client, kRequestsPerConnection); });
        }
        for (std::thread& driver : drivers) {
            driver.join();
        }
    }
    state.SetItemsProcessed(state.iterations() * connections * kRequestsPerConnection);
}

BENCHMARK(BM_PipelinedTimestamps)
    ->ArgName("connections")
    ->Arg(1)
    ->Arg(8)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the median rates to print them once every run is done.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            const auto rate = run.counters.find("items_per_second");
            if (rate == run.counters.end()) {
                continue;
            }
            if (run.aggregate_name == "median") {
                medians_[run.run_name.args] = rate->second.value;
            } else if (run.aggregate_name == "stddev") {
                spreads_[run.run_name.args] = rate->second.value;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nServer.GetCurrentTimestamp through burstmill-sim, pipelined (goal: >= 100000/s from 8):\n");
        for (const auto& [args, median] : medians_) {
            std::printf("  %-16s median %10.0f requests/s, stddev %8.0f\n", args.c_str(), median, spreads_[args]);
        }
    }

private:
    std::map<std::string, double> medians_;
    std::map<std::string, double> spreads_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
