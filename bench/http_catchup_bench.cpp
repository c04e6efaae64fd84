// The simulator's wait for another client behind the first command that
// brings the HTTP connections' sharing of their lines up to the clock after a
// long time without one (sim/http/HttpLineShares.h), by every path that does:
//
// - 2,000 single requests on one line, started together and ended one after
//   another while nothing HTTP was asked; then an HTTP client's status, a
//   Roamling HTTP client's status (the Hubstead side), a schedule group's
//   start of one more request, the removal of their port, or the close of the
//   connection that made them;
// - 200 flows losing 5 % of their segments, each ending by its total duration
//   one after another over 600 s unread, with 2^31 - 1 concurrent sessions or
//   with 100; then the removal of their server or their port, or the close
//   of their connection;
// - 1,000, 2,000 and 5,000 running flows whose connection closes;
// - 3,000 single GETs of 5 MB sharing one line that loses 1 % of their
//   segments, 600 s in, then an HTTP client's status, while the other
//   connection reads the counters of an idle port on another interface.
//
// Each catch-up goes in turns of a millisecond or two (sim/ServeLater.h),
// other connections' requests served in between; as every command brings the
// catch-up up to the clock first, another connection calling
// "Server.GetCurrentTimestamp" one call after the other waits meanwhile. The
// clock moves once that connection is there (its arrival would otherwise run
// the catch-up unmeasured). The simulator runs in this process; the clients
// are the library's RPC clients.
//
// Prints, per case, the medians over 3 runs of the whole catch-up (the command
// that needs it, or a closed connection's release) and of the other
// connection's longest wait, beside their goals: at most 2 s and 100 ms. Then,
// for the two shapes of lossy flows, the lengths of the catch-up's turns run
// in process one after the other: their median beside its goal of at most
// 2 ms, their 99th percentile and their count.
// An argument runs only the cases whose names hold it (and no turn figures).

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bench/BenchFigure.h"
#include "bench/OtherClientWait.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/HTTPMulti.h"
#include "communication/commands/HTTPServer.h"
#include "communication/commands/MobileDevice.h"
#include "communication/commands/Port.h"
#include "communication/commands/PortResults.h"
#include "communication/commands/ScheduleGroup.h"
#include "rpc/Client.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "sim/ServeLater.h"
#include "sim/SimState.h"

