/*
 * Turns each command of a family into object-table lookups, checks and calls into MulticastEngine.
 * Commands that change a membership or read counters first let the engine catch up with fired
 * schedules, so they work on the state as of now. Sessions, schedules and counter objects become
 * children of the object they serve. The protocol's closing flag ties creation and destruction
 * together: it bars new children of the protocol and lets the last one to go take the protocol
 * with it.
 */
#pragma once

// The handlers of a multicast-membership family's commands, over the family's
// wire traits (communication/commands/Multicast.h) and its simulated traits
// (Family; sim/igmp/IGMPSim.h). Each family registers them once from its
// folder (RegisterIGMPCommands).
//
// A protocol object needs the layer-3 protocol of its family, one per layer-3
// protocol (ProtocolInUse for a second). A session's version must be the
// family's (InvalidConfig) and its group a multicast address; the sources of a
// filter, the session's or a listen schedule's, must be senders' addresses:
// neither a group nor the unspecified address (the family's BadAddress naming
// the address and what is wrong with it, as "group 10.1.1.1 is not a multicast
// address (224.0.0.0/4)"). Join and leave belong to the versions without source filters,
// listen to those with (NotAllowed otherwise), and so do their schedules; a
// listen schedule's filter cannot change while it is started
// (ConfigAttemptedDuringRun). A protocol object destroyed while it still has
// sessions or counters keeps them (and serves them) until the client has
// destroyed each, and then goes; it takes no new ones meanwhile (NotAllowed).

#include <type_traits>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/multicast/MulticastEngine.h"
#include "sim/multicast/MulticastObjects.h"

namespace sim {

// Holds no state of its own: everything lives in the object table and the clock, reached through
// the command's context.
template <typename Family>
struct MulticastHandlers {
    using Wire = typename Family::Wire;
    using Engine = MulticastEngine<Family>;
    using Protocol = typename Engine::Protocol;
    using Session = typename Engine::Session;
    using Schedule = typename Engine::Schedule;
    using Info = MulticastInfoObject<Family>;
    using Filter = typename Engine::Filter;
    using Address = typename Wire::Address;
    using RemoteId = Korbalux::RPC::RemoteId;

    // The session with every fired schedule applied.
    static Session& Find(CommandContext& context, const RemoteId& id)
    {
        // The reference is taken before the catch-up and used after it, so CatchUp must neither
        // destroy nor move sessions.
        Session& session = context.state.objects().template get<Session>(id);
        Engine::CatchUp(context.state);
        return session;
    }

    // Refuses both ways: join or leave (false) on a version with source filters, and listen (true)
    // on one without.
    static void RequireFilters(const Session& session, bool withFilters)
    {
        if (Family::HasSourceFilters(session.version) != withFilters) {
            throw Korbalux::Communication::NotAllowed();
        }
    }

    static void RequireGroup(const Address& group)
    {
        if (!Wire::IsGroup(group)) {
            throw Refusal<typename Family::BadAddress>("group " + group.toString() + " is not a multicast address (" +
                                                       Wire::kGroupRange + ")");
        }
    }

    // The first that is no sender's address refuses them all.
    static const std::vector<Address>& RequireSenders(const std::vector<Address>& sources)
    {
        // An empty list passes. With Exclude it then means every source, with Include none.
        for (const Address& source : sources) {
            if (Wire::IsGroup(source)) {
                throw Refusal<typename Family::BadAddress>("source " + source.toString() +
                                                           " is a multicast address, not a sender's");
            }
            // A default-constructed Address stands for the unspecified one here.
            if (source == Address()) {
                throw Refusal<typename Family::BadAddress>("source " + source.toString() +
                                                           " is the unspecified address, not a sender's");
            }
        }
        // Hands back the caller's own list, so the check can wrap an argument; the reference lives
        // no longer than that list.
        return sources;
    }

    // Translates the wire's filter mode into the membership's. The sources come by value, so a
    // schedule's own list can be passed in and the result assigned back to that schedule.
    static Filter FilterOf(typename Wire::FilterMode mode, std::vector<Address> sources)
    {
        // An enum from the wire can hold a value outside its enumerators; without this test the
        // conditional below would turn any such value into Include.
        if (mode != Wire::FilterMode::Exclude && mode != Wire::FilterMode::Include) {
            throw Korbalux::Communication::InvalidConfig(static_cast<int>(mode));
        }
        return Filter{mode == Wire::FilterMode::Exclude ? Filter::Mode::Exclude : Filter::Mode::Include,
                      std::move(sources)};
    }

