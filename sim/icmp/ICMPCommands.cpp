// The ICMP and ICMPv6 echo sessions of the ports' IPv4 and IPv6 protocols
// (sim/icmp/). Both families are served by one set of handlers over the
// family's wire traits, the ones the library sends by
// (communication/commands/ICMP.h, ICMPv6.h).
//
// A session needs the port's protocol of its family. Values outside what a
// sender can put in a packet are refused with InvalidConfig; the destination
// and the loop's timing cannot change while the loop runs
// (ConfigAttemptedDuringRun), nor the IPv6 traffic class while the port runs;
// sending without a destination is IncompleteConfig.

#include <cstdint>
#include <limits>
#include <string>
#include <tuple>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/icmp/EchoNetwork.h"
#include "sim/icmp/EchoSessionObject.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;
namespace Errors = Korbalux::Communication;

template <typename Session>
void RequireStopped(const Session& session)
{
    if (session.loopRunning) {
        throw Errors::ConfigAttemptedDuringRun();
    }
}

// A setting's check: InvalidConfig naming the setting unless the value lies in [low, high].
template <typename T>
auto Within(const char* setting, T low, T high)
{
    return [setting, low, high](const T& value) { RequireWithin(setting, value, low, high); };
}

// A loop setting's check: ConfigAttemptedDuringRun while the loop runs (counted
// up to now, so a loop that has sent its count is over), then `check`.
template <typename Check>
auto WhileStopped(Check check)
{
    return [check](CommandContext& context, const auto& session, const auto& value) {
        CatchUpEchoLoops(context.state);
        RequireStopped(session);
        check(value);
    };
}

template <typename Session>
void RequireDestination(const Session& session)
{
    if (!session.destination) {
        throw Errors::IncompleteConfig();
    }
}

// Commands: the family's wire traits (communication/commands/ICMP.h,
// ICMPv6.h); Family: its simulated session's traits.
template <typename Commands, typename Family>
struct EchoHandlers {
    using Session = BasicEchoSession<Family>;
    using Address = typename Family::Address;

    // The session with every running loop counted up to now.
    static Session& Find(CommandContext& context, const RemoteId& id)
    {
        Session& session = context.state.objects().get<Session>(id);
        CatchUpEchoLoops(context.state);
        return session;
    }

    static typename Commands::Snapshot SnapshotOf(const EchoCounters& counters)
    {
        return {counters.rxRequests, counters.rxReplies, counters.txRequests, counters.txReplies};
    }

    static void Register(CommandTable& table)
    {
        // The port's id and the identifier, which is not checked (the client's
        // sequence wraps at 16 bits, a script may pass anything).
        table.add<typename Commands::Create>(
            [](CommandContext& context, const RemoteId& portId, std::int32_t identifier) {
                ObjectTable& objects = context.state.objects();
                PortObject& port = objects.get<PortObject>(portId);
                for (const RemoteId& child : port.children()) {
                    if (objects.find<typename Family::Protocol>(child)) {
                        return objects.createChild<Session>(port, context.connection.id(), child, identifier).id();
                    }
                }
                throw Errors::IncompleteConfig();
            });
        table.add<typename Commands::Destroy>([](CommandContext& context, const RemoteId& id) {
            context.state.objects().get<Session>(id);
            context.state.objects().destroy(id);
        });

        table.add<typename Commands::SetDestination>(
            [](CommandContext& context, const RemoteId& id, const std::string& text) {
                Session& session = Find(context, id);
                if (!Address::IsValidAddress(text)) {
                    throw typename Family::BadAddress();
                }
                RequireStopped(session);
                session.destination = Address::FromString(text);
            });
        // The plain settings: a field of the session each, written once its
        // check passed.
        table.addFieldSet<typename Commands::SetHopLimitCommand, Session>(&Session::hopLimit,
                                                                          Within("hop limit", 1, 255));
        table.addFieldSet<typename Commands::SetTrafficClassCommand, Session>(
            &Session::trafficClass, [](CommandContext& context, const Session& session, std::int32_t value) {
                if constexpr (Commands::kTrafficClassOnlyWhilePortStopped) {
                    const auto& protocol = context.state.objects().get<typename Family::Protocol>(session.protocol);
                    if (context.state.objects().get<PortObject>(protocol.port).running) {
                        throw Errors::ConfigAttemptedDuringRun();
                    }
                }
                RequireWithin("traffic class", value, 0, 255);
            });
        table.addFieldSet<typename Commands::SetSize, Session>(&Session::dataSize,
                                                               Within("data size", 0, Family::kMaxDataSize));
        table.addFieldSet<typename Commands::SetLoopInterval, Session>(
            &Session::loopIntervalNs,
            WhileStopped(Within("loop interval", 1LL, std::numeric_limits<long long>::max())));
        table.addFieldSet<typename Commands::SetLoopCount, Session>(
            &Session::loopCount, WhileStopped(Within("loop count", 0LL, std::numeric_limits<long long>::max())));

        table.add<typename Commands::Send>([](CommandContext& context, const RemoteId& id) {
            Session& session = Find(context, id);
            RequireDestination(session);
            SendEchoRequests(context.state, session, 1, context.state.clock().nowNs(), 1);
        });
        // The first request goes at once; starting a running loop starts it over.
        table.add<typename Commands::Start>([](CommandContext& context, const RemoteId& id) {
            Session& session = Find(context, id);
            RequireDestination(session);
            session.loopRunning = true;
            session.loopStartNs = context.state.clock().nowNs();
            session.loopSent = 0;
            CatchUpEchoLoops(context.state);
            context.state.traffic().wakeScheduledSenders();
        });
        // Stopping a loop that does not run is no error.
        table.add<typename Commands::Stop>(
            [](CommandContext& context, const RemoteId& id) { Find(context, id).loopRunning = false; });
        table.add<typename Commands::Clear>(
            [](CommandContext& context, const RemoteId& id) { Find(context, id).counters = EchoCounters{}; });
        table.add<typename Commands::GetCounters>(
            [](CommandContext& context, const RemoteId& id) { return SnapshotOf(Find(context, id).counters); });
        table.addBatched<typename Commands::GetSnapshot>([](CommandContext& context, const RemoteId& id) {
            const EchoCounters& counters = Find(context, id).counters;
            return typename Commands::Result{context.state.clock().nowNs(), SnapshotOf(counters)};
        });
        table.template changeNoFigure<typename Commands::GetSnapshot>();
    }
};

} // namespace

void RegisterICMPCommands(CommandTable& table)
{
    EchoHandlers<wire::ICMPv4::EchoCommands, IPv4Echo>::Register(table);
    EchoHandlers<wire::ICMPv6::EchoCommands, IPv6Echo>::Register(table);
}

} // namespace sim
