// What a script pays per request when it starts a single HTTP request again
// and again on one client and reads nothing but that client's own status: a
// GET of 10 kB, the clock moved on until it finished, its status read, 20,000
// times. Each start leaves the request before it to the lines' sharing until
// its sender stopped (sim/http/HttpLineShares.h); a cycle must cost the same at
// the end as at the start, whatever the requests before it left.
//
// The simulator runs in this process on its manual clock; the script is the
// library's RPC client.
//
// Prints, per run, the milliseconds the first and the last 1,000 cycles took
// and the simulator's growth in resident memory over the whole; then the
// medians over 5 runs of the last 1,000 cycles' cost over the first 1,000's,
// beside its goal: at most 1.2.
// Arguments are ignored.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchFigure.h"
#include "bench/OtherClientWait.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPServer.h"
#include "rpc/Client.h"
#include "rpc/Exception.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"

namespace {

using Korbalux::RPC::Client;
using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr int kCycles = 20'000;
constexpr int kCompared = 1'000;
constexpr int kRuns = 5;
constexpr double kGoal = 1.2;
constexpr int kTimeoutSeconds = 300;
// Ample for 10 kB on a 1 Gbit/s line 100 us away.
constexpr long long kWaitNs = 5'000'000;
// The traffic interface both hosts are ports of (the default set's second trunk one).
constexpr long long kInterface = 4;

sim::SimConfig Config()
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    config.testControl = true;
    config.traffic.link.latencyNs = 100'000;
    return config;
}

double ResidentMiB()
{
    std::ifstream statm("/proc/self/statm");
    long long size = 0;
    long long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

struct Run {
    double firstMs = 0;
    double lastMs = 0;
    double grownMiB = 0;
};

Run Cycles()
{
    sim::SimServer server(Config());
    Client script(server.host(), server.port(), kTimeoutSeconds);
    const RemoteId servers = BurstmillBench::IPv4Host(script, kInterface, "10.0.0.2", "cycle bench");
    const RemoteId listener = script.send<Wire::HTTP::Server::Create>(servers);
    script.send<Wire::HTTP::Server::Start>(listener);
    const RemoteId clients = BurstmillBench::IPv4Host(script, kInterface, "10.0.0.1", "cycle bench");
    const RemoteId client = script.send<Wire::HTTP::Client::Create>(clients);
    script.send<Wire::HTTP::Client::SetRemoteAddress>(client, std::string("10.0.0.2"));
    script.send<Wire::HTTP::Client::SetRequestSize>(client, 10'000LL);

    const auto advance = Korbalux::RPC::Pack(std::make_tuple(kWaitNs));
    Run run;
    const double before = ResidentMiB();
    long long firstBeganNs = 0;
    long long lastBeganNs = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle) {
        if (cycle == 0) {
            firstBeganNs = BurstmillBench::MonotonicNowNs();
        } else if (cycle == kCompared) {
            run.firstMs = static_cast<double>(BurstmillBench::MonotonicNowNs() - firstBeganNs) / 1e6;
        } else if (cycle == kCycles - kCompared) {
            lastBeganNs = BurstmillBench::MonotonicNowNs();
        }
        script.send<Wire::HTTP::Client::StartRequest>(client);
        script.sendImpl("Sim.Clock.Advance", advance).get();
        const auto status = script.send<Wire::HTTP::Client::GetRequestStatus>(client);
        if (status != static_cast<std::int32_t>(Wire::HTTP::RequestStatus::Finished)) {
            throw std::runtime_error("a request did not finish within its wait: status " + std::to_string(status));
        }
    }
    run.lastMs = static_cast<double>(BurstmillBench::MonotonicNowNs() - lastBeganNs) / 1e6;
    run.grownMiB = ResidentMiB() - before;
    return run;
}

} // namespace

int main()
try {
    std::vector<double> firstMs;
    std::vector<double> lastMs;
    std::vector<double> ratios;
    std::vector<double> grownMiB;
    std::printf("%-6s %18s %18s %8s %14s\n", "run", "ms first 1,000", "ms last 1,000", "ratio", "MiB grown");
    for (int run = 0; run < kRuns; ++run) {
        const Run measured = Cycles();
        firstMs.push_back(measured.firstMs);
        lastMs.push_back(measured.lastMs);
        ratios.push_back(measured.lastMs / measured.firstMs);
        grownMiB.push_back(measured.grownMiB);
        std::printf("%-6d %18.1f %18.1f %8.3f %14.1f\n", run + 1, measured.firstMs, measured.lastMs, ratios.back(),
                    measured.grownMiB);
    }
    const double ratio = BurstmillBench::MedianOf(ratios);
    const bool met = ratio <= kGoal;
    std::printf("the last 1,000 of 20,000 start-wait-status cycles cost %.3fx the first 1,000 (goal: at most %.1fx)\n",
                ratio, kGoal);
    const std::string name = "20,000 cycles of a 10 kB GET started, waited for and its status read";
    BurstmillBench::PrintFigureLine("http_request_cycle_bench", name + ": the first 1,000", "ms", firstMs);
    BurstmillBench::PrintFigureLine("http_request_cycle_bench", name + ": the last 1,000", "ms", lastMs);
    BurstmillBench::PrintFigureLine("http_request_cycle_bench", name + ": the last 1,000 / the first 1,000", "x",
                                    ratios, "<= 1.2", met);
    BurstmillBench::PrintFigureLine("http_request_cycle_bench", name + ": resident memory grown", "MiB", grownMiB);
    return met ? 0 : 1;
} catch (const Korbalux::RPC::Exception& error) {
    std::fprintf(stderr, "http_request_cycle_bench: %s: %s\n", error.what(), error.getMessage().c_str());
    return 2;
} catch (const std::exception& error) {
    std::fprintf(stderr, "http_request_cycle_bench: %s\n", error.what());
    return 2;
}
