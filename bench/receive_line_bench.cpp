// What a receive line that takes its frames one by one costs the simulator:
// CPU time per simulated second and peak resident memory, for 64-byte frames
// at the line rate of a 10 Gbit/s sender (68 ns apart, 14.7 million a second)
//   - into a 1 Gbit/s port, an out-of-sequence and a latency analyser on it
//     (the egress queue fills, then drops);
//   - over a link of 1 us of jitter into a 10 Gbit/s port, both analysers on it
//     (frames bunch and wait);
//   - two streams of a frame every 136 ns converging into a 10 Gbit/s port,
//     both analysers on it;
//   - into a 1 Gbit/s port with the deepest egress queue a configuration takes
//     (1 GiB: 8.6 s of the line, some 12.8 million frames waiting once full),
//     the port's counters read.
//
// Each run is a child process of its own (a fork, before this process starts
// any thread), so that peaks are apart: it starts a simulator on the manual
// clock in-process, sets the case up, then moves the clock in steps of 10 ms,
// reading the receiving port's counters (and its analysers') after each, as a
// script polling them would. Measured over the moves: the process's CPU time
// (the simulator's loop thread does the work; the caller only waits) and the
// peak resident memory above what the process held before them.
//
// Prints per case the medians over the runs and their goals: at most 0.5 s
// of CPU per simulated second for a line, at most 2 s per simulated second
// and 200 MiB for the deepest queue. Arguments, both optional: the number of runs (3 when
// absent), and a text: only the cases whose names hold it run.

#include <malloc.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/BenchFigure.h"
#include "communication/commands/Frame.h"
#include "communication/commands/Latency.h"
#include "communication/commands/LatencyResults.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/OutOfSequenceResults.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "rpc/Client.h"
#include "rpc/Exception.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "sim/SimState.h"
#include "sim/port/PortObject.h"

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr const char* kBench = "receive_line_bench";
constexpr long long kMs = 1'000'000;
constexpr long long kStepNs = 10 * kMs;
constexpr int kDefaultRuns = 3;
constexpr int kTimeoutSeconds = 3600;
constexpr double kGoalLineCpu = 0.5;
constexpr double kGoalDeepQueueCpu = 2.0;
constexpr double kGoalDeepQueueMiB = 200;
// A 60-byte frame (64 with its CRC) back to back on a 10 Gbit/s line.
constexpr std::size_t kFrameBytes = 60;
constexpr long long kLineRateGapNs = 68;
// Places among the default set's traffic interfaces: the trunk's two at
// 1 Gbit/s, then two at 10 Gbit/s.
constexpr std::size_t kSlowInterface = 1;
constexpr std::size_t kFastSenderInterface = 2;
constexpr std::size_t kFastReceiverInterface = 3;
constexpr const char* kReceiverMac = "00:00:5e:00:53:b2";
// The deepest egress queue a configuration takes (sim::kMaxEgressQueueBytes).
constexpr long long kDeepQueueBytes = 1LL << 30;

struct Case {
    const char* name;
    std::size_t receiverInterface;
    // Streams, each from a port of its own on the fast sender interface.
    int streams;
    long long gapNs;
    long long jitterNs;
    bool analysers;
    long long queueBytes;
    // Simulated time the clock moves over.
    long long simulatedNs;
    bool deepQueue = false;
};

const Case kCases[] = {
    {"10 Gbit/s line rate into 1 Gbit/s, two analysers", kSlowInterface, 1, kLineRateGapNs, 0, true,
     sim::kDefaultEgressQueueBytes, 200 * kMs},
    {"10 Gbit/s line rate jittered 1 us, two analysers", kFastReceiverInterface, 1, kLineRateGapNs, 1'000, true,
     sim::kDefaultEgressQueueBytes, 200 * kMs},
    {"two streams every 136 ns converging, two analysers", kFastReceiverInterface, 2, 2 * kLineRateGapNs, 0, true,
     sim::kDefaultEgressQueueBytes, 200 * kMs},
    {"10 Gbit/s line rate into 1 Gbit/s, 1 GiB egress queue", kSlowInterface, 1, kLineRateGapNs, 0, false,
     kDeepQueueBytes, 1'500 * kMs, true},
};

struct Measured {
    double peakBytes = 0;
    double cpuNs = 0;
};

long long ProcessCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double StatusBytes(const std::string& field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::strtod(line.c_str() + field.size() + 1, nullptr) * 1024;
        }
    }
    return 0;
}

std::vector<unsigned char> FrameToReceiver()
{
    std::vector<unsigned char> bytes(kFrameBytes, 0);
    const unsigned char header[] = {0x00, 0x00, 0x5e, 0x00, 0x53, 0xb2, 0x00, 0x00, 0x5e, 0x00, 0x53, 0xa1, 0x08, 0x00};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    return bytes;
}

// The server's traffic interfaces, in the order it lists them.
std::vector<RemoteId> TrafficInterfaces(Korbalux::RPC::Client& client)
{
    std::vector<RemoteId> interfaces;
    for (const auto& physical : client.send<Wire::Server::GetInterfaces>()) {
        interfaces.insert(interfaces.end(), physical.getInterfaceIds().begin(), physical.getInterfaceIds().end());
    }
    return interfaces;
}