    // The action alone decides which versions fit: Listen needs source filters, Join and Leave
    // need their absence. Checking at creation means the schedule needs no version check when its
    // filter is set later.
    static RemoteId CreateSchedule(CommandContext& context, const RemoteId& id, typename Schedule::Action action)
    {
        Session& session = Find(context, id);
        RequireFilters(session, action == Schedule::Action::Listen);
        return context.state.objects()
            .template createChild<Schedule>(session, context.connection.id(), session.id(), action)
            .id();
    }

    // Accepts created and prepared schedules as well as stopped ones; only Started is refused.
    // Firing does not itself change the state, so a schedule that has fired stays locked until it
    // is stopped or prepared again. The action is tested first, so a running join schedule gives
    // NotAllowed.
    static Schedule& StoppedListenSchedule(CommandContext& context, const RemoteId& id)
    {
        Schedule& schedule = context.state.objects().template get<Schedule>(id);
        if (schedule.action != Schedule::Action::Listen) {
            throw Korbalux::Communication::NotAllowed();
        }
        if (schedule.state == ScheduleObject::State::Started) {
            throw Korbalux::Communication::ConfigAttemptedDuringRun();
        }
        return schedule;
    }

    // The counters a counter object reads, as of now.
    template <typename Owner, typename Record>
    static Record Snapshot(CommandContext& context, const RemoteId& id)
    {
        ObjectTable& objects = context.state.objects();
        const Info& info = objects.template get<Info>(id);
        // Schedules that fired since the last command may still be unapplied; catching up before
        // the counters are copied lets the record include their effect.
        Engine::CatchUp(context.state);
        // The counter object does not say whether its owner is a session or a protocol; the
        // command's Owner type decides how the id is looked up.
        const Owner& owner = objects.template get<Owner>(info.owner);
        return Record(context.state.clock().nowNs(), owner.counters);
    }

    template <typename Owner>
    static RemoteId CreateInfo(CommandContext& context, const RemoteId& owner)
    {
        ObjectTable& objects = context.state.objects();
        Owner& counted = objects.template get<Owner>(owner);
        // Only a protocol has a closing flag. A session whose protocol is closing can still be
        // given counter objects.
        if constexpr (std::is_same_v<Owner, Protocol>) {
            OpenProtocol(objects, owner);
        }
        return objects.template createChild<Info>(counted, context.connection.id(), owner).id();
    }

    // Destroys the object, then its protocol object when that was destroyed
    // already and this was its last child.
    static void DestroyAs(CommandContext& context, const RemoteId& id, auto kind)
    {
        // The kind argument is an empty tag whose type names the object class to look up. The
        // parent is read first because the object cannot be asked once it is destroyed.
        ObjectTable& objects = context.state.objects();
        const auto parent = objects.template get<typename decltype(kind)::type>(id).parent();
        objects.destroy(id);
        if (parent) {
            // The parent of a session's counter object is the session, not a protocol, so nothing
            // more happens for it.
            if (Protocol* protocol = objects.template find<Protocol>(*parent)) {
                ReleaseIfClosed(objects, *protocol);
            }
        }
    }

    static void ReleaseIfClosed(ObjectTable& objects, Protocol& protocol)
    {
        // Both halves matter, as either event can come last. With one session and one counter
        // object, Destroy sets closing and leaves two children; the first child's end leaves one,
        // the second's none, and the protocol goes. The caller must not use the reference
        // afterwards.
        if (protocol.closing && protocol.children().empty()) {
            objects.destroy(protocol.id());
        }
    }

    // For commands that add children. Reading goes through a plain lookup instead, so a closing
    // protocol still serves its counters.
    static Protocol& OpenProtocol(ObjectTable& objects, const RemoteId& id)
    {
        Protocol& protocol = objects.template get<Protocol>(id);
        if (protocol.closing) {
            throw Korbalux::Communication::NotAllowed();
        }
        return protocol;
    }

    // Carries a type as a function argument, so that DestroyAs can deduce it.
    template <typename T>
    struct Kind {
        using type = T;
    };

