// Batched result refresh beside one request per result.
//
// N results (N = 1, 100, 10,000) on one connection are refreshed either with one
// "/Batch" request or, as against a server that lacks the batched command, with
// N single requests. The server runs in a child process, so that the CPU time
// reported is the client's alone (the API thread and the connection's
// input/output thread). Each case repeats; medians and spread are reported, and
// the closing lines give, per N, the speed-up of the batch over the singles
// (goal at 10,000: at least 50x) and the batch's client CPU per result (goal:
// under 2 microseconds).
//
// Each record is a refresh time stamp and a map of eight stream counters, the
// shape of a real counter snapshot.

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "communication/ResultRecords.h"
#include "rpc/Client.h"
#include "rpc/ClientObject.h"
#include "rpc/Server.h"

namespace Korbalux::Communication::Bench {

// The same counters under two names: the server offers a batched form of the
// first only.
struct GetCounters {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Stream::StreamResult;
};
struct GetCountersSingly {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Stream::StreamResult;
};

} // namespace Korbalux::Communication::Bench

namespace {

namespace Bench = Korbalux::Communication::Bench;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

constexpr long long kSizes[] = {1, 100, 10000};

Korbalux::Communication::Stream::StreamResult SampleRecord()
{
    Korbalux::Communication::Stream::StreamResult record;
    record.refreshTimestamp = 1700000000123456789LL;
    for (int n = 0; n < 8; ++n) {
        record.counters[static_cast<Korbalux::Communication::Stream::CounterId>(100 + 10 * n)] = 1000003LL * n;
    }
    return record;
}

// ---- The server, in its own process -------------------------------------------

[[noreturn]] void ServeForever(int portPipe)
{
    const RecursiveAttribute record = Korbalux::Communication::Pack(SampleRecord());
    Korbalux::RPC::Server server;
    auto single = [record](Korbalux::RPC::ClientSession&, RecursiveAttribute, Korbalux::RPC::CommandCompletion done) {
        done(Korbalux::RPC::Detail::MakeReadyFuture(record));
    };
    server.registerCommandImpl("Bench.GetCounters", single);
    server.registerCommandImpl("Bench.GetCountersSingly", single);
    server.registerCommandImpl(
        "Bench.GetCounters/Batch",
        [record](Korbalux::RPC::ClientSession&, RecursiveAttribute arguments, Korbalux::RPC::CommandCompletion done) {
            std::tuple<std::vector<RemoteId>> ids;
            Korbalux::RPC::Unpack(arguments, ids);
            // One shared node per record: the server's cost stays out of the way.
            done(Korbalux::RPC::Detail::MakeReadyFuture(
                RecursiveAttribute(std::vector<RecursiveAttribute>(std::get<0>(ids).size(), record))));
        });
    const std::uint16_t port = server.open(0);
    if (::write(portPipe, &port, sizeof port) != sizeof port) {
        std::_Exit(1);
    }
    ::close(portPipe);
    server.run();
    std::_Exit(0);
}

pid_t gServer = -1;
std::uint16_t gPort = 0;

// ---- The client side ----------------------------------------------------------

class Root : public API::AbstractObject, public proxy::Proxiable<Root> {
public:
    Root() : AbstractObject(nullptr, "Root") {}
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
};

template <typename Cmd>
class CounterResult : public API::AbstractRefreshableResult,
                      private API::RefreshableResultImpl<CounterResult<Cmd>, Cmd>,
                      public Korbalux::RPC::ClientObject<CounterResult<Cmd>>,
                      public proxy::Proxiable<CounterResult<Cmd>> {
public:
    CounterResult(API::AbstractObject& parent, Korbalux::RPC::Client& client, long long id)
        : AbstractRefreshableResult(parent, "CounterResult", client),
          Korbalux::RPC::ClientObject<CounterResult>(client, RemoteId(id))
    {
    }
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
    void RefreshImpl() override { AcceptResult(this->getClient().template send<Cmd>(this->getRemoteId())); }

    Korbalux::Communication::Stream::StreamResult data;

private:
    friend class API::RefreshableResultImpl<CounterResult, Cmd>;
    void AppendToBatch(typename API::RefreshableResultImpl<CounterResult, Cmd>::BatchType& batch)
    {
        batch.append(this->getRemoteId());
    }
    void AcceptResult(const Korbalux::Communication::Stream::StreamResult& record) { data = record; }
};

template <typename Cmd>
void RefreshAll(benchmark::State& state)
{
    const long long count = state.range(0);
    Korbalux::RPC::Client client("127.0.0.1", gPort, 10);
    Root root;
    std::vector<API::ChildObject<CounterResult<Cmd>>> owned;
    std::vector<API::AbstractRefreshableResult*> results;
    for (long long id = 1; id <= count; ++id) {
        owned.push_back(API::MakeChildObject<CounterResult<Cmd>>(root, client, id));
        results.push_back(owned.back().Get());
    }

    for (auto _ : state) {
        const auto pending = API::Detail::RefreshResults(client, results);
        for (auto entry = pending.rbegin(); entry != pending.rend(); ++entry) {
            (*entry)->AcceptResults();
        }
    }
    if (owned.back().Get()->data.counters.size() != 8) {
        state.SkipWithError("the results were not refreshed");
    }
    state.SetItemsProcessed(state.iterations() * count);
}

void BM_Batch(benchmark::State& state) { RefreshAll<Bench::GetCounters>(state); }
void BM_Singles(benchmark::State& state) { RefreshAll<Bench::GetCountersSingly>(state); }

#define REFRESH_BENCH(fn)               \
    BENCHMARK(fn)                       \
        ->Arg(kSizes[0])                \
        ->Arg(kSizes[1])                \
        ->Arg(kSizes[2])                \
        ->Unit(benchmark::kMicrosecond) \
        ->UseRealTime()                 \
        ->MeasureProcessCPUTime()       \
        ->Repetitions(5)                \
        ->ReportAggregatesOnly(true)
REFRESH_BENCH(BM_Batch);
REFRESH_BENCH(BM_Singles);

// Keeps the medians to print the comparison once every run is done.
class ComparisonReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                Median& median = medians_[run.run_name.function_name][std::stoll(run.run_name.args)];
                median.realUs = run.GetAdjustedRealTime();
                median.cpuUs = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf(
            "\nbatched refresh against one request per result (medians; CPU is this process's, the server runs "
            "apart):\n");
        std::printf("  %8s %14s %14s %10s %22s\n", "N", "batch us", "singles us", "speed-up", "batch CPU/result us");
        for (long long count : kSizes) {
            const auto batch = find("BM_Batch", count);
            const auto singles = find("BM_Singles", count);
            if (!batch || !singles || batch->realUs <= 0) {
                continue;
            }
            std::printf("  %8lld %14.1f %14.1f %9.1fx %22.3f\n", count, batch->realUs, singles->realUs,
                        singles->realUs / batch->realUs, batch->cpuUs / static_cast<double>(count));
        }
        std::printf("goals at N = 10000: speed-up >= 50x, batch CPU per result < 2 us\n");
    }

