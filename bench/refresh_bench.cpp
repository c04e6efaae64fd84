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
//
// Beside them, 1,000 latency distributions of 1,000 buckets each (a time stamp,
// eight counters and the buckets) refreshed with one "/Batch" request: the
// closing lines compare the client CPU per bucket with the CPU per stream
// counter of 1,000 stream results (goal: at most 2x).

#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/ChildObject.h"
#include "bench/BenchFigure.h"
#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "communication/ResultRecords.h"
#include "rpc/Client.h"
#include "rpc/ClientObject.h"
#include "rpc/Compression.h"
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
// The server registers this command in its "/Batch" form alone, so a latency result can be
// refreshed through a batch here but not by a request of its own.
struct GetLatency {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = Latency::Tracker::Result;
};

} // namespace Korbalux::Communication::Bench

namespace {

namespace Bench = Korbalux::Communication::Bench;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

// REFRESH_BENCH picks the sizes by index, so a size added here runs only once the macro names it
// too. The entry 1000 also feeds the latency comparison, and 10000 the goals, both looked up by
// value in Finalize.
constexpr long long kSizes[] = {1, 100, 1000, 10000};
// Has to be one of kSizes: the comparison per bucket and per counter looks for BM_Batch at this
// count and is silently left out when there is no such run.
constexpr long long kDistributions = 1000;
constexpr int kBuckets = 1000;
// Both sample records carry this many counters, and RefreshAll takes a result that holds exactly
// this many as proof that a refresh reached it.
constexpr int kStreamCounters = 8;

Korbalux::Communication::Stream::StreamResult SampleRecord()
{
    Korbalux::Communication::Stream::StreamResult record;
    record.refreshTimestamp = 1700000000123456789LL;
    for (int n = 0; n < kStreamCounters; ++n) {
        // The keys run 100, 110, ... 170, all distinct, so that the map ends up with exactly
        // kStreamCounters entries; the values run from 0 to 7000021.
        record.counters[static_cast<Korbalux::Communication::Stream::CounterId>(100 + 10 * n)] = 1000003LL * n;
    }
    return record;
}

// Bucket counts of a few digits, as a distribution that saw traffic has.
Korbalux::Communication::Latency::Tracker::Result SampleDistribution()
{
    Korbalux::Communication::Latency::Tracker::Result record;
    record.refreshTimestamp = 1700000000123456789LL;
    for (int n = 0; n < kStreamCounters; ++n) {
        record.counters[static_cast<Korbalux::Communication::Latency::Tracker::Counters::key_type>(100 + 10 * n)] =
            1000003LL * n;
    }
    for (int n = 0; n < kBuckets; ++n) {
        // Spreads the counts over 0 to 99999 without a random source, so every run packs the same
        // bytes: n = 1 gives 7919, n = 12 gives 95028, and n = 13 wraps from 102947 to 2947.
        record.buckets.push_back((n * 7919LL) % 100000);
    }
    return record;
}

// A "/Batch" command answering every id with one shared record.
template <typename Record>
void RegisterBatch(Korbalux::RPC::Server& server, const std::string& name, const Record& sample)
{
    using Korbalux::RPC::Pack;
    // Packed once, at registration, and captured by value: the handler outlives `sample`, and a
    // request costs the server no packing of the record.
    const RecursiveAttribute record = Pack(sample);
    server.registerCommandImpl(name, [record](Korbalux::RPC::ClientSession&, RecursiveAttribute arguments,
                                              Korbalux::RPC::CommandCompletion done) {
        // The arguments are a tuple of one element, the list of ids that the clients'
        // AppendToBatch calls built up.
        std::tuple<std::vector<RemoteId>> ids;
        Korbalux::RPC::Unpack(arguments, ids);
        // One shared node per record, compressed at the fastest level as the
        // simulator's replies are: the server's cost stays out of the way.
        const Korbalux::RPC::CompressionLevelScope fastest(Korbalux::RPC::kFastestCompressionLevel);
        // The reply holds one record per id, so its length follows the request; the values of the
        // ids are never looked at. `fastest` stays in scope until this call has returned.
        done(Korbalux::RPC::Detail::MakeReadyFuture(
            RecursiveAttribute(std::vector<RecursiveAttribute>(std::get<0>(ids).size(), record))));
    });
}

// ---- The server, in its own process -------------------------------------------

[[noreturn]] void ServeForever(int portPipe)
{
    const RecursiveAttribute record = Korbalux::Communication::Pack(SampleRecord());
    Korbalux::RPC::Server server;
    // Answers with the same packed record whatever the id, so the ids that RefreshAll makes up
    // need not exist on the server.
    auto single = [record](Korbalux::RPC::ClientSession&, RecursiveAttribute, Korbalux::RPC::CommandCompletion done) {
        done(Korbalux::RPC::Detail::MakeReadyFuture(record));
    };
    server.registerCommandImpl("Bench.GetCounters", single);
    server.registerCommandImpl("Bench.GetCountersSingly", single);
    RegisterBatch(server, "Bench.GetCounters/Batch", SampleRecord());
    RegisterBatch(server, "Bench.GetLatency/Batch", SampleDistribution());
    // Port 0 lets the system choose a free one. It is sent up the pipe only after the commands are
    // registered and the port is open, so the parent, which blocks on the pipe, cannot connect too
    // early.
    const std::uint16_t port = server.open(0);
    if (::write(portPipe, &port, sizeof port) != sizeof port) {
        std::_Exit(1);
    }
    ::close(portPipe);
    server.run();
    // _Exit skips the exit handlers and static destructors that the child inherited from the
    // parent through the fork.
    std::_Exit(0);
}

pid_t gServer = -1;
// Set once in main, before a benchmark runs; each RefreshAll call connects to it.
std::uint16_t gPort = 0;

// ---- The client side ----------------------------------------------------------

class Root : public API::AbstractObject, public proxy::Proxiable<Root> {
public:
    // Has no parent of its own; it is there to be the parent that each CounterResult requires.
    Root() : AbstractObject(nullptr, "Root") {}
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
};

// A result as the API has them, reduced to one record. It can be refreshed in two ways, by its own
// request in RefreshImpl or through a batch by way of AppendToBatch, and either way the record is
// stored by AcceptResult.
template <typename Cmd, typename Record = Korbalux::Communication::Stream::StreamResult>
class CounterResult : public API::AbstractRefreshableResult,
                      private API::RefreshableResultImpl<CounterResult<Cmd, Record>, Cmd>,
                      public Korbalux::RPC::ClientObject<CounterResult<Cmd, Record>>,
                      public proxy::Proxiable<CounterResult<Cmd, Record>> {
public:
    CounterResult(API::AbstractObject& parent, Korbalux::RPC::Client& client, long long id)
        : AbstractRefreshableResult(parent, "CounterResult", client),
          Korbalux::RPC::ClientObject<CounterResult>(client, RemoteId(id))
    {
    }
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
    // `this->` and `template` are required: getClient and getRemoteId come from a base that
    // depends on the template parameters, where plain lookup would not find them.
    void RefreshImpl() override { AcceptResult(this->getClient().template send<Cmd>(this->getRemoteId())); }

    // Public so that RefreshAll can look into it after the timed loop.
    Record data;

private:
    // The base is given this class as a template parameter and needs the friendship to reach the
    // two private hooks below.
    friend class API::RefreshableResultImpl<CounterResult, Cmd>;
    void AppendToBatch(typename API::RefreshableResultImpl<CounterResult, Cmd>::BatchType& batch)
    {
        batch.append(this->getRemoteId());
    }
    void AcceptResult(const Record& record) { data = record; }
};

// One benchmark run over N results. The connection and the objects are made before the timed loop,
// so that only the refresh itself is measured.
template <typename Cmd, typename Record = Korbalux::Communication::Stream::StreamResult>
void RefreshAll(benchmark::State& state)
{
    using Result = CounterResult<Cmd, Record>;
    const long long count = state.range(0);
    Korbalux::RPC::Client client("127.0.0.1", gPort, 10);
    Root root;
    // The order of declaration matters: locals are destroyed in reverse, so the children go before
    // `root`, and `root` before `client`. `results` only borrows from `owned`, whose growth must
    // not invalidate what Get() returned earlier.
    std::vector<API::ChildObject<Result>> owned;
    std::vector<API::AbstractRefreshableResult*> results;
    for (long long id = 1; id <= count; ++id) {
        owned.push_back(API::MakeChildObject<Result>(root, client, id));
        results.push_back(owned.back().Get());
    }

    // Both halves are timed, the sending of the requests and the acceptance of the replies, since
    // a refresh is complete only with both.
    for (auto _ : state) {
        const auto pending = API::Detail::RefreshResults(client, results);
        for (auto entry = pending.rbegin(); entry != pending.rend(); ++entry) {
            (*entry)->AcceptResults();
        }
    }
    // Looks at the last result only. back() needs at least one, which holds because every
    // registered count is 1 or more. A run marked with an error here is kept out of the medians by
    // ReportRuns.
    if (owned.back().Get()->data.counters.size() != kStreamCounters) {
        state.SkipWithError("the results were not refreshed");
    }
    // Makes the items per second of the console results per second, not refresh calls per second.
    state.SetItemsProcessed(state.iterations() * count);
}

// The names of these functions are the keys under which the reporter files the runs, so renaming
// one means changing the find calls in Finalize as well.
void BM_Batch(benchmark::State& state) { RefreshAll<Bench::GetCounters>(state); }
void BM_Singles(benchmark::State& state) { RefreshAll<Bench::GetCountersSingly>(state); }

// The reporter relies on these settings. The unit makes the adjusted times microseconds, as
// Repetition holds them; the process CPU time takes in the connection's input/output thread, which
// the default, the calling thread alone, would miss; the repetitions are the values that the
// medians are taken over.
#define REFRESH_BENCH(fn)               \
    BENCHMARK(fn)                       \
        ->Arg(kSizes[0])                \
        ->Arg(kSizes[1])                \
        ->Arg(kSizes[2])                \
        ->Arg(kSizes[3])                \
        ->Unit(benchmark::kMicrosecond) \
        ->UseRealTime()                 \
        ->MeasureProcessCPUTime()       \
        ->Repetitions(5)
REFRESH_BENCH(BM_Batch);
REFRESH_BENCH(BM_Singles);

void BM_LatencyBatch(benchmark::State& state)
{
    RefreshAll<Bench::GetLatency, Korbalux::Communication::Latency::Tracker::Result>(state);
}
BENCHMARK(BM_LatencyBatch)
    ->Arg(kDistributions)
    ->Unit(benchmark::kMicrosecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Repetitions(5);

// Keeps every repetition to print the comparison once every run is done; the
// console shows the aggregates only.
class ComparisonReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        // Only these go on to the console; single repetitions are filed in runs_ instead, and
        // those that ended in an error are dropped.
        std::vector<Run> aggregates;
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate) {
                aggregates.push_back(run);
            } else if (!run.error_occurred) {
                // The argument arrives as text, "10000" becoming the key 10000. A benchmark
                // registered without an Arg would have an empty text here, and std::stoll would
                // throw.
                Repetition& repetition =
                    runs_[run.run_name.function_name][std::stoll(run.run_name.args)].emplace_back();
                // Adjusted times are per iteration, and one iteration refreshes all N results,
                // hence the divisions by N in Finalize.
                repetition.realUs = run.GetAdjustedRealTime();
                repetition.cpuUs = run.GetAdjustedCPUTime();
            }
        }
        ConsoleReporter::ReportRuns(aggregates);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf(
            "\nbatched refresh against one request per result (medians; CPU is this process's, the server runs "
            "apart):\n");
        std::printf("  %8s %14s %14s %10s %22s\n", "N", "batch us", "singles us", "speed-up", "batch CPU/result us");
        for (long long count : kSizes) {
            const auto* batch = find("BM_Batch", count);
            const auto* singles = find("BM_Singles", count);
            // A command-line filter may have left out either side, and a speed-up needs both.
            if (!batch || !singles) {
                continue;
            }
            const double batchUs = Median(batch, &Repetition::realUs);
            const double singlesUs = Median(singles, &Repetition::realUs);
            // With medians of 1000 us for the batch and 60000 us for the singles the speed-up
            // reads 60.0x; a batch CPU of 15000 us at N = 10000 reads 1.500 us per result.
            std::printf("  %8lld %14.1f %14.1f %9.1fx %22.3f\n", count, batchUs, singlesUs, singlesUs / batchUs,
                        Median(batch, &Repetition::cpuUs) / static_cast<double>(count));
        }
        std::printf("goals at N = 10000: speed-up >= 50x, batch CPU per result < 2 us\n");
        if (const auto* batch = find("BM_Batch", 10000); batch && find("BM_Singles", 10000)) {
            const auto* singles = find("BM_Singles", 10000);
            std::vector<double> speedUps;
            std::vector<double> cpuPerResult;
            // Pairs the repetitions by position, up to the shorter list, as errors may have cost
            // one side some. The figure is thus a median of ratios and can differ slightly from
            // the table's ratio of medians.
            for (std::size_t i = 0; i < std::min(batch->size(), singles->size()); ++i) {
                speedUps.push_back((*singles)[i].realUs / (*batch)[i].realUs);
            }
            for (const Repetition& repetition : *batch) {
                cpuPerResult.push_back(repetition.cpuUs / 10000.0);
            }
            Figure("batched refresh of 10,000 results: speed-up over singles", "x", speedUps, ">= 50",
                   [](double v) { return v >= 50; });
            Figure("batched refresh of 10,000 results: client CPU per result", "us", cpuPerResult, "< 2",
                   [](double v) { return v < 2; });
        }

        const auto* latency = find("BM_LatencyBatch", kDistributions);
        const auto* streams = find("BM_Batch", kDistributions);
        if (latency && streams) {
            std::vector<double> perBucket;
            std::vector<double> perCounter;
            std::vector<double> ratio;
            for (std::size_t i = 0; i < std::min(latency->size(), streams->size()); ++i) {
                // Microseconds to nanoseconds, then over all buckets of the batch: 5000 us is
                // 5000000 ns over 1000000 buckets, 5 ns each. The time stamp and the eight
                // counters of each distribution are charged to its buckets.
                perBucket.push_back((*latency)[i].cpuUs * 1000 / (kDistributions * kBuckets));
                // The divisor is 8000 counters here: 400 us comes to 50 ns each, which beside 5 ns
                // per bucket gives a ratio of 0.1.
                perCounter.push_back((*streams)[i].cpuUs * 1000 / (kDistributions * kStreamCounters));
                ratio.push_back(perBucket.back() / perCounter.back());
            }
            std::printf(
                "\n%lld latency distributions of %d buckets in one batch: client CPU %.1f ns per bucket,"
                " %lld stream results: %.1f ns per counter\n",
                kDistributions, kBuckets, MedianOf(perBucket), kDistributions, MedianOf(perCounter));
            Figure("batched refresh: client CPU per latency bucket", "ns", perBucket);
            Figure("batched refresh: client CPU per stream counter", "ns", perCounter);
            Figure("batched refresh: latency bucket / stream counter", "x", ratio, "<= 2",
                   [](double v) { return v <= 2; });
        }
    }