Measured RunCase(const Case& c)
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    config.traffic.egressQueueBytes = c.queueBytes;
    if (c.jitterNs > 0) {
        config.traffic.link.latencyNs = c.jitterNs;
        config.traffic.link.jitterNs = c.jitterNs;
    }
    sim::SimServer server(config);
    Korbalux::RPC::Client client(server.host(), server.port(), kTimeoutSeconds);
    const std::vector<RemoteId> interfaces = TrafficInterfaces(client);
    const RemoteId receiver =
        client.send<Wire::Port::Create>(interfaces.at(c.receiverInterface), std::string("receive line bench"));
    server.withState([&](sim::SimState& state) { state.objects().get<sim::PortObject>(receiver).mac = kReceiverMac; });
    std::vector<RemoteId> latencies;
    std::vector<RemoteId> sequences;
    if (c.analysers) {
        latencies.push_back(client.send<Wire::Latency::Basic::Create>(receiver));
        sequences.push_back(client.send<Wire::OutOfSequence::Create>(receiver));
    }
    std::vector<RemoteId> streams;
    for (int n = 0; n < c.streams; ++n) {
        const RemoteId sender =
            client.send<Wire::Port::Create>(interfaces.at(kFastSenderInterface), std::string("receive line bench"));
        const RemoteId stream = client.send<Wire::Stream::Create>(sender);
        client.send<Wire::Stream::SetNumberOfFrames>(stream, -1LL);
        client.send<Wire::Stream::SetInterFrameGap>(stream, c.gapNs);
        const RemoteId frame = client.send<Wire::Frame::Create>(stream);
        client.send<Wire::Frame::SetBytes>(frame, FrameToReceiver());
        client.send<Wire::Frame::EnableTag>(frame, 0, 1);
        client.send<Wire::Frame::EnableTag>(frame, 1, 1);
        streams.push_back(stream);
    }
    for (const RemoteId& stream : streams) {
        client.send<Wire::Stream::Start>(stream);
    }

    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double residentBefore = StatusBytes("VmRSS");
    const long long cpuBefore = ProcessCpuNs();
    for (long long moved = 0; moved < c.simulatedNs; moved += kStepNs) {
        server.advanceClock(kStepNs);
        client.send<Wire::Port::Results::GetCounters>(receiver);
        for (const RemoteId& latency : latencies) {
            client.send<Wire::Latency::Basic::Results::GetCounters>(latency);
        }
        for (const RemoteId& sequence : sequences) {
            client.send<Wire::OutOfSequence::Results::GetCounters>(sequence);
        }
    }
    Measured measured;
    measured.cpuNs = static_cast<double>(ProcessCpuNs() - cpuBefore);
    measured.peakBytes = StatusBytes("VmHWM") - residentBefore;
    return measured;
}

// Runs the case in a child process; exits when the child fails.
Measured InChild(const Case& c)
{
    int fds[2];
    if (pipe(fds) != 0) {
        std::perror("pipe");
        std::exit(1);
    }
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (child == 0) {
        close(fds[0]);
        Measured measured;
        try {
            measured = RunCase(c);
        } catch (const Korbalux::RPC::Exception& error) {
            std::fprintf(stderr, "%s: %s\n", error.what(), error.getMessage().c_str());
            _exit(1);
        }
        const bool written = write(fds[1], &measured, sizeof measured) == static_cast<ssize_t>(sizeof measured);
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    Measured measured;
    const ssize_t got = read(fds[0], &measured, sizeof measured);
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    if (got != static_cast<ssize_t>(sizeof measured) || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "a run of \"%s\" failed\n", c.name);
        std::exit(1);
    }
    return measured;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

std::string Goal(double atMost)
{
    char text[32];
    std::snprintf(text, sizeof text, "<= %g", atMost);
    return text;
}

} // namespace

int main(int argc, char** argv)
{
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : kDefaultRuns;
    std::printf("%-56s %16s %10s\n", "case", "CPU s / sim. s", "peak MiB");
    bool met = true;
    const std::string only = argc > 2 ? argv[2] : "";
    for (const Case& c : kCases) {
        if (std::string(c.name).find(only) == std::string::npos) {
            continue;
        }
        std::vector<double> cpuPerSecond;
        std::vector<double> peakMiB;
        for (int run = 0; run < runs; ++run) {
            const Measured measured = InChild(c);
            cpuPerSecond.push_back(measured.cpuNs / static_cast<double>(c.simulatedNs));
            peakMiB.push_back(measured.peakBytes / 1048576);
        }
        const double cpu = Median(cpuPerSecond);
        const double peak = Median(peakMiB);
        std::printf("%-56s %16.3f %10.1f\n", c.name, cpu, peak);
        const std::string name = c.name;
        if (c.deepQueue) {
            met = met && cpu <= kGoalDeepQueueCpu && peak <= kGoalDeepQueueMiB;
            BurstmillBench::PrintFigureLine(kBench, name + ", CPU per simulated second", "s", cpuPerSecond,
                                            Goal(kGoalDeepQueueCpu), cpu <= kGoalDeepQueueCpu);
            BurstmillBench::PrintFigureLine(kBench, name + ", peak memory", "MiB", peakMiB, Goal(kGoalDeepQueueMiB),
                                            peak <= kGoalDeepQueueMiB);
        } else {
            met = met && cpu <= kGoalLineCpu;
            BurstmillBench::PrintFigureLine(kBench, name + ", CPU per simulated second", "s", cpuPerSecond,
                                            Goal(kGoalLineCpu), cpu <= kGoalLineCpu);
            BurstmillBench::PrintFigureLine(kBench, name + ", peak memory", "MiB", peakMiB);
        }
    }
    return met ? 0 : 1;
}