private:
    struct Median {
        double realUs = 0;
        double cpuUs = 0;
    };
    const Median* find(const std::string& function, long long count) const
    {
        const auto byFunction = medians_.find(function);
        if (byFunction == medians_.end()) {
            return nullptr;
        }
        const auto byCount = byFunction->second.find(count);
        return byCount == byFunction->second.end() ? nullptr : &byCount->second;
    }

    std::map<std::string, std::map<long long, Median>> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    // The server is forked before this process starts any thread.
    int portPipe[2];
    if (::pipe(portPipe) != 0) {
        std::perror("pipe");
        return 1;
    }
    gServer = ::fork();
    if (gServer < 0) {
        std::perror("fork");
        return 1;
    }
    if (gServer == 0) {
        // Ends with the benchmark, however the benchmark ends.
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        ::close(portPipe[0]);
        ServeForever(portPipe[1]);
    }
    ::close(portPipe[1]);
    if (::read(portPipe[0], &gPort, sizeof gPort) != sizeof gPort) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    ::close(portPipe[0]);

    benchmark::Initialize(&argc, argv);
    int status = 0;
    if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
        ComparisonReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        status = 1;
    }
    benchmark::Shutdown();
    ::kill(gServer, SIGTERM);
    ::waitpid(gServer, nullptr, 0);
    return status;
}
