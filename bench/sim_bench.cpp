// Requests per second the simulated traffic server sustains for the smallest
// useful request, "Server.GetCurrentTimestamp", from 1 and from 8 connections
// each keeping a window of requests in flight, and from one connection making
// one call after the other; and the simulator's CPU time per request.
//
// The connections are raw blocking sockets that write ready-made request frames
// and only count the reply frames (the first reply of each connection is decoded
// and checked): the library's client would cost more than the server and measure
// itself. The simulator runs in this process; its CPU is the process's CPU minus
// that of the driving threads.
//
// Each benchmark repeats; the closing lines give the median and the spread per
// case beside the goal (at least 200,000 requests per second from 8 connections).

#include <benchmark/benchmark.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <arpa/inet.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "rpc/Client.h"
#include "rpc/MessageFraming.h"
#include "rpc/ReplyDecoding.h"
#include "rpc/Serialization.h"
#include "sim/SimServer.h"

namespace {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::MessageProtocol::kHeaderBytes;
using Korbalux::RPC::MessageProtocol::Message;

constexpr const char* kCommand = "Server.GetCurrentTimestamp";
constexpr int kRequestsPerConnection = 50000;
// Requests in flight per pipelined connection: enough to keep the server busy
// while each reply travels back, far below anything that would queue without
// bound. A window of 1 is one synchronous call after the other.
constexpr int kMaxWindow = 128;
constexpr double kGoalRequestsPerSecond = 200000;

long long CpuNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec;
}

[[noreturn]] void Fail(const char* what) { throw std::system_error(errno, std::generic_category(), what); }

std::uint32_t BigEndian32(const char* bytes)
{
    const auto* b = reinterpret_cast<const unsigned char*>(bytes);
    return (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
}

// One connection to the simulator with `window` copies of the request frame.
class RawConnection {
public:
    RawConnection(const std::string& host, std::uint16_t port, int window) : window_(window)
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        if (fd_ < 0) {
            Fail("socket");
        }
        const int on = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        ::inet_pton(AF_INET, host.c_str(), &address.sin_addr);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            Fail("connect");
        }
        const std::string payload = Korbalux::RPC::Serialize(
            RecursiveAttribute(std::vector<RecursiveAttribute>{RecursiveAttribute(std::vector<std::string>{kCommand}),
                                                               RecursiveAttribute(std::vector<RecursiveAttribute>{})}));
        frame_ = Message(payload).data;
        for (int i = 0; i < window_; ++i) {
            requests_ += frame_;
        }
        received_.resize(1 << 16);
    }
    ~RawConnection() { ::close(fd_); }
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;

    // Sends `count` requests with at most `window` in flight and waits for every
    // reply. Returns the thread's CPU time in nanoseconds.
    long long drive(int count)
    {
        const long long cpuStart = CpuNs(CLOCK_THREAD_CPUTIME_ID);
        int sent = send(std::min(count, window_));
        int answered = 0;
        bool checked = false;
        std::size_t filled = 0;
        while (answered < count) {
            const ssize_t got = ::recv(fd_, received_.data() + filled, received_.size() - filled, 0);
            if (got <= 0) {
                Fail("recv");
            }
            filled += static_cast<std::size_t>(got);
            std::size_t at = 0;
            int replies = 0;
            while (filled - at >= kHeaderBytes) {
                const std::uint32_t length = BigEndian32(received_.data() + at + 8);
                if (filled - at < length) {
                    break;
                }
                if (!checked) {
                    check(std::string(received_.data() + at + kHeaderBytes, length - kHeaderBytes));
                    checked = true;
                }
                at += length;
                ++replies;
            }
            std::memmove(received_.data(), received_.data() + at, filled - at);
            filled -= at;
            answered += replies;
            sent += send(std::min(replies, count - sent));
        }
        return CpuNs(CLOCK_THREAD_CPUTIME_ID) - cpuStart;
    }

private:
    int send(int frames)
    {
        std::size_t left = frame_.size() * static_cast<std::size_t>(frames);
        const char* at = requests_.data();
        while (left > 0) {
            const ssize_t put = ::send(fd_, at, left, MSG_NOSIGNAL);
            if (put <= 0) {
                Fail("send");
            }
            at += put;
            left -= static_cast<std::size_t>(put);
        }
        return frames;
    }

    static void check(const std::string& payload)
    {
        const long long now =
            Korbalux::RPC::DecodeReply<long long>(kCommand, payload, &Korbalux::RPC::Client::DefaultExceptionMapper);
        benchmark::DoNotOptimize(now);
    }

    const int window_;
    int fd_ = -1;
    std::string frame_;
    std::string requests_;
    std::vector<char> received_;
};

void BM_PipelinedTimestamps(benchmark::State& state)
{
    const int connections = static_cast<int>(state.range(0));
    const int window = static_cast<int>(state.range(1));
    sim::SimServer server;
    std::vector<std::unique_ptr<RawConnection>> raw;
    for (int i = 0; i < connections; ++i) {
        raw.push_back(std::make_unique<RawConnection>(server.host(), server.port(), window));
    }
    long long simulatorCpuNs = 0;
    for (auto _ : state) {
        std::vector<long long> driverCpuNs(connections, 0);
        const long long processStart = CpuNs(CLOCK_PROCESS_CPUTIME_ID);
        std::vector<std::thread> drivers;
        for (int i = 0; i < connections; ++i) {
            drivers.emplace_back([&, i] { driverCpuNs[i] = raw[i]->drive(kRequestsPerConnection); });
        }
        for (std::thread& driver : drivers) {
            driver.join();
        }
        long long cpuNs = CpuNs(CLOCK_PROCESS_CPUTIME_ID) - processStart;
        for (long long driver : driverCpuNs) {
            cpuNs -= driver;
        }
        simulatorCpuNs += cpuNs;
    }
    const double requests = static_cast<double>(state.iterations()) * connections * kRequestsPerConnection;
    state.SetItemsProcessed(static_cast<std::int64_t>(requests));
    state.counters["sim_cpu_ns_per_request"] = static_cast<double>(simulatorCpuNs) / requests;
}

BENCHMARK(BM_PipelinedTimestamps)
    ->ArgNames({"connections", "window"})
    ->Args({1, 1})
    ->Args({1, kMaxWindow})
    ->Args({8, kMaxWindow})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// Keeps the medians and spreads to print them once every run is done.
class RateReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& run : runs) {
            for (const auto& [counter, value] : run.counters) {
                if (run.aggregate_name == "median" || run.aggregate_name == "stddev") {
                    figures_[run.run_name.args][counter + "/" + run.aggregate_name] = value.value;
                }
            }
        }
        ConsoleReporter::ReportRuns(runs);
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%s through burstmill-sim, pipelined raw connections:\n", kCommand);
        for (auto& [args, figure] : figures_) {
            std::printf("  %-28s median %8.0f requests/s (stddev %6.0f), simulator CPU %6.2f us/request (stddev %.2f)",
                        args.c_str(), figure["items_per_second/median"], figure["items_per_second/stddev"],
                        figure["sim_cpu_ns_per_request/median"] / 1000, figure["sim_cpu_ns_per_request/stddev"] / 1000);
            if (args == "connections:8/window:" + std::to_string(kMaxWindow)) {
                const double ratio = figure["items_per_second/median"] / kGoalRequestsPerSecond;
                std::printf("  goal >= %.0f/s: %.2fx %s", kGoalRequestsPerSecond, ratio,
                            ratio >= 1 ? "met" : "NOT met");
            }
            std::printf("\n");
        }
    }

private:
    std::map<std::string, std::map<std::string, double>> figures_;
};

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    RateReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