namespace {

using Korbalux::RPC::Client;
using Korbalux::RPC::RemoteId;
namespace Wire = Korbalux::Communication;

constexpr long long kSecondNs = 1'000'000'000LL;
constexpr int kRuns = 3;
constexpr double kWaitGoalMs = 100;
constexpr double kWholeGoalMs = 2'000;
constexpr double kTurnGoalMs = 2;
constexpr int kTimeoutSeconds = 600;
// The traffic interface every host is a port of (the default set's second trunk one).
constexpr long long kInterface = 4;
// A traffic interface of its own (the default set's first non-trunk one).
constexpr long long kIdleInterface = 6;
constexpr int kRequests = 2'000;
constexpr int kLossyFlows = 200;
constexpr std::int32_t kMostSessions = 2147483647;

sim::SimConfig Config(int lossPpm)
{
    sim::SimConfig config;
    config.clock = sim::ClockMode::Manual;
    config.testControl = true;
    config.hubsteadPort = 0;
    config.traffic.link.latencyNs = 100'000;
    config.traffic.link.lossPpm = lossPpm;
    return config;
}

// Sends every request at once and waits for all the replies.
void Pipelined(const Client& client,
               const std::vector<std::pair<std::string, Korbalux::RPC::RecursiveAttribute>>& calls)
{
    std::vector<std::future<std::string>> replies;
    replies.reserve(calls.size());
    for (const auto& [name, arguments] : calls) {
        replies.push_back(client.sendImpl(name, arguments));
    }
    for (std::future<std::string>& reply : replies) {
        reply.get();
    }
}

template <typename Cmd, typename... Args>
std::pair<std::string, Korbalux::RPC::RecursiveAttribute> Call(Args&&... args)
{
    return {Wire::GetTypeName<Cmd>(), Korbalux::RPC::Pack(std::make_tuple(std::forward<Args>(args)...))};
}

// What a case leaves ready: the server, the connection that made its
// objects, and the step that needs the catch-up, run on a connection of its
// own (or closing the maker's).
struct Ready {
    std::unique_ptr<sim::SimServer> server;
    std::unique_ptr<Client> maker;
    // The maker's connection to the Hubstead side, where it has one.
    std::unique_ptr<Client> hubstead;
    // The clock's move that the step's catch-up follows: made once the other
    // connection is there, whose arrival would otherwise run it unmeasured.
    long long moveNs = 0;
    std::function<void(Ready&)> step;
    // Where the other connection reads an idle port's counters instead of the
    // clock.
    std::optional<RemoteId> idlePort;
};

// `requests` single GETs of `bytes` and a little more each (2,000 of 1 MB
// unless told), started together on one line and ended by `seconds` in; one
// more client left unstarted, and a Roamling HTTP client, for the paths that
// start or read those.
struct Singles {
    RemoteId clientsPort;
    RemoteId spare;
    RemoteId first;
    RemoteId deviceClient;
};

Singles MakeSingles(Ready& ready, long long seconds, int requests = kRequests, long long bytes = 1'000'000)
{
    Client& maker = *ready.maker;
    Singles made;
    const RemoteId servers = BurstmillBench::IPv4Host(maker, kInterface, "10.0.0.2", "catch-up bench");
    const RemoteId server = maker.send<Wire::HTTP::Server::Create>(servers);
    maker.send<Wire::HTTP::Server::Start>(server);
    made.clientsPort = BurstmillBench::IPv4Host(maker, kInterface, "10.0.0.1", "catch-up bench");
    std::vector<RemoteId> clients;
    for (int request = 0; request <= requests; ++request) {
        clients.push_back(maker.send<Wire::HTTP::Client::Create>(made.clientsPort));
    }
    std::vector<std::pair<std::string, Korbalux::RPC::RecursiveAttribute>> settings;
    for (int request = 0; request <= requests; ++request) {
        settings.push_back(Call<Wire::HTTP::Client::SetRemoteAddress>(clients[request], std::string("10.0.0.2")));
        settings.push_back(Call<Wire::HTTP::Client::SetRequestSize>(clients[request], bytes + 1'000LL * request));
    }
    Pipelined(maker, settings);
    std::vector<std::pair<std::string, Korbalux::RPC::RecursiveAttribute>> starts;
    for (int request = 0; request < requests; ++request) {
        starts.push_back(Call<Wire::HTTP::Client::StartRequest>(clients[request]));
    }
    Pipelined(maker, starts);
    made.first = clients.front();
    made.spare = clients.back();

    ready.hubstead = std::make_unique<Client>(ready.server->host(), *ready.server->hubsteadPort(), kTimeoutSeconds);
    const RemoteId phone =
        ready.hubstead->send<Wire::MobileDevice::Create>(std::string("sim-phone-1"), std::string("bench"));
    made.deviceClient = ready.hubstead->send<Wire::HTTP::Client::Create>(phone);
    ready.moveNs = seconds * kSecondNs;
    return made;
}

struct Flows {
    RemoteId clientsPort;
    RemoteId server;
};

// Flows towards one multi-session server on one line, started together; each
// of those that end one after another (with `sessions` at once) runs for its
// own total duration, the last to the end of a clock's move of `seconds`.
Flows MakeFlows(Client& maker, int flows, bool endOneAfterAnother, std::int32_t sessions, long long seconds)
{
    const RemoteId servers = BurstmillBench::IPv4Host(maker, kInterface, "10.0.0.2", "catch-up bench");
    const RemoteId serving = maker.send<Wire::HTTP::MultiServer::Create>(servers);
    maker.send<Wire::HTTP::MultiServer::Start>(serving);
    const RemoteId clientsPort = BurstmillBench::IPv4Host(maker, kInterface, "10.0.0.1", "catch-up bench");
    std::vector<std::pair<std::string, Korbalux::RPC::RecursiveAttribute>> settings;
    for (int flow = 0; flow < flows; ++flow) {
        const RemoteId id = maker.send<Wire::HTTP::MultiClient::Create>(clientsPort);
        settings.push_back(Call<Wire::HTTP::MultiClient::SetRemoteAddress>(id, std::string("10.0.0.2")));
        settings.push_back(Call<Wire::HTTP::MultiClient::SetRemotePort>(id, 80));
        settings.push_back(Call<Wire::HTTP::MultiClient::SetSessionSize>(id, 10 * 1460LL));
        if (endOneAfterAnother) {
            settings.push_back(Call<Wire::HTTP::MultiClient::SetMaximumConcurrentRequests>(id, sessions));
            settings.push_back(
                Call<Wire::HTTP::MultiClient::SetTotalDuration>(id, (flow + 1LL) * seconds * kSecondNs / flows));
        } else {
            settings.push_back(Call<Wire::HTTP::MultiClient::SetMaximumConcurrentRequests>(id, 16));
        }
        settings.push_back(Call<Wire::HTTP::MultiClient::Start>(id));
    }
    Pipelined(maker, settings);
    return {clientsPort, serving};
}

// Runs the step while another connection keeps calling; for a step that
// closes the maker, until another connection saw its objects go.
BurstmillBench::OtherClientWait Measure(Ready& ready)
{
    std::exception_ptr failed;
    const auto step = [&] {
        try {
            ready.server->withState([&](sim::SimState& state) { state.clock().advance(ready.moveNs); });
            ready.step(ready);
        } catch (...) {
            failed = std::current_exception();
        }
    };
    const BurstmillBench::OtherClientWait measured =
        ready.idlePort ? BurstmillBench::MeasureOtherClientWait(*ready.server, kTimeoutSeconds, step,
                                                                [idle = *ready.idlePort](Client& other) {
                                                                    other.send<Wire::Port::Results::GetCounters>(idle);
                                                                })
                       : BurstmillBench::MeasureOtherClientWait(*ready.server, kTimeoutSeconds, step);
    if (failed) {
        std::rethrow_exception(failed);
    }
    return measured;
}

// Closes the maker's connection and waits until the server released it.
void CloseMaker(Ready& ready)
{
    Client watcher(ready.server->host(), ready.server->port(), kTimeoutSeconds);
    const std::uint64_t closing = ready.server->connectionIds().front();
    ready.maker.reset();
    watcher.sendImpl("Sim.Connection.WaitClosed", Korbalux::RPC::Pack(std::make_tuple(static_cast<long long>(closing))))
        .get();
}

struct Case {
    std::string name;
    std::function<Ready()> prepare;
};

std::vector<Case> Cases()
{
    std::vector<Case> cases;
    const auto singles = [](const std::string& path, std::function<void(Ready&, const Singles&)> step) {
        return Case{"2,000 single requests, then " + path, [step] {
                        Ready ready;
                        ready.server = std::make_unique<sim::SimServer>(Config(0));
                        ready.maker =
                            std::make_unique<Client>(ready.server->host(), ready.server->port(), kTimeoutSeconds);
                        const Singles made = MakeSingles(ready, 60);
                        ready.step = [step, made](Ready& at) { step(at, made); };
                        return ready;
                    }};
    };
    cases.push_back(singles("an HTTP client's status", [](Ready& ready, const Singles& made) {
        Client reader(ready.server->host(), ready.server->port(), kTimeoutSeconds);
        reader.send<Wire::HTTP::Client::GetRequestStatus>(made.first);
    }));
    cases.push_back(singles("a Roamling HTTP client's status", [](Ready& ready, const Singles& made) {
        ready.hubstead->send<Wire::HTTP::Client::GetRequestStatus>(made.deviceClient);
    }));
    cases.push_back(singles("a schedule group's start", [](Ready& ready, const Singles& made) {
        ready.maker->send<Wire::ScheduleGroup::Start>(std::vector<RemoteId>{made.spare});
    }));
    cases.push_back(singles("their port's removal", [](Ready& ready, const Singles& made) {
        ready.maker->send<Wire::Port::Destroy>(made.clientsPort);
    }));
    cases.push_back(singles("their connection's close", [](Ready& ready, const Singles&) { CloseMaker(ready); }));
    cases.push_back(
        {"3,000 single 5 MB requests losing 1 %, 600 s in, then an HTTP client's status, beside an idle "
         "port's counters",
         [] {
             Ready ready;
             ready.server = std::make_unique<sim::SimServer>(Config(10'000));
             ready.maker = std::make_unique<Client>(ready.server->host(), ready.server->port(), kTimeoutSeconds);
             const Singles made = MakeSingles(ready, 600, 3'000, 5'000'000);
             ready.idlePort = ready.maker->send<Wire::Port::Create>(RemoteId(kIdleInterface), std::string("idle"));
             ready.step = [first = made.first](Ready& at) {
                 Client reader(at.server->host(), at.server->port(), kTimeoutSeconds);
                 reader.send<Wire::HTTP::Client::GetRequestStatus>(first);
             };
             return ready;
         }});

    enum class End { PortRemoval, ServerRemoval, ConnectionClose };
    const auto flows = [](const std::string& name, int count, bool lossy, End end,
                          std::int32_t sessions = kMostSessions) {
        return Case{name, [=] {
                        Ready ready;
                        ready.server = std::make_unique<sim::SimServer>(Config(lossy ? 50'000 : 0));
                        ready.maker =
                            std::make_unique<Client>(ready.server->host(), ready.server->port(), kTimeoutSeconds);
                        const long long seconds = lossy ? 600 : 10;
                        const Flows made = MakeFlows(*ready.maker, count, lossy, sessions, seconds);
                        ready.moveNs = seconds * kSecondNs;
                        ready.step = [made, end](Ready& at) {
                            switch (end) {
                            case End::PortRemoval:
                                at.maker->send<Wire::Port::Destroy>(made.clientsPort);
                                break;
                            case End::ServerRemoval:
                                at.maker->send<Wire::HTTP::MultiServer::Destroy>(made.server);
                                break;
                            case End::ConnectionClose:
                                CloseMaker(at);
                                break;
                            }
                        };
                        return ready;
                    }};
    };
    const std::string lossy = "200 lossy flows ended one after another, 600 s in, then ";
    cases.push_back(flows(lossy + "their server's removal", kLossyFlows, true, End::ServerRemoval));
    cases.push_back(flows(lossy + "their port's removal", kLossyFlows, true, End::PortRemoval));
    cases.push_back(flows(lossy + "their connection's close", kLossyFlows, true, End::ConnectionClose));
    const std::string hundred = "200 lossy flows of 100 sessions ended one after another, 600 s in, then ";
    cases.push_back(flows(hundred + "their server's removal", kLossyFlows, true, End::ServerRemoval, 100));
    cases.push_back(flows(hundred + "their port's removal", kLossyFlows, true, End::PortRemoval, 100));
    cases.push_back(flows(hundred + "their connection's close", kLossyFlows, true, End::ConnectionClose, 100));
    for (const int count : {1'000, 2'000, 5'000}) {
        cases.push_back(flows(std::to_string(count) + " running flows, then their connection's close", count, false,
                              End::ConnectionClose));
    }
    return cases;
}

// The lengths of the catch-up's turns (ms), in process, over 200 lossy flows
// of `sessions` concurrent sessions ended one after another, 600 s in.
std::vector<double> TurnLengths(std::int32_t sessions)
{
    sim::SimServer server(Config(50'000));
    Client maker(server.host(), server.port(), kTimeoutSeconds);
    MakeFlows(maker, kLossyFlows, true, sessions, 600);
    return server.withState([&](sim::SimState& state) {
        state.clock().advance(600 * kSecondNs);
        std::vector<double> lengths;
        for (bool done = false; !done;) {
            sim::TurnBudget turn;
            const long long began = BurstmillBench::MonotonicNowNs();
            try {
                state.catchUp(turn);
                done = true;
            } catch (const sim::ServeLater&) {
            }
            lengths.push_back(static_cast<double>(BurstmillBench::MonotonicNowNs() - began) / 1e6);
        }
        return lengths;
    });
}

double Percentile(std::vector<double> values, double share)
{
    std::sort(values.begin(), values.end());
    return values[static_cast<std::size_t>(share * static_cast<double>(values.size() - 1))];
}

// Prints and reports the turns' figures of one shape; whether the median met its goal.
bool ReportTurns(const std::string& shape, std::int32_t sessions)
{
    std::vector<double> medians;
    std::vector<double> tails;
    std::vector<double> counts;
    for (int run = 0; run < kRuns; ++run) {
        const std::vector<double> lengths = TurnLengths(sessions);
        medians.push_back(Percentile(lengths, 0.5));
        tails.push_back(Percentile(lengths, 0.99));
        counts.push_back(static_cast<double>(lengths.size()));
    }
    const double median = BurstmillBench::MedianOf(medians);
    const bool met = median <= kTurnGoalMs;
    std::printf("%s: turns of %.2f ms (median; goal: at most %.0f ms), 99th percentile %.2f ms, %.0f turns\n",
                shape.c_str(), median, kTurnGoalMs, BurstmillBench::MedianOf(tails), BurstmillBench::MedianOf(counts));
    BurstmillBench::PrintFigureLine("http_catchup_bench", shape + ": the catch-up's turns, median", "ms", medians,
                                    "<= 2", met);
    BurstmillBench::PrintFigureLine("http_catchup_bench", shape + ": the catch-up's turns, 99th percentile", "ms",
                                    tails);
    BurstmillBench::PrintFigureLine("http_catchup_bench", shape + ": the catch-up's turns", "turns", counts);
    return met;
}

} // namespace

int main(int argc, char** argv)
try {
    const std::string only = argc > 1 ? argv[1] : "";
    std::printf("%-80s %12s %22s\n", "case", "ms whole", "ms longest other wait");
    bool met = true;
    for (const Case& row : Cases()) {
        if (row.name.find(only) == std::string::npos) {
            continue;
        }
        std::vector<double> wholeMs;
        std::vector<double> waitMs;
        for (int run = 0; run < kRuns; ++run) {
            Ready ready = row.prepare();
            const BurstmillBench::OtherClientWait measured = Measure(ready);
            wholeMs.push_back(measured.requestMs);
            waitMs.push_back(measured.longestWaitMs);
        }
        const double whole = BurstmillBench::MedianOf(wholeMs);
        const double wait = BurstmillBench::MedianOf(waitMs);
        std::printf("%-80s %12.1f %22.2f\n", row.name.c_str(), whole, wait);
        const bool wholeMet = whole <= kWholeGoalMs;
        const bool waitMet = wait <= kWaitGoalMs;
        met = met && wholeMet && waitMet;
        BurstmillBench::PrintFigureLine("http_catchup_bench", row.name + ": the whole catch-up", "ms", wholeMs,
                                        "<= 2000", wholeMet);
        BurstmillBench::PrintFigureLine("http_catchup_bench", row.name + ": longest wait of another connection", "ms",
                                        waitMs, "<= 100", waitMet);
    }
    if (!only.empty()) {
        return met ? 0 : 1;
    }
    met = ReportTurns("200 lossy flows ended one after another, 600 s in", kMostSessions) && met;
    met = ReportTurns("200 lossy flows of 100 sessions ended one after another, 600 s in", 100) && met;
    return met ? 0 : 1;
} catch (const Korbalux::RPC::Exception& error) {
    std::fprintf(stderr, "http_catchup_bench: %s: %s\n", error.what(), error.getMessage().c_str());
    return 2;
} catch (const std::exception& error) {
    std::fprintf(stderr, "http_catchup_bench: %s\n", error.what());
    return 2;
}