    static void Register(CommandTable& table)
    {
        table.add<typename Wire::Create>([](CommandContext& context, const RemoteId& layer3Id) {
            ObjectTable& objects = context.state.objects();
            auto& layer3 = objects.template get<typename Family::Layer3>(layer3Id);
            // A closing protocol is still a child here, so a new one is refused until the old
            // one's last child has gone.
            for (const RemoteId& child : layer3.children()) {
                if (objects.template find<Protocol>(child)) {
                    throw Korbalux::Communication::ProtocolInUse();
                }
            }
            return objects.template createChild<Protocol>(layer3, context.connection.id(), layer3Id, layer3.port).id();
        });
        table.add<typename Wire::Destroy>([](CommandContext& context, const RemoteId& id) {
            Protocol& protocol = context.state.objects().template get<Protocol>(id);
            // Must be set before the call below, which tests it. A protocol without children goes
            // at once; repeating the command on one that still has some changes nothing.
            protocol.closing = true;
            ReleaseIfClosed(context.state.objects(), protocol);
        });
        table.add<typename Wire::CreateSession>([](CommandContext& context, const RemoteId& protocolId,
                                                   typename Wire::Version version, const Address& group) {
            ObjectTable& objects = context.state.objects();
            Protocol& protocol = OpenProtocol(objects, protocolId);
            // The client's value may match no known version, so it is checked before a session is
            // made with it.
            if (!Family::IsVersion(version)) {
                throw Korbalux::Communication::InvalidConfig(static_cast<int>(version));
            }
            RequireGroup(group);
            Engine::CatchUp(context.state);
            return objects.template createChild<Session>(protocol, context.connection.id(), protocolId, version, group)
                .id();
        });
        table.add<typename Wire::DestroySession>([](CommandContext& context, const RemoteId& id) {
            // Called for its catch-up, not its result: schedules go with their session, so one
            // that has fired must be applied before the session is destroyed.
            Find(context, id);
            DestroyAs(context, id, Kind<Session>{});
        });
        // Find applies earlier firings first, which keeps events in time order: a leave that fired
        // at 5 s followed by this command at 8 s ends joined.
        table.add<typename Wire::Join>([](CommandContext& context, const RemoteId& id) {
            Session& session = Find(context, id);
            RequireFilters(session, false);
            Engine::Join(context.state, session, context.state.clock().nowNs());
        });
        table.add<typename Wire::Leave>([](CommandContext& context, const RemoteId& id) {
            Session& session = Find(context, id);
            RequireFilters(session, false);
            Engine::Leave(context.state, session, context.state.clock().nowNs());
        });
        table.add<typename Wire::Listen>([](CommandContext& context, const RemoteId& id, typename Wire::FilterMode mode,
                                            const std::vector<Address>& sources) {
            Session& session = Find(context, id);
            RequireFilters(session, true);
            // Sources are checked before the mode, and both before the engine is called, so a
            // refused request leaves the membership as it was.
            Engine::Listen(context.state, session, FilterOf(mode, RequireSenders(sources)),
                           context.state.clock().nowNs());
        });

        table.add<typename Wire::CreateJoinSchedule>([](CommandContext& context, const RemoteId& id) {
            return CreateSchedule(context, id, Schedule::Action::Join);
        });
        table.add<typename Wire::CreateLeaveSchedule>([](CommandContext& context, const RemoteId& id) {
            return CreateSchedule(context, id, Schedule::Action::Leave);
        });
        table.add<typename Wire::CreateListenSchedule>([](CommandContext& context, const RemoteId& id) {
            return CreateSchedule(context, id, Schedule::Action::Listen);
        });
        // Mode and sources are set separately and each keeps the other. A new schedule excludes
        // nothing; setting the list to one source makes it hear all but that one, and then setting
        // Include makes it hear that one only.
        table.add<typename Wire::ScheduleSetFilterMode>(
            [](CommandContext& context, const RemoteId& id, typename Wire::FilterMode mode) {
                Schedule& schedule = StoppedListenSchedule(context, id);
                schedule.filter = FilterOf(mode, schedule.filter.sources);
            });
        table.add<typename Wire::ScheduleSetSourceList>(
            [](CommandContext& context, const RemoteId& id, const std::vector<Address>& sources) {
                Schedule& schedule = StoppedListenSchedule(context, id);
                // The whole list is checked before the assignment, so a refusal keeps the old
                // sources.
                schedule.filter.sources = RequireSenders(sources);
            });

        table.add<typename Wire::SessionInfoCreate>(
            [](CommandContext& context, const RemoteId& session) { return CreateInfo<Session>(context, session); });
        table.addBatched<typename Wire::SessionSnapshot>([](CommandContext& context, const RemoteId& id) {
            return Snapshot<Session, typename Wire::SessionResult>(context, id);
        });
        table.add<typename Wire::SessionInfoDestroy>(
            [](CommandContext& context, const RemoteId& id) { DestroyAs(context, id, Kind<Info>{}); });
        table.add<typename Wire::ProtocolInfoCreate>(
            [](CommandContext& context, const RemoteId& protocol) { return CreateInfo<Protocol>(context, protocol); });
        table.addBatched<typename Wire::ProtocolSnapshot>([](CommandContext& context, const RemoteId& id) {
            return Snapshot<Protocol, typename Wire::ProtocolResult>(context, id);
        });
        // Removing the last child of a closing protocol this way destroys the protocol too.
        table.add<typename Wire::ProtocolInfoDestroy>(
            [](CommandContext& context, const RemoteId& id) { DestroyAs(context, id, Kind<Info>{}); });
    }
};

} // namespace sim
