// "Sim.Http.*": what the HTTP objects carried by now, for tests that read it
// before the HTTP and TCP result commands exist. Each answers LIST of
// LIST[STRING name, INT64 value]; trees in sim/README.md.

#include <string>
#include <tuple>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpTraffic.h"
#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
using Named = std::vector<std::tuple<std::string, long long>>;

// The active row adds connections still being set up to the running sessions: 3 active and 2
// connecting read as 5. The sum is taken in the wide type and clamped, so two large counts cannot
// overflow.
Named FlowRows(const FlowCounters& counters)
{
    return {{"connections", counters.connections},
            {"sessionsCompleted", counters.sessionsCompleted},
            {"sessionsFailed", counters.sessionsFailed},
            {"sessionsAborted", counters.sessionsAborted},
            {"sessionsActive", traffic::Clamp(traffic::Wide(counters.sessionsActive) + counters.connecting)},
            {"bytes", counters.bytes},
            {"dataSegments", counters.dataSegments},
            {"sentBytes", counters.sentBytes},
            {"sentSegments", counters.sentSegments},
            {"retransmissions", counters.retransmissions},
            {"roundTripNs", counters.roundTripNs}};
}

} // namespace

// Each command brings the state it reads up to the clock before it takes the counters. An object
// that has no transfer or flow answers an empty list, which a test can tell from rows of zeros.
void RegisterHttpControlCommands(CommandTable& table)
{
    // LIST[client id]: the request's counters (sim/tcp/TcpTransfer.h); the
    // times -1 while not reached, the pace and segment size 0 without a path.
    table.addControl("Sim.Http.Client", [](CommandContext& context, const RemoteId& id) {
        HttpClientObject& client = context.state.objects().get<HttpClientObject>(id);
        // Fired before the transfer is tested, so that a transfer it sets up is not missed by the
        // test below.
        FireHttpSchedule(context.state, client);
        if (!client.transfer) {
            return Named{};
        }
        const TcpTransfer& transfer = *client.transfer;
        const TransferCounters counters = transfer.countersAt(context.state.clock().nowNs());
        // The last two rows read the planned path, which has a segment size and a pace to show
        // only once the outcome is a connection; other outcomes give 0.
        const bool connected = transfer.path.outcome == PathOutcome::Connected;
        return Named{{"startNs", transfer.startNs},
                     {"connectedNs", counters.connectedNs},
                     {"endNs", counters.endNs},
                     {"bytes", counters.bytes},
                     {"dataSegments", counters.dataSegments},
                     {"retransmissions", counters.retransmissions},
                     {"roundTripNs", counters.roundTripNs},
                     {"segmentBytes", connected ? transfer.path.segmentBytes : 0},
                     {"paceNs", connected ? transfer.path.stream.currentPaceNs() : 0}};
    });
    // LIST[multi-session client id]: the flow's counters (sim/http/HttpFlow.h).
    table.addControl("Sim.Http.Flow", [](CommandContext& context, const RemoteId& id) {
        // Settled before the counters are read, because a flow's counts follow from the pace its
        // slots were last given.
        SettleHttpLines(context.state);
        const HttpMultiClientObject& client = context.state.objects().get<HttpMultiClientObject>(id);
        return client.flow ? FlowRows(client.flow->countersAt(context.state.clock().nowNs())) : Named{};
    });
    // LIST[server id of either kind]: what it served, the flows and requests
    // that reached it summed.
    table.addControl("Sim.Http.Served", [](CommandContext& context, const RemoteId& id) {
        // The object itself is not used: the lookup asks for the id as a listener, of either kind,
        // before anything is summed.
        context.state.objects().get<HttpListener>(id);
        SettleHttpLines(context.state);
        const long long nowNs = context.state.clock().nowNs();
        FlowCounters served;
        for (const HttpMultiClientObject* client : context.state.objects().all<HttpMultiClientObject>()) {
            if (client->flow && client->flow->listener() == id) {
                FlowCounters counters = client->flow->countersAt(nowNs);
                // An attempt that failed is no connection of this server: a flow with 5
                // connections, 2 of them failed, enters the sum as 3 and 0.
                counters.connections -= counters.sessionsFailed;
                counters.sessionsFailed = 0;
                served += counters;
            }
        }
        for (const HttpClientObject* client : context.state.objects().all<HttpClientObject>()) {
            // A request without a session at this moment adds nothing, not even a connection. One
            // that counts adds to the connection, byte, segment and retransmission rows; the
            // session rows and the round trip come from the flows alone.
            if (client->transfer && client->transfer->path.listener == id && client->transfer->hasSessionAt(nowNs)) {
                const TransferCounters counters = client->transfer->countersAt(nowNs);
                ++served.connections;
                served.bytes += counters.bytes;
                served.dataSegments += counters.dataSegments;
                // What was sent is asked for separately, as it can differ from what countersAt
                // reports while segments are on their way.
                const TransferCounters sent = client->transfer->sentBy(nowNs);
                served.sentBytes += sent.bytes;
                served.sentSegments += sent.dataSegments;
                served.retransmissions += counters.retransmissions;
            }
        }
        return FlowRows(served);
    });
}

} // namespace sim
