// What another client of a simulator on the real clock meets while one
// command's catch-up brings the lazy work up to that command's moment
// (SimState::catchUp), by shape of that work:
//
// - 10,000 stream histories at 1 ms, and 10,000 trigger histories at 1 ms;
// - one stream history at 100 ns with a buffer of 3,600, and one trigger's
//   and one port's;
// - two streams of 64-byte frames every 136 ns converging on one 10 Gbit/s
//   port with an out-of-sequence analyser (frames taken one by one), stopped;
// - the same on a port nobody watches, whose counters are then read (the
//   read takes the line's frames one by one), or on which an analyser is
//   then put (the next catch-up takes them).
//
// Each case makes its objects, lets the real clock run for a second, then
// sends the command that needs the catch-up, while another connection, one
// call after the other, opens a new connection (whose discovery,
// "RPC.Server.GetCommands", is the first thing every script does), reads the
// clock and reads the counters of an idle port on another interface. The
// simulator runs in this process; the clients are the library's RPC clients.
//
// Prints, per case, the medians over 3 runs of the whole command and of the
// longest wait of each of the other connection's calls, beside the goal of at
// most 100 ms. An argument runs only the cases whose names hold it.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "bench/BenchFigure.h"
#include "bench/OtherClientWait.h"
#include "communication/commands/Frame.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/Server.h"
#include "communication/commands/Stream.h"
#include "communication/commands/StreamResults.h"
#include "communication/commands/Trigger.h"
#include "communication/commands/TriggerResults.h"
#include "rpc/Client.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"

namespace {

using Korbalux::RPC::Client;
using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr int kRuns = 3;
constexpr double kWaitGoalMs = 100;
constexpr int kTimeoutSeconds = 600;
// The traffic interfaces of Config(), each of its own 10 Gbit/s physical one.
constexpr long long kSendingInterface = 3;
constexpr long long kOtherSendingInterface = 5;
constexpr long long kReceivingInterface = 7;
constexpr long long kIdleInterface = 9;

// Four physical interfaces of one 10 Gbit/s traffic interface each, on the
// real clock.
sim::SimConfig Config()
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Real;
    config.interfaces.clear();
    for (int k = 0; k < 4; ++k) {
        sim::PhysicalInterfaceConfig physical;
        physical.type = "nontrunk";
        physical.speedBps = 10'000'000'000LL;
        physical.mac = "00:00:5E:00:53:0" + std::to_string(k + 1);
        config.interfaces.push_back(physical);
    }
    return config;
}

using Calls = std::vector<std::pair<std::string, Korbalux::RPC::RecursiveAttribute>>;

template <typename Cmd, typename... Args>
std::pair<std::string, Korbalux::RPC::RecursiveAttribute> Call(Args&&... args)
{
    return {Wire::GetTypeName<Cmd>(), Korbalux::RPC::Pack(std::make_tuple(std::forward<Args>(args)...))};
}

// Sends every request at once; the replies, in order.
std::vector<std::string> Pipelined(const Client& client, const Calls& calls)
{
    std::vector<std::future<std::string>> replies;
    replies.reserve(calls.size());
    for (const auto& [name, arguments] : calls) {
        replies.push_back(client.sendImpl(name, arguments));
    }
    std::vector<std::string> payloads;
    payloads.reserve(replies.size());
    for (std::future<std::string>& reply : replies) {
        payloads.push_back(reply.get());
    }
    return payloads;
}

// Streams of port `port`, each with one 60-byte frame of `bytes`.
std::vector<RemoteId> MakeStreams(Client& maker, const RemoteId& port, int count, std::vector<unsigned char> bytes)
{
    std::vector<RemoteId> streams;
    streams.reserve(count);
    for (int k = 0; k < count; ++k) {
        streams.push_back(maker.send<Wire::Stream::Create>(port));
    }
    Calls frames;
    for (const RemoteId& stream : streams) {
        frames.push_back(Call<Wire::Frame::SetBytes>(maker.send<Wire::Frame::Create>(stream), bytes));
    }
    Pipelined(maker, frames);
    return streams;
}

// Milliseconds: the whole command, and the longest wait of each of the other
// connection's calls meanwhile.
struct Waits {
    double commandMs = 0;
    double discoveryMs = 0;
    double clockMs = 0;
    double idlePortMs = 0;
};

