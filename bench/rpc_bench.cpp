// Cost of the RPC client on loopback against the project's own server with a
// command that does nothing:
//   - one synchronous call, beside a raw TCP ping-pong of the same framed bytes
//     written with plain sockets (goal: client median at most 2x the raw median);
//   - 10,000 asynchronous calls in flight on one connection (calls per second);
//   - connect, command discovery and close (goal: under 5 ms).
// Every benchmark repeats; medians and spread are reported, and the ratio of the
// two round-trip medians is printed at the end.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "rpc/Client.h"
#include "rpc/MessageFraming.h"
#include "rpc/Server.h"

namespace Korbalux::Communication::Bench {

struct Noop {
    using argument_type = std::tuple<>;
    using result_type = void;
};

} // namespace Korbalux::Communication::Bench

namespace {

using namespace Korbalux::RPC;
using boost::asio::ip::tcp;
using Noop = Korbalux::Communication::Bench::Noop;

constexpr int kRepetitions = 10;
constexpr int kPipelinedCalls = 10000;

// One server for the whole run, on its own thread.
class BenchServer {
public:
    BenchServer()
    {
        server_.registerCommand<Noop>([](ClientSession&) {});
        port_ = server_.open(0);
        thread_ = std::thread([this] { server_.run(); });
    }
    ~BenchServer()
    {
        server_.stop();
        thread_.join();
    }
    std::uint16_t port() const { return port_; }

private:
    Server server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
};

BenchServer* gServer = nullptr;

void BM_ClientSyncCall(benchmark::State& state)
{
    Client client("127.0.0.1", gServer->port(), 5);
    for (auto _ : state) {
        client.send<Noop>();
    }
}
BENCHMARK(BM_ClientSyncCall)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->UseRealTime();

// The same request frame, written and read with blocking sockets and no client
// machinery: the floor the client is measured against.
void BM_RawPingPong(benchmark::State& state)
{
    boost::asio::io_context io;
    tcp::socket socket(io);
    socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), gServer->port()));
    socket.set_option(tcp::no_delay(true));
    const std::string request =
        MessageProtocol::Message(
            Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{
                Pack(std::string("Bench.Noop")), RecursiveAttribute(std::vector<RecursiveAttribute>{})})))
            .data;
    MessageProtocol::Message reply;
    for (auto _ : state) {
        boost::asio::write(socket, boost::asio::buffer(request));
        reply.data.assign(MessageProtocol::kHeaderBytes, '\0');
        boost::asio::read(socket, boost::asio::buffer(reply.data));
        if (!reply.decode_header()) {
            state.SkipWithError("bad reply header");
            break;
        }
        boost::asio::read(socket, boost::asio::buffer(reply.data.data() + MessageProtocol::kHeaderBytes,
                                                      reply.data.size() - MessageProtocol::kHeaderBytes));
    }
}
BENCHMARK(BM_RawPingPong)->Repetitions(kRepetitions)->ReportAggregatesOnly(true)->UseRealTime();

void BM_ClientPipelined(benchmark::State& state)
{
    Client client("127.0.0.1", gServer->port(), 5);
    std::vector<Future<void>> inFlight(kPipelinedCalls);
    for (auto _ : state) {
        for (Future<void>& call : inFlight) {
            call = client.do_send_async<Noop>(std::tuple<>());
        }
        for (Future<void>& call : inFlight) {
            call.get();
        }
    }
    state.SetItemsProcessed(state.iterations() * kPipelinedCalls);
}
BENCHMARK(BM_ClientPipelined)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

void BM_ConnectDiscoverClose(benchmark::State& state)
{
    for (auto _ : state) {
        Client client("127.0.0.1", gServer->port(), 5);
        benchmark::DoNotOptimize(client.hasCommandImpl("Bench.Noop"));
    }
}
BENCHMARK(BM_ConnectDiscoverClose)
    ->Repetitions(kRepetitions)
    ->ReportAggregatesOnly(true)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond);

// Prints as usual and keeps the medians, for the goals printed at the end.
class MedianKeeper : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
                mediansNs[run.run_name.function_name] = run.GetAdjustedRealTime() * UnitToSeconds(run.time_unit) * 1e9;
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    std::map<std::string, double> mediansNs;

private:
    static double UnitToSeconds(benchmark::TimeUnit unit)
    {
        switch (unit) {
        case benchmark::kNanosecond:
            return 1e-9;
        case benchmark::kMicrosecond:
            return 1e-6;
        case benchmark::kMillisecond:
            return 1e-3;
        default:
            return 1.0;
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    BenchServer server;
    gServer = &server;
    MedianKeeper reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    const auto& m = reporter.mediansNs;
    if (m.count("BM_ClientSyncCall") && m.count("BM_RawPingPong")) {
        const double client = m.at("BM_ClientSyncCall");
        const double raw = m.at("BM_RawPingPong");
        std::cout << "round trip median: client " << client / 1000 << " us, raw " << raw / 1000 << " us, ratio "
                  << client / raw << " (goal <= 2)\n";
    }
    if (m.count("BM_ClientPipelined")) {
        std::cout << "pipelined: " << kPipelinedCalls / (m.at("BM_ClientPipelined") * 1e-9) << " calls/s (median of "
                  << kRepetitions << ")\n";
    }
    if (m.count("BM_ConnectDiscoverClose")) {
        std::cout << "connect + discovery + close median: " << m.at("BM_ConnectDiscoverClose") / 1e6
                  << " ms (goal < 5 ms)\n";
    }
    gServer = nullptr;
    benchmark::Shutdown();
    return 0;
}
