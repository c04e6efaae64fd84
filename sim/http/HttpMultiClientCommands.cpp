// The multi-session HTTP clients (flows) of the ports
// (communication/commands/HTTPMulti.h). A flow runs as sim/http/HttpFlow.h
// tells, towards the server sim/tcp/TcpPath.h finds when it begins. Starting
// needs a remote address and port (IncompleteConfig); a flow that runs cannot
// be started again (InProgressError) nor its settings changed
// (ConfigAttemptedDuringRun); the type of service only changes while the port
// is stopped.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/http/HttpGoneFlows.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpMultiResults.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpSettingRows.h"
#include "sim/http/HttpSettings.h"
#include "sim/http/HttpTraffic.h"
#include "sim/port/PortObject.h"
#include "sim/tcp/TcpPath.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace FlowWire = wire::HTTP::MultiClient;

// Brings the shared lines up to the present moment before asking the flow, because a new pace can
// move a flow's end and so the state it reports. A client without a flow counts as Finished here;
// GetStatus tests for that case itself before it calls this.
FlowState FlowStateOf(SimState& state, const HttpMultiClientObject& client)
{
    SettleHttpLines(state);
    return client.flow ? client.flow->stateAt(state.clock().nowNs()) : FlowState::Finished;
}

// Tells whether a flow stands in the way of a start or a settings change. It only catches up with
// the moments before the present and leaves the sharing at the present itself to a later settling,
// so a batch of starts or setting changes at one moment does not share the lines once per command.
bool FlowRuns(SimState& state, const HttpMultiClientObject& client)
{
    if (!client.flow) {
        return false;
    }
    // Where it stands now follows from the moments before.
    CatchUpHttpLines(state);
    const FlowState now = client.flow->stateAt(state.clock().nowNs());
    // A flow still waiting out its initial wait counts as running, so it refuses a second start
    // and new settings just as one that already sends does.
    return now == FlowState::Scheduled || now == FlowState::Running;
}

// The guard handed to the setting rows below. A client that never started, or whose flow finished
// or was stopped, passes.
void RequireFlowIdle(CommandContext& context, const HttpMultiClientObject& client)
{
    if (FlowRuns(context.state, client)) {
        throw Errors::ConfigAttemptedDuringRun();
    }
}

// Makes the check for settings where 0 is a legal value; for the connection limit and total size
// the line sharing reads 0 as no limit. The lambda is generic because the fields differ in integer
// type, and naming that type explicitly makes the bound 0 convert to it. Only the pointer to the
// setting's name is captured, so the text must live as long as the command table; the callers pass
// string literals.
auto NotNegative(const char* setting)
{
    return http::Guarded(RequireFlowIdle, [setting](const auto& value) {
        RequireAtLeast<std::decay_t<decltype(value)>>(setting, value, 0);
    });
}

// The same for settings where 0 is refused as well.
auto AtLeastOne(const char* setting)
{
    return http::Guarded(RequireFlowIdle, [setting](std::int32_t value) { RequireAtLeast(setting, value, 1); });
}

// Replaces the client's flow with a new one. The refusals come first, so a start that is refused
// leaves the old flow, its history and its server's list as they were. From there the order
// matters: plan, close the history of the old flow, hand the old flow over, create the new one,
// enter it at its server, and last tell the line sharing.
void StartFlow(CommandContext& context, HttpMultiClientObject& client)
{
    if (FlowRuns(context.state, client)) {
        throw Errors::InProgressError();
    }
    if (client.remoteAddress.empty()) {
        throw Refusal<Errors::IncompleteConfig>("RemoteAddress");
    }
    if (client.remotePort == 0) {
        throw Refusal<Errors::IncompleteConfig>("RemotePort");
    }
    const long long nowNs = context.state.clock().nowNs();
    // The path is planned for the moment the initial wait is over, while the flow itself is
    // created at the present one: at 5 s with a wait of 2 s, the plan is made for 7 s.
    const TcpPathPlan plan = PlanFlow(context.state, client, nowNs + client.initialWaitNs);
    // Its history takes the figures of the flow before up to now first.
    context.state.samplers().restarted(context.state, client.id(), nowNs, Restart::Counting);
    // The old flow has ended but may still hold shares. If it ended at 10 s, its last share runs
    // until 10.2 s and one way takes 5 ms, NoteGoneFlow makes it due at 10.215 s.
    if (client.flow) {
        // What the flow before may still send keeps its share; its server
        // lets go of it once it may.
        NoteGoneFlow(context.state, client.flow);
        // Has to follow NoteGoneFlow, which finds the flow at its server by this very pointer; the
        // move leaves the client without a flow until the next statement.
        KeepSharing(context.state, std::move(client.flow));
    }
    // The client and its server's list share ownership, so the server can go on counting the flow
    // after the client has started another.
    client.flow = std::make_shared<HttpFlow>(nowNs, client, plan, DownloadsBody(client.method),
                                             context.state.settings<HttpSettings>().initialRtoNs);
    // Its server counts what it carries for as long as the server exists.
    if (plan.listener) {
        // Where the listener's id no longer leads to a multi-session server, the flow runs without
        // being entered anywhere.
        if (HttpMultiServerObject* server = context.state.objects().find<HttpMultiServerObject>(*plan.listener)) {
            ServedFlow& served = server->flows.emplace_back();
            served.flow = client.flow;
            // Serials only grow and entries are appended, so the list stays sorted by serial even
            // after older flows are let go of. The binary search in HttpGoneFlows.cpp depends on
            // that: with 7 flows served so far, this one gets serial 7 and the next gets 8.
            served.serial = server->flowsServed++;
        }
    }
    // It takes its slots' shares of its lines, the others leave them.
    HttpSharersChanged(context.state, nowNs);
}

} // namespace

