// What one long move of the simulator's clock costs against the same frames
// over twenty moves, for the watchers of a port's packets: a trigger and a
// capture (1,000,000 frames), a capture, a packet dump, and a trigger alone
// (3,000,000 frames each); and a capture of an echo loop's requests (2,000,000,
// every 10 us for 20 s), which the simulator sends on a schedule of its own
// rather than as a stream. A trigger keeps nothing, a capture keeps each frame,
// a dump keeps each frame's pcap record; what the simulator holds besides
// while it hands the frames over should not grow with the length of the move.
//
// Each run is a child process of its own (a fork, before this process starts
// any thread), so that peaks are apart: it starts a simulator on the manual
// clock in-process, sets up one sender and one receiver on a traffic interface
// with a stream of 64-byte frames 1 us apart (or, for the echo loop, the two
// as hosts 10.0.0.1 and 10.0.0.2, the sender pinging the receiver), then moves
// the clock past the last frame in one step or in 20 equal steps. Measured
// over the moves: the
// peak resident memory above what the process held before them (the peak is
// reset first, /proc/self/clear_refs), and the process's CPU time (the
// simulator's loop thread does the work; the caller only waits).
//
// Prints per case the medians over the runs, and the two ratios one move over
// twenty moves with their goals: memory at most 1.3, CPU time at most 2.
// Arguments are ignored.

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
#include "communication/commands/Capture.h"
#include "communication/commands/Frame.h"
#include "communication/commands/ICMP.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/PacketDump.h"
#include "communication/commands/Port.h"
#include "communication/commands/Stream.h"
#include "communication/commands/Trigger.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "sim/SimState.h"
#include "sim/port/PortObject.h"

namespace {

using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr const char* kBench = "frame_tap_bench";
constexpr long long kGapNs = 1'000;
constexpr long long kEchoIntervalNs = 10'000;
constexpr std::size_t kFrameBytes = 64;
constexpr int kSteps = 20;
constexpr int kRuns = 3;
constexpr int kTimeoutSeconds = 600;
constexpr double kGoalMemory = 1.3;
constexpr double kGoalTime = 2.0;
// The traffic interface both ports are on (the default set's first trunk one).
constexpr long long kInterface = 3;
constexpr const char* kReceiverMac = "00:00:5e:00:53:b2";

struct Case {
    const char* name;
    // Stream frames, or echo requests.
    long long frames;
    bool trigger;
    bool capture;
    bool dump;
    // An echo loop sends instead of a stream, a request every kEchoIntervalNs.
    bool echo = false;
};

constexpr Case kCases[] = {
    {"trigger and capture, 1,000,000 frames", 1'000'000, true, true, false},
    {"capture, 3,000,000 frames", 3'000'000, false, true, false},
    {"packet dump, 3,000,000 frames", 3'000'000, false, false, true},
    {"trigger alone, 3,000,000 frames", 3'000'000, true, false, false},
    {"echo loop capture, 2,000,000 requests", 2'000'000, false, true, false, true},
};

// The echo loop of `c`, sender to receiver, started now; returns the time the
// last request goes.
long long StartEchoLoop(Korbalux::RPC::Client& client, const RemoteId& sender, const RemoteId& receiver, const Case& c)
{
    using Echo = Wire::ICMPv4::EchoCommands;
    const RemoteId from = client.send<Wire::IPv4::AddIPv4Protocol>(sender);
    client.send<Wire::IPv4::SetIP>(from, std::string("10.0.0.1"));
    client.send<Wire::IPv4::SetIP>(client.send<Wire::IPv4::AddIPv4Protocol>(receiver), std::string("10.0.0.2"));
    const RemoteId session = client.send<Echo::Create>(sender, 1);
    client.send<Echo::SetDestination>(session, std::string("10.0.0.2"));
    client.send<Echo::SetLoopInterval>(session, kEchoIntervalNs);
    client.send<Echo::SetLoopCount>(session, c.frames);
    client.send<Echo::Start>(session);
    return (c.frames - 1) * kEchoIntervalNs;
}

// What one run measured over its moves.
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

std::vector<unsigned char> FrameBytes()
{
    std::vector<unsigned char> bytes(kFrameBytes, 0);
    const unsigned char header[] = {0x00, 0x00, 0x5e, 0x00, 0x53, 0xb2, 0x00, 0x00, 0x5e, 0x00, 0x53, 0xa1,
                                    0x08, 0x00, 0x45, 0x00, 0x00, 0x32, 0x00, 0x00, 0x00, 0x00, 0x40, 0x11,
                                    0x00, 0x00, 0xc0, 0x00, 0x02, 0x01, 0x01, 0x01, 0x01, 0x02};
    std::copy(std::begin(header), std::end(header), bytes.begin());
    return bytes;
}

Measured RunCase(const Case& c, int steps)
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    sim::SimServer server(config);
    Korbalux::RPC::Client client(server.host(), server.port(), kTimeoutSeconds);
    const RemoteId sender = client.send<Wire::Port::Create>(RemoteId(kInterface), std::string("frame tap bench"));
    const RemoteId receiver = client.send<Wire::Port::Create>(RemoteId(kInterface), std::string("frame tap bench"));
    server.withState([&](sim::SimState& state) { state.objects().get<sim::PortObject>(receiver).mac = kReceiverMac; });
    if (c.trigger) {
        client.send<Wire::Trigger::CreateBasic>(receiver);
    }
    if (c.capture) {
        const RemoteId capture = client.send<Wire::Capture::Add>(receiver);
        client.send<Wire::Capture::Start>(capture);
    }
    if (c.dump) {
        const RemoteId dump = client.send<Wire::PacketDump::Create>(RemoteId(kInterface));
        client.send<Wire::PacketDump::Start>(dump);
    }
    long long lastNs = 0;
    if (c.echo) {
        lastNs = StartEchoLoop(client, sender, receiver, c);
    } else {
        const RemoteId stream = client.send<Wire::Stream::Create>(sender);
        client.send<Wire::Stream::SetNumberOfFrames>(stream, c.frames);
        client.send<Wire::Stream::SetInterFrameGap>(stream, kGapNs);
        client.send<Wire::Frame::SetBytes>(client.send<Wire::Frame::Create>(stream), FrameBytes());
        client.send<Wire::Stream::Start>(stream);
        lastNs = c.frames * kGapNs;
    }

