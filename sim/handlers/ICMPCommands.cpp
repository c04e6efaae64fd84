// The ICMP echo sessions of the ports' IPv4 protocols (sim/icmp/).
//
// A session needs the port's IPv4 protocol. Values outside what a sender can
// put in a packet are refused with InvalidConfig; the destination and the
// loop's timing cannot change while the loop runs (ConfigAttemptedDuringRun);
// sending without a destination is IncompleteConfig.

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

#include "common/IPv4Address.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/icmp/EchoNetwork.h"
#include "sim/icmp/EchoSessionObject.h"
#include "sim/objects/IPv4Objects.h"
#include "sim/objects/PortObject.h"

namespace sim {

namespace {

using Korbalux::IPv4Address;
using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;
namespace Wire = wire::ICMPv4;

// The largest echo data of an IPv4 packet: 65535 - 20 (IPv4) - 8 (ICMP).
constexpr std::int32_t kMaxDataSize = 65507;

// The session with every running loop counted up to now.
EchoSessionObject& Session(CommandContext& context, const RemoteId& id) {
    EchoSessionObject& session = context.state.objects().get<EchoSessionObject>(id);
    CatchUpEchoLoops(context.state);
    return session;
}

template <typename T>
T InRange(T value, T low, T high) {
    if (value < low || value > high) {
        throw Errors::InvalidConfig(value);
    }
    return value;
}

void RequireStopped(const EchoSessionObject& session) {
    if (session.loopRunning) {
        throw Errors::ConfigAttemptedDuringRun();
    }
}

void RequireDestination(const EchoSessionObject& session) {
    if (!session.destination) {
        throw Errors::IncompleteConfig();
    }
}

Wire::Snapshot SnapshotOf(const EchoCounters& counters) {
    return {counters.rxRequests, counters.rxReplies, counters.txRequests, counters.txReplies};
}

}  // namespace

void RegisterICMPCommands(CommandTable& table) {
    // The port's id and the identifier, which is not checked (the client's
    // sequence wraps at 16 bits, a script may pass anything).
    table.add<Wire::CreateSession>([](CommandContext& context, const RemoteId& portId, std::int32_t identifier) {
        ObjectTable& objects = context.state.objects();
        PortObject& port = objects.get<PortObject>(portId);
        for (const RemoteId& child : port.children()) {
            if (objects.find<IPv4ProtocolObject>(child)) {
                return objects.createChild<EchoSessionObject>(port, context.connection.id(), child, identifier).id();
            }
        }
        throw Errors::IncompleteConfig();
    });
    table.add<Wire::DestroySession>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<EchoSessionObject>(id);
        context.state.objects().destroy(id);
    });

    table.add<Wire::SetDestinationIP>([](CommandContext& context, const RemoteId& id, const std::string& text) {
        EchoSessionObject& session = Session(context, id);
        if (!IPv4Address::IsValidAddress(text)) {
            throw Errors::BadIPv4Address();
        }
        RequireStopped(session);
        session.destination = IPv4Address::FromString(text);
    });
    table.add<Wire::SetTTL>([](CommandContext& context, const RemoteId& id, std::int32_t ttl) {
        Session(context, id).ttl = InRange(ttl, 1, 255);
    });
    table.add<Wire::SetTypeOfService>([](CommandContext& context, const RemoteId& id, std::int32_t value) {
        Session(context, id).typeOfService = InRange(value, 0, 255);
    });
    table.add<Wire::SetDataSize>([](CommandContext& context, const RemoteId& id, std::int32_t size) {
        Session(context, id).dataSize = InRange(size, 0, kMaxDataSize);
    });
    table.add<Wire::SetEchoLoopInterval>([](CommandContext& context, const RemoteId& id, long long intervalNs) {
        EchoSessionObject& session = Session(context, id);
        RequireStopped(session);
        session.loopIntervalNs = InRange(intervalNs, 1LL, std::numeric_limits<long long>::max());
    });
    table.add<Wire::SetEchoLoopCount>([](CommandContext& context, const RemoteId& id, long long count) {
        EchoSessionObject& session = Session(context, id);
        RequireStopped(session);
        session.loopCount = InRange(count, 0LL, std::numeric_limits<long long>::max());
    });

    table.add<Wire::SendEchoRequest>([](CommandContext& context, const RemoteId& id) {
        EchoSessionObject& session = Session(context, id);
        RequireDestination(session);
        SendEchoRequests(context.state, session, 1);
    });
    // The first request goes at once; starting a running loop starts it over.
    table.add<Wire::StartEchoLoop>([](CommandContext& context, const RemoteId& id) {
        EchoSessionObject& session = Session(context, id);
        RequireDestination(session);
        session.loopRunning = true;
        session.loopStartNs = context.state.clock().nowNs();
        session.loopSent = 0;
        CatchUpEchoLoops(context.state);
    });
    // Stopping a loop that does not run is no error.
    table.add<Wire::StopEchoLoop>([](CommandContext& context, const RemoteId& id) {
        Session(context, id).loopRunning = false;
    });
    table.add<Wire::ClearStats>([](CommandContext& context, const RemoteId& id) {
        Session(context, id).counters = EchoCounters{};
    });
    table.add<Wire::GetStats>(
        [](CommandContext& context, const RemoteId& id) { return SnapshotOf(Session(context, id).counters); });
    table.addBatched<Wire::SessionInfo::GetCumulativeSnapshot>([](CommandContext& context, const RemoteId& id) {
        const EchoCounters& counters = Session(context, id).counters;
        return Wire::ICMPv4Result{context.state.clock().nowNs(), SnapshotOf(counters)};
    });
}

}  // namespace sim