// Fills the table with the flow commands. Most setters carry RequireFlowIdle; type of service and
// flow label are the exceptions.
void RegisterHttpMultiClientCommands(CommandTable& table)
{
    table.add<FlowWire::Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        return context.state.objects().createChild<HttpMultiClientObject>(port, context.connection.id(), portId).id();
    });
    table.add<FlowWire::Destroy>([](CommandContext& context, const RemoteId& id) {
        http::DestroyHttpObject<HttpMultiClientObject>(context, id);
    });
    table.addOn<FlowWire::Start, HttpMultiClientObject>(
        [](CommandContext& context, HttpMultiClientObject& client) { StartFlow(context, client); });
    table.addOn<FlowWire::Stop, HttpMultiClientObject>([](CommandContext& context, HttpMultiClientObject& client) {
        // The paces before now must be settled while the flow still holds its shares; only then
        // may stopping cut them off.
        CatchUpHttpLines(context.state);
        // Stopping a client that never started does nothing. The stopped flow stays with the
        // client, so that its state can still be read.
        if (client.flow) {
            client.flow->stop(context.state.clock().nowNs());
            HttpSharersChanged(context.state, context.state.clock().nowNs());
        }
    });
    table.addOn<FlowWire::GetStatus, HttpMultiClientObject>(
        [](CommandContext& context, const HttpMultiClientObject& client) {
            // Tested ahead of FlowStateOf, which would report a client that never started as
            // Finished.
            if (!client.flow) {
                return static_cast<std::int32_t>(FlowWire::Status::Configuration);
            }
            switch (FlowStateOf(context.state, client)) {
            case FlowState::Scheduled:
                return static_cast<std::int32_t>(FlowWire::Status::Scheduled);
            case FlowState::Running:
                return static_cast<std::int32_t>(FlowWire::Status::Running);
            case FlowState::Finished:
                return static_cast<std::int32_t>(FlowWire::Status::Finished);
            // Leaves the switch for the return below it, which also gives the function a value on
            // every path.
            case FlowState::Stopped:
                break;
            }
            return static_cast<std::int32_t>(FlowWire::Status::Stopped);
        });
    table.addOn<FlowWire::IsFinished, HttpMultiClientObject>(
        [](CommandContext& context, const HttpMultiClientObject& client) {
            // False before the first start, and true after a Stop too, since anything neither
            // scheduled nor running counts as finished here.
            return client.flow != nullptr && !FlowRuns(context.state, client);
        });
    // A flow's state is what the sharing of its lines made of it by now:
    // reading it changes no figure.
    table.changeNoFigure<FlowWire::GetStatus, FlowWire::IsFinished>();
    table.addFieldSet<FlowWire::SetTotalDuration, HttpMultiClientObject>(&FlowSettings::totalDurationNs,
                                                                         NotNegative("total duration"));
    table.addFieldSet<FlowWire::SetTotalSize, HttpMultiClientObject>(&FlowSettings::totalSize,
                                                                     NotNegative("total size"));
    table.addFieldSet<FlowWire::SetSessionDuration, HttpMultiClientObject>(&FlowSettings::sessionDurationNs,
                                                                           NotNegative("session duration"));
    table.addFieldSet<FlowWire::SetSessionSize, HttpMultiClientObject>(&FlowSettings::sessionSize,
                                                                       NotNegative("session size"));
    table.addFieldSet<FlowWire::SetSessionRateLimit, HttpMultiClientObject>(&FlowSettings::sessionRateLimit,
                                                                            NotNegative("session rate limit"));
    table.addFieldSet<FlowWire::SetMaximumConcurrentRequests, HttpMultiClientObject>(&FlowSettings::concurrency,
                                                                                     AtLeastOne("concurrent requests"));
    table.addFieldSet<FlowWire::SetCumulativeConnectionLimit, HttpMultiClientObject>(&FlowSettings::connectionLimit,
                                                                                     NotNegative("connection limit"));
    table.addField<FlowWire::SetMaximumConcurrentConnectionAttempts, FlowWire::GetMaximumConcurrentConnectionAttempts,
                   HttpMultiClientObject>(&FlowSettings::connectionAttempts,
                                          AtLeastOne("concurrent connection attempts"));
    table.addFieldSet<FlowWire::SetRemoteAddress, HttpMultiClientObject>(
        &FlowSettings::remoteAddress, http::Guarded(RequireFlowIdle, [](const std::string& address) {
            if (!IsAddressText(address)) {
                throw Refusal<Errors::BadIPAddress>(address);
            }
        }));
    table.addFieldSet<FlowWire::SetRemotePort, HttpMultiClientObject>(
        &FlowSettings::remotePort,
        http::Guarded(RequireFlowIdle, [](std::int32_t port) { RequireWithin("remote port", port, 1, 65535); }));
    table.addOn<FlowWire::SetLocalPortRange, HttpMultiClientObject>([](CommandContext& context,
                                                                       HttpMultiClientObject& client,
                                                                       std::int32_t minimum, std::int32_t maximum) {
        // Both ends are checked before either is written, so a refused range leaves the old one
        // whole. 5000 to 4000 is refused with the text "5000 > 4000"; equal ends pass as a range
        // of one port.
        RequireFlowIdle(context, client);
        RequireWithin("local port range minimum", minimum, 1, 65535);
        RequireWithin("local port range maximum", maximum, 1, 65535);
        if (minimum > maximum) {
            throw Refusal<Errors::InvalidRangeBoundaries>(std::to_string(minimum) + " > " + std::to_string(maximum));
        }
        client.localPortMin = minimum;
        client.localPortMax = maximum;
    });
    table.addOn<FlowWire::GetLocalPortRange, HttpMultiClientObject>(
        [](CommandContext&, const HttpMultiClientObject& client) {
            return std::vector<std::int32_t>{client.localPortMin, client.localPortMax};
        });
    table.addFieldSet<FlowWire::SetTypeOfService, HttpMultiClientObject>(
        &HttpMultiClientObject::typeOfService,
        [](CommandContext& context, const HttpMultiClientObject& client, std::int32_t value) {
            // What counts is the port's state, not the flow's: a running port refuses the change
            // even if this client has no flow.
            if (context.state.objects().get<PortObject>(client.port).running) {
                throw Errors::ConfigAttemptedDuringRun();
            }
            RequireWithin("type of service", value, 0, 255);
        });
    // The label has 20 bits, so the highest value is 1048575. No guard here: it may be set while a
    // flow runs.
    table.addFieldSet<FlowWire::SetFlowLabel, HttpMultiClientObject>(
        &HttpMultiClientObject::flowLabel, [](std::int32_t value) { RequireWithin("flow label", value, 0, 0xFFFFF); });
    table.addField<FlowWire::SetHTTPMethod, FlowWire::GetHTTPMethod, HttpMultiClientObject>(
        &FlowSettings::method, http::Guarded(RequireFlowIdle, [](const std::string& method) {
            // The comparison is exact, so "get" in lower case is refused.
            if (method != "GET" && method != "PUT" && method != "POST") {
                throw Errors::InvalidConfig(method);
            }
        }));
    table.addFieldSet<FlowWire::SetInitialTimeToWait, HttpMultiClientObject>(&FlowSettings::initialWaitNs,
                                                                             NotNegative("initial time to wait"));
    http::RegisterTcpOptionRows<FlowWire::Tcp, HttpMultiClientObject>(table, RequireFlowIdle);
    table.addField<FlowWire::Sampling::SetInterval, FlowWire::Sampling::GetInterval, HttpMultiClientObject>(
        &HttpMultiClientObject::samplingIntervalNs, http::Guarded(RequireFlowIdle, http::CheckInterval));
    table.addField<FlowWire::Sampling::SetBufferLength, FlowWire::Sampling::GetBufferLength, HttpMultiClientObject>(
        &HttpMultiClientObject::samplingBufferLength, http::Guarded(RequireFlowIdle, http::CheckBufferLength));
    RegisterHttpMultiResults(table);
}

} // namespace sim