Waits MeasureWaits(sim::SimServer& server, const RemoteId& idlePort, const std::function<void()>& command)
{
    Client other(server.host(), server.port(), kTimeoutSeconds);
    std::atomic<bool> serving{true};
    Waits waits;
    const auto timed = [](double& longest, const std::function<void()>& call) {
        const long long start = BurstmillBench::MonotonicNowNs();
        call();
        longest = std::max(longest, static_cast<double>(BurstmillBench::MonotonicNowNs() - start) / 1e6);
    };
    std::thread calls([&] {
        while (serving.load()) {
            timed(waits.discoveryMs, [&] { Client fresh(server.host(), server.port(), kTimeoutSeconds); });
            timed(waits.clockMs, [&] { other.send<Wire::Server::GetCurrentTimestamp>(); });
            timed(waits.idlePortMs, [&] { other.send<Wire::Port::Results::GetCounters>(idlePort); });
        }
    });
    const long long start = BurstmillBench::MonotonicNowNs();
    std::exception_ptr failed;
    try {
        command();
    } catch (...) {
        failed = std::current_exception();
    }
    waits.commandMs = static_cast<double>(BurstmillBench::MonotonicNowNs() - start) / 1e6;
    serving.store(false);
    calls.join();
    if (failed) {
        std::rethrow_exception(failed);
    }
    return waits;
}

struct Case {
    std::string name;
    // Makes the objects on `maker`; returns the command that needs the catch-up.
    std::function<std::function<void()>(Client& maker)> prepare;
};

std::vector<unsigned char> FrameTo(unsigned char last)
{
    // To 02:02:02:02:02:<last>, from 02:02:02:02:02:02.
    std::vector<unsigned char> bytes(60, 0x02);
    bytes[5] = last;
    return bytes;
}

// Two streams of 64-byte frames every 136 ns, from two interfaces into one
// 10 Gbit/s port, whose line then takes its frames one by one; with an
// out-of-sequence analyser on it when `analysed`.
struct Converging {
    RemoteId receiver;
    std::vector<RemoteId> streams;
};