private:
    struct Repetition {
        double realUs = 0;
        double cpuUs = 0;
    };
    using Repetitions = std::vector<Repetition>;

    // Takes a copy, so that sorting leaves the caller's values in the order they were run. Needs
    // at least one value; an even count gives the mean of the middle two, so 1, 2, 3, 10 gives
    // 2.5.
    static double MedianOf(std::vector<double> values)
    {
        std::sort(values.begin(), values.end());
        const std::size_t n = values.size();
        return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    }
    static double Median(const Repetitions* repetitions, double Repetition::*field)
    {
        std::vector<double> values;
        for (const Repetition& repetition : *repetitions) {
            values.push_back(repetition.*field);
        }
        return MedianOf(values);
    }
    template <typename Meets = bool (*)(double)>
    static void Figure(const std::string& name, const std::string& unit, const std::vector<double>& values,
                       const std::string& goal = {}, Meets meets = nullptr)
    {
        // Without a goal the test stops at the empty text, so the null default of `meets` is never
        // called, and `met` is passed on as false.
        const bool met = !goal.empty() && meets(MedianOf(values));
        BurstmillBench::PrintFigureLine("refresh_bench", name, unit, values, goal, met);
    }

    const Repetitions* find(const std::string& function, long long count) const
    {
        const auto byFunction = runs_.find(function);
        if (byFunction == runs_.end()) {
            return nullptr;
        }
        // An absent count and an empty list both come back as null, which is what lets the callers
        // take a median without checking the size.
        const auto byCount = byFunction->second.find(count);
        return byCount == byFunction->second.end() || byCount->second.empty() ? nullptr : &byCount->second;
    }

    // By function name, then by N; each list is in the order the repetitions were reported.
    std::map<std::string, std::map<long long, Repetitions>> runs_;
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
    // The parent has closed its own writing end by now, so a child that dies before sending its
    // port makes this read return 0 instead of blocking for good.
    if (::read(portPipe[0], &gPort, sizeof gPort) != sizeof gPort) {
        std::fprintf(stderr, "the server did not start\n");
        return 1;
    }
    ::close(portPipe[0]);

    benchmark::Initialize(&argc, argv);
    int status = 0;
    // Initialize has removed the flags it knows from argv; anything left over is an error, and
    // then nothing is run.
    if (!benchmark::ReportUnrecognizedArguments(argc, argv)) {
        ComparisonReporter reporter;
        benchmark::RunSpecifiedBenchmarks(&reporter);
    } else {
        status = 1;
    }
    // Both branches come through here, so the server is stopped and reaped even when the arguments
    // were refused.
    benchmark::Shutdown();
    ::kill(gServer, SIGTERM);
    ::waitpid(gServer, nullptr, 0);
    // Tells only whether the arguments were accepted: a missed goal shows in the printed figures
    // and not in the exit status.
    return status;
}
