// Cost of the value-tree layer over raw protobuf, on the same bytes.
//
// For each tree (a small request, a batch reply of 10,000 records, a 1 MB string)
// the encode and decode of the tree run beside the raw serialise and parse of the
// equivalent PbMessage. Each benchmark repeats; the median and the spread are
// reported, and the closing lines give the median ratio tree / raw per case
// (goal: at most 1.5).

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "PbMessage.pb.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/Serialization.h"

namespace {

using Korbalux::RPC::Deserialize;
using Korbalux::RPC::Pack;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::Serialize;

RecursiveAttribute smallRequest()
{
    return Pack(std::vector<RecursiveAttribute>{Pack(std::string("Port.GetCounters")),
                                                Pack(std::vector<RecursiveAttribute>{Pack(42LL)})});
}

// Code 100 and one record per object: a time stamp and a counter map of 16 ids
// and 16 values, the shape of a batched counter refresh.
RecursiveAttribute batchReply()
{
    std::vector<RecursiveAttribute> records;
    records.reserve(10000);
    std::vector<int> ids(16);
    std::vector<long long> values(16);
    for (int r = 0; r < 10000; ++r) {
        for (int i = 0; i < 16; ++i) {
            ids[i] = i;
            values[i] = 1000003LL * r + i;
        }
        records.push_back(Pack(std::vector<RecursiveAttribute>{
            Pack(1700000000000000000LL + r), Pack(std::vector<RecursiveAttribute>{Pack(ids), Pack(values)})}));
    }
    return Pack(std::vector<RecursiveAttribute>{Pack(100), Pack(std::move(records))});
}

RecursiveAttribute bigString() { return Pack(std::string(1 << 20, 'x')); }

RecursiveAttribute (*const kTrees[])() = {smallRequest, batchReply, bigString};
const char* const kTreeNames[] = {"small_request", "batch_reply_10000", "string_1MB"};

void BM_TreeEncode(benchmark::State& state)
{
    const RecursiveAttribute tree = kTrees[state.range(0)]();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Serialize(tree));
    }
    state.SetLabel(kTreeNames[state.range(0)]);
}

void BM_RawEncode(benchmark::State& state)
{
    PbMessage message;
    message.ParseFromString(Serialize(kTrees[state.range(0)]()));
    for (auto _ : state) {
        benchmark::DoNotOptimize(message.SerializeAsString());
    }
    state.SetLabel(kTreeNames[state.range(0)]);
}

void BM_TreeDecode(benchmark::State& state)
{
    const std::string bytes = Serialize(kTrees[state.range(0)]());
    for (auto _ : state) {
        benchmark::DoNotOptimize(Deserialize(bytes));
    }
    state.SetLabel(kTreeNames[state.range(0)]);
}

void BM_RawDecode(benchmark::State& state)
{
    const std::string bytes = Serialize(kTrees[state.range(0)]());
    for (auto _ : state) {
        PbMessage message;
        benchmark::DoNotOptimize(message.ParseFromString(bytes));
    }
    state.SetLabel(kTreeNames[state.range(0)]);
}

#define ENCODING_BENCH(fn) BENCHMARK(fn)->DenseRange(0, 2)->Repetitions(9)->ReportAggregatesOnly(true)
ENCODING_BENCH(BM_TreeEncode);
ENCODING_BENCH(BM_RawEncode);
ENCODING_BENCH(BM_TreeDecode);
ENCODING_BENCH(BM_RawDecode);

// Keeps the medians to print the tree / raw ratios once every run is done.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.aggregate_name == "median") {
                medians_[run.run_name.function_name][run.run_name.args] = run.GetAdjustedRealTime();
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\nvalue-tree cost over raw protobuf, median time ratio (goal <= 1.5):\n");
        for (const char* direction : {"Encode", "Decode"}) {
            const auto& tree = medians_["BM_Tree" + std::string(direction)];
            const auto& raw = medians_["BM_Raw" + std::string(direction)];
            for (int i = 0; i < 3; ++i) {
                const std::string arg = std::to_string(i);
                if (tree.count(arg) != 0 && raw.count(arg) != 0 && raw.at(arg) > 0) {
                    std::printf("  %-6s %-18s %.2f\n", direction, kTreeNames[i], tree.at(arg) / raw.at(arg));
                }
            }
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> medians_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