    const long long totalNs = lastNs + 1'000'000;
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    const double residentBefore = StatusBytes("VmRSS");
    const long long cpuBefore = ProcessCpuNs();
    for (int step = 0; step < steps; ++step) {
        server.advanceClock(totalNs / steps + (step == 0 ? totalNs % steps : 0));
    }
    Measured measured;
    measured.cpuNs = static_cast<double>(ProcessCpuNs() - cpuBefore);
    measured.peakBytes = StatusBytes("VmHWM") - residentBefore;
    return measured;
}

// Runs the case in a child process; exits when the child fails.
Measured InChild(const Case& c, int steps)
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
        const Measured measured = RunCase(c, steps);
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

// Each value over `by`.
std::vector<double> Scaled(const std::vector<double>& values, double by)
{
    std::vector<double> scaled;
    for (double value : values) {
        scaled.push_back(value / by);
    }
    return scaled;
}

} // namespace

int main()
{
    std::printf("%-40s %14s %14s %12s %12s\n", "case", "MiB one move", "MiB 20 moves", "s one move", "s 20 moves");
    bool met = true;
    for (const Case& c : kCases) {
        std::vector<double> onePeak;
        std::vector<double> oneCpu;
        std::vector<double> twentyPeak;
        std::vector<double> twentyCpu;
        for (int run = 0; run < kRuns; ++run) {
            const Measured one = InChild(c, 1);
            const Measured twenty = InChild(c, kSteps);
            onePeak.push_back(one.peakBytes);
            oneCpu.push_back(one.cpuNs);
            twentyPeak.push_back(twenty.peakBytes);
            twentyCpu.push_back(twenty.cpuNs);
        }
        std::printf("%-40s %14.1f %14.1f %12.2f %12.2f\n", c.name, Median(onePeak) / 1048576,
                    Median(twentyPeak) / 1048576, Median(oneCpu) / 1e9, Median(twentyCpu) / 1e9);
        const std::vector<double> memoryRatios = Scaled(onePeak, Median(twentyPeak));
        const std::vector<double> timeRatios = Scaled(oneCpu, Median(twentyCpu));
        const double memory = Median(memoryRatios);
        const double time = Median(timeRatios);
        met = met && memory <= kGoalMemory && time <= kGoalTime;
        std::printf(
            "%s: one move over 20 moves: memory %.2fx (goal: at most %.1fx), CPU time %.2fx (goal: at most "
            "%.0fx)\n",
            c.name, memory, kGoalMemory, time, kGoalTime);
        const std::string name = c.name;
        BurstmillBench::PrintFigureLine(kBench, name + ", peak memory of one move", "MiB", Scaled(onePeak, 1048576));
        BurstmillBench::PrintFigureLine(kBench, name + ", peak memory of 20 moves", "MiB", Scaled(twentyPeak, 1048576));
        BurstmillBench::PrintFigureLine(kBench, name + ", CPU time of one move", "s", Scaled(oneCpu, 1e9));
        BurstmillBench::PrintFigureLine(kBench, name + ", CPU time of 20 moves", "s", Scaled(twentyCpu, 1e9));
        BurstmillBench::PrintFigureLine(kBench, name + ", peak memory one move / 20 moves", "x", memoryRatios, "<= 1.3",
                                        memory <= kGoalMemory);
        BurstmillBench::PrintFigureLine(kBench, name + ", CPU time one move / 20 moves", "x", timeRatios, "<= 2",
                                        time <= kGoalTime);
    }
    return met ? 0 : 1;
}
