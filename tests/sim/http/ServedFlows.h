#pragma once

// What the multi-session tests of the simulator share: a started multi-session
// server on a manual clock and flows towards it, its totals added up at once
// for comparison, and the counters where two samples differ.

#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "communication/commands/HTTPMulti.h"
#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "sim/SimState.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpMultiTotals.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::testing {

namespace MultiClient = Wire::HTTP::MultiClient;
namespace MultiServer = Wire::HTTP::MultiServer;
using MultiId = MultiClient::CounterId;

inline constexpr long long kFlowsSecondNs = 1'000'000'000LL;
inline constexpr long long kFlowsMs = 1'000'000LL;
// The traffic interface every host is a port of (the default set's second trunk one).
inline constexpr long long kFlowsInterface = 4;
// The counters where two maps differ, by name ("" where none does).
inline std::string Differences(const MultiCounters& got, const MultiCounters& expected)
{
    std::ostringstream text;
    for (std::size_t n = 0; n < expected.size(); ++n) {
        const MultiId id = expected.keys()[n];
        const long long* value = got.find(id);
        if (value == nullptr || *value != expected.values()[n]) {
            text << id << ": " << (value != nullptr ? std::to_string(*value) : "none") << " instead of "
                 << expected.values()[n] << "; ";
        }
    }
    if (got.size() != expected.size()) {
        text << got.size() << " counters instead of " << expected.size();
    }
    return text.str();
}

inline long long Of(const MultiCounters& counters, MultiId id) { return *counters.find(id); }

// A started multi-session server at 10.0.0.2 on a manual clock, and flows
// towards it from hosts of their own (each host a port: destroying it takes
// its flow along).
struct ServedFlows {
    explicit ServedFlows(long long lossPpm = 0) : server(Config(lossPpm)), setup(Connect(server))
    {
        serving = setup->send<MultiServer::Create>(Host(*setup, "10.0.0.2"));
        setup->send<MultiServer::Start>(serving);
    }

    static SimConfig Config(long long lossPpm)
    {
        SimConfig config = ManualClock();
        config.traffic.link.latencyNs = kFlowsMs;
        config.traffic.link.lossPpm = static_cast<int>(lossPpm);
        return config;
    }

    RemoteId Host(const Client& by, const std::string& address)
    {
        const RemoteId port = by.send<Wire::Port::Create>(RemoteId(kFlowsInterface), std::string("served flows"));
        const RemoteId ipv4 = by.send<Wire::IPv4::AddIPv4Protocol>(port);
        by.send<Wire::IPv4::SetIP>(ipv4, address);
        by.send<Wire::IPv4::SetNetmask>(ipv4, std::string("255.255.255.0"));
        return port;
    }

    // A flow of `connections` sessions of `sessionBytes` towards the server,
    // made on `by` on `port`, shaped further by `shape`, started.
    RemoteId Flow(const Client& by, const RemoteId& port, long long sessionBytes, long long connections,
                  const std::function<void(const RemoteId&)>& shape = {})
    {
        const RemoteId flow = by.send<MultiClient::Create>(port);
        Start(by, flow, sessionBytes, connections, shape);
        return flow;
    }
    // The same of a client made before.
    void Start(const Client& by, const RemoteId& flow, long long sessionBytes, long long connections,
               const std::function<void(const RemoteId&)>& shape = {})
    {
        by.send<MultiClient::SetRemoteAddress>(flow, std::string("10.0.0.2"));
        by.send<MultiClient::SetRemotePort>(flow, 80);
        by.send<MultiClient::SetSessionSize>(flow, sessionBytes);
        by.send<MultiClient::SetCumulativeConnectionLimit>(flow, connections);
        if (shape) {
            shape(flow);
        }
        by.send<MultiClient::Start>(flow);
    }

    MultiCounters Served(const Client& by)
    {
        return by.send<MultiServer::Results::GetCumulativeSnapshot>(serving).counters;
    }

    // The server's total at `atNs`, added up at once, on the lines as they
    // stand; `counting` anew: each flow counted at that moment, whatever the
    // server kept of flows in which nothing more happens.
    MultiCounters TotalAt(long long atNs, bool counting = false)
    {
        return server.withState([&](SimState& state) {
            SettleHttpLines(state);
            TurnBudget unlimited(1LL << 60);
            TotalProgress progress;
            HttpMultiServerObject& object = state.objects().get<HttpMultiServerObject>(serving);
            const std::vector<ServedFlow> kept = object.flows;
            if (counting) {
                for (ServedFlow& served : object.flows) {
                    ServedFlow anew;
                    anew.flow = served.flow;
                    served = anew;
                }
            }
            const MultiCounters total = ServerTotalAt(state, object, atNs, unlimited, progress);
            object.flows = kept;
            return total;
        });
    }

    // Flows of 2^31 - 1 concurrent sessions of ten segments from 10.0.0.1,
    // the n-th of them running for n + 1 seconds.
    std::vector<RemoteId> FlowsEndingOneAfterAnother(int count)
    {
        const RemoteId host = Host(*setup, "10.0.0.1");
        std::vector<RemoteId> flows;
        for (int n = 0; n < count; ++n) {
            flows.push_back(Flow(*setup, host, 10 * 1460, 0, [&](const RemoteId& flow) {
                setup->send<MultiClient::SetMaximumConcurrentRequests>(flow, 2147483647);
                setup->send<MultiClient::SetTotalDuration>(flow, (n + 1) * kFlowsSecondNs);
            }));
        }
        return flows;
    }

    SimServer server;
    std::unique_ptr<Client> setup;
    RemoteId serving;
};

// The link loses 5 % of the segments.
inline constexpr long long kFlowsLossyPpm = 50'000;

} // namespace sim::testing