Converging StartConverging(Client& maker, bool analysed)
{
    Converging converging;
    converging.receiver = maker.send<Wire::Port::Create>(RemoteId(kReceivingInterface), std::string("receiver"));
    maker.send<Wire::Port::SetMAC>(converging.receiver, std::string("02:02:02:02:02:20"));
    if (analysed) {
        maker.send<Wire::OutOfSequence::Create>(converging.receiver);
    }
    for (const long long interface : {kSendingInterface, kOtherSendingInterface}) {
        const RemoteId port = maker.send<Wire::Port::Create>(RemoteId(interface), std::string("sender"));
        const RemoteId stream = MakeStreams(maker, port, 1, FrameTo(0x20)).front();
        maker.send<Wire::Stream::SetNumberOfFrames>(stream, -1LL);
        maker.send<Wire::Stream::SetInterFrameGap>(stream, 136LL);
        converging.streams.push_back(stream);
    }
    for (const RemoteId& stream : converging.streams) {
        maker.send<Wire::Stream::Start>(stream);
    }
    return converging;
}

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    // A stream's counters, which its history samples: the read waits for the
    // boundaries due, which the catch-up before it takes.
    cases.push_back({"10,000 stream histories at 1 ms, 1 s in, then a stream's counters", [](Client& maker) {
                         const RemoteId port =
                             maker.send<Wire::Port::Create>(RemoteId(kSendingInterface), std::string("histories"));
                         const std::vector<RemoteId> streams = MakeStreams(maker, port, 10'000, FrameTo(0x10));
                         Calls settings;
                         for (const RemoteId& stream : streams) {
                             settings.push_back(Call<Wire::Stream::Results::SetIntervalDuration>(stream, 1'000'000LL));
                         }
                         Pipelined(maker, settings);
                         return std::function<void()>([&maker, stream = streams.front()] {
                             maker.send<Wire::Stream::Results::GetCounters>(stream);
                         });
                     }});
    cases.push_back(
        {"10,000 trigger histories at 1 ms, 1 s in, then a trigger's counters", [](Client& maker) {
             const RemoteId port =
                 maker.send<Wire::Port::Create>(RemoteId(kReceivingInterface), std::string("triggers"));
             std::vector<RemoteId> triggers;
             for (int k = 0; k < 10'000; ++k) {
                 triggers.push_back(maker.send<Wire::Trigger::CreateBasic>(port));
             }
             Calls settings;
             for (const RemoteId& trigger : triggers) {
                 settings.push_back(Call<Wire::Trigger::Results::SetIntervalDuration>(trigger, 1'000'000LL));
             }
             Pipelined(maker, settings);
             return std::function<void()>(
                 [&maker, trigger = triggers.front()] { maker.send<Wire::Trigger::Results::GetCounters>(trigger); });
         }});
    cases.push_back(
        {"one trigger history at 100 ns with a buffer of 3,600, 1 s in, then its counters", [](Client& maker) {
             const RemoteId port =
                 maker.send<Wire::Port::Create>(RemoteId(kReceivingInterface), std::string("trigger"));
             const RemoteId trigger = maker.send<Wire::Trigger::CreateBasic>(port);
             maker.send<Wire::Trigger::Results::SetBufferLength>(trigger, 3'600LL);
             maker.send<Wire::Trigger::Results::SetIntervalDuration>(trigger, 100LL);
             return std::function<void()>(
                 [&maker, trigger] { maker.send<Wire::Trigger::Results::GetCounters>(trigger); });
         }});
    cases.push_back(
        {"one port history at 100 ns with a buffer of 3,600, 1 s in, then its history", [](Client& maker) {
             const RemoteId port = maker.send<Wire::Port::Create>(RemoteId(kReceivingInterface), std::string("port"));
             maker.send<Wire::Port::Results::SetBufferLength>(port, 3'600LL);
             maker.send<Wire::Port::Results::SetIntervalDuration>(port, 100LL);
             maker.send<Wire::Port::Results::GetHistory>(port);
             return std::function<void()>([&maker, port] { maker.send<Wire::Port::Results::GetHistory>(port); });
         }});
    cases.push_back(
        {"one stream history at 100 ns with a buffer of 3,600, 1 s in, then its stream's counters", [](Client& maker) {
             const RemoteId port = maker.send<Wire::Port::Create>(RemoteId(kSendingInterface), std::string("history"));
             const RemoteId stream = MakeStreams(maker, port, 1, FrameTo(0x10)).front();
             maker.send<Wire::Stream::Results::SetBufferLength>(stream, 3'600LL);
             maker.send<Wire::Stream::Results::SetIntervalDuration>(stream, 100LL);
             return std::function<void()>([&maker, stream] { maker.send<Wire::Stream::Results::GetCounters>(stream); });
         }});
    cases.push_back(
        {"two 64-byte streams every 136 ns into one port with an analyser, 1 s in, then their stop", [](Client& maker) {
             const Converging converging = StartConverging(maker, true);
             return std::function<void()>([&maker, streams = converging.streams] {
                 for (const RemoteId& stream : streams) {
                     maker.send<Wire::Stream::Stop>(stream);
                 }
             });
         }});
    cases.push_back(
        {"two 64-byte streams every 136 ns into one port nobody watches, 1 s in, then its counters", [](Client& maker) {
             const Converging converging = StartConverging(maker, false);
             return std::function<void()>(
                 [&maker, receiver = converging.receiver] { maker.send<Wire::Port::Results::GetCounters>(receiver); });
         }});
    cases.push_back({"two 64-byte streams every 136 ns into one port nobody watches, 1 s in, then an analyser on it",
                     [](Client& maker) {
                         const Converging converging = StartConverging(maker, false);
                         return std::function<void()>([&maker, receiver = converging.receiver] {
                             maker.send<Wire::OutOfSequence::Create>(receiver);
                             maker.send<Wire::Server::GetCurrentTimestamp>();
                         });
                     }});
    return cases;
}

} // namespace

int main(int argc, char** argv)
try {
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("%-100s %10s %12s %10s %12s\n", "case", "ms whole", "ms discovery", "ms clock", "ms idle port");
    bool met = true;
    for (const Case& row : Cases()) {
        if (row.name.find(only) == std::string::npos) {
            continue;
        }
        std::vector<double> commandMs;
        std::vector<double> discoveryMs;
        std::vector<double> clockMs;
        std::vector<double> idlePortMs;
        for (int run = 0; run < kRuns; ++run) {
            sim::SimServer server(Config());
            Client maker(server.host(), server.port(), kTimeoutSeconds);
            const RemoteId idlePort = maker.send<Wire::Port::Create>(RemoteId(kIdleInterface), std::string("idle"));
            const std::function<void()> command = row.prepare(maker);
            std::this_thread::sleep_for(std::chrono::seconds(1));
            const Waits waits = MeasureWaits(server, idlePort, command);
            commandMs.push_back(waits.commandMs);
            discoveryMs.push_back(waits.discoveryMs);
            clockMs.push_back(waits.clockMs);
            idlePortMs.push_back(waits.idlePortMs);
        }
        std::printf("%-100s %10.1f %12.2f %10.2f %12.2f\n", row.name.c_str(), BurstmillBench::MedianOf(commandMs),
                    BurstmillBench::MedianOf(discoveryMs), BurstmillBench::MedianOf(clockMs),
                    BurstmillBench::MedianOf(idlePortMs));
        BurstmillBench::PrintFigureLine("catchup_shapes_bench", row.name + ": the command", "ms", commandMs);
        const auto wait = [&](const std::string& what, const std::vector<double>& values) {
            const bool waitMet = BurstmillBench::MedianOf(values) <= kWaitGoalMs;
            met = met && waitMet;
            BurstmillBench::PrintFigureLine("catchup_shapes_bench",
                                            row.name + ": longest wait of another connection's " + what, "ms", values,
                                            "<= 100", waitMet);
        };
        wait("discovery", discoveryMs);
        wait("clock read", clockMs);
        wait("idle port's counters", idlePortMs);
    }
    return met ? 0 : 1;
} catch (const Korbalux::RPC::Exception& error) {
    std::fprintf(stderr, "catchup_shapes_bench: %s: %s\n", error.what(), error.getMessage().c_str());
    return 2;
} catch (const std::exception& error) {
    std::fprintf(stderr, "catchup_shapes_bench: %s\n", error.what());
    return 2;
}
