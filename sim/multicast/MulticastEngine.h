#pragma once

// What a multicast-membership family does on the simulated network (IGMP,
// MLD; Family is its traits, sim/igmp/IGMPSim.h): the membership of each
// session, the messages a change of it sends and who hears them, the queries a
// test injects and the reports that answer them, and the schedules that change
// memberships at set times.
//
// Messages: a join sends one report of the session's version (none when the
// session listens already); a leave ends the membership and sends the
// version's leave message where it has one (none when the session does not
// listen); a listen (the versions with source filters) sets the filter and
// sends one report of its version, every time. A query reaches the sessions of
// one port: a general one every listening session, a group-specific one those
// of its group; each answers with one report of its own version or of the
// query's, whichever is older (a host falls back to an older querier's
// version). Reports the family sends to the group itself are heard by the
// sessions of the sender's neighbours that listen to the group and to the
// sender's address; those sent elsewhere reach no host.
//
// Schedules are not timed by events: every command of the family first
// applies, in firing order, the schedules that fired by the clock's now
// (CatchUp). What a port hears of multicast streams is read from the
// memberships as they are at the moment asked, fired schedules included
// (Hears), so it needs no catching up.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <optional>
#include <tuple>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/multicast/MulticastObjects.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/Delivery.h"

namespace sim {

template <typename Family>
struct MulticastEngine {
    using Wire = typename Family::Wire;
    using Address = typename Wire::Address;
    using Protocol = MulticastProtocolObject<Family>;
    using Session = MulticastSessionObject<Family>;
    using Schedule = MulticastScheduleObject<Family>;
    using Filter = Membership<Address>;

    static Protocol& ProtocolOf(const ObjectTable& objects, const Session& session)
    {
        return objects.get<Protocol>(session.protocol);
    }

    // The sessions of a protocol object, oldest first.
    static std::vector<Session*> SessionsOf(const ObjectTable& objects, const Protocol& protocol)
    {
        std::vector<Session*> sessions;
        for (const Korbalux::RPC::RemoteId& child : protocol.children()) {
            if (Session* session = objects.find<Session>(child)) {
                sessions.push_back(session);
            }
        }
        return sessions;
    }

    // The schedules of the session due by `nowNs`, in firing order.
    static std::vector<Schedule*> DueSchedules(const ObjectTable& objects, const Session* only, long long nowNs)
    {
        std::vector<Schedule*> due;
        for (Schedule* schedule : objects.all<Schedule>()) {
            if (schedule->due(nowNs) && (only == nullptr || schedule->owner == only->id())) {
                due.push_back(schedule);
            }
        }
        std::stable_sort(due.begin(), due.end(),
                         [](const Schedule* a, const Schedule* b) { return *a->firesAtNs() < *b->firesAtNs(); });
        return due;
    }

    static Filter Applied(const Schedule& schedule, const Filter& before)
    {
        switch (schedule.action) {
        case Schedule::Action::Join:
            return Filter::Joined();
        case Schedule::Action::Leave:
            return Filter::Left();
        case Schedule::Action::Listen:
            return schedule.filter;
        }
        return before;
    }

    // The session's membership at `nowNs`, the schedules that fired by then applied.
    static Filter Effective(const ObjectTable& objects, const Session& session, long long nowNs)
    {
        Filter filter = session.membership;
        for (const Schedule* schedule : DueSchedules(objects, &session, nowNs)) {
            filter = Applied(*schedule, filter);
        }
        return filter;
    }

    // Whether any session of the port listens to `group` from `source` at `nowNs`.
    static bool Hears(const ObjectTable& objects, const Korbalux::RPC::RemoteId& port, const Address& group,
                      const Address& source, long long nowNs)
    {
        for (const Protocol* protocol : objects.all<Protocol>()) {
            if (protocol->port != port) {
                continue;
            }
            for (const Session* session : SessionsOf(objects, *protocol)) {
                if (session->group == group && Effective(objects, *session, nowNs).hears(source)) {
                    return true;
                }
            }
        }
        return false;
    }

    // One report of `version` sent by the session, and who hears it.
    static void SendReport(SimState& state, Session& session, int version)
    {
        ObjectTable& objects = state.objects();
        Protocol& protocol = ProtocolOf(objects, session);
        Family::CountReportSent(session.counters, protocol.counters, version);
        if (!Family::ReportReachesMembers(version)) {
            return;
        }
        const Address source = Family::AddressOf(objects, protocol.layer3);
        for (const PortObject* neighbour : traffic::Neighbours(objects, objects.find<PortObject>(protocol.port))) {
            for (Protocol* other : objects.all<Protocol>()) {
                if (other->port != neighbour->id()) {
                    continue;
                }
                bool heard = false;
                for (Session* listener : SessionsOf(objects, *other)) {
                    if (listener->group == session.group && listener->membership.hears(source)) {
                        Family::CountReportHeard(&listener->counters, nullptr, version);
                        heard = true;
                    }
                }
                if (heard) {
                    Family::CountReportHeard(nullptr, &other->counters, version);
                }
            }
        }
    }

    static void Join(SimState& state, Session& session)
    {
        if (!session.membership.listening()) {
            session.membership = Filter::Joined();
            SendReport(state, session, static_cast<int>(session.version));
        }
    }

    static void Leave(SimState& state, Session& session)
    {
        if (session.membership.listening()) {
            session.membership = Filter::Left();
            Family::CountLeaveSent(session.counters, ProtocolOf(state.objects(), session).counters,
                                   static_cast<int>(session.version));
        }
    }

    static void Listen(SimState& state, Session& session, Filter filter)
    {
        session.membership = std::move(filter);
        SendReport(state, session, static_cast<int>(session.version));
    }

    // Applies the schedules that fired by now, in firing order.
    static void CatchUp(SimState& state)
    {
        ObjectTable& objects = state.objects();
        for (Schedule* schedule : DueSchedules(objects, nullptr, state.clock().nowNs())) {
            schedule->appliedForStartNs = schedule->startedAtNs;
            Session* session = schedule->owner ? objects.find<Session>(*schedule->owner) : nullptr;
            if (session == nullptr) {
                continue;
            }
            switch (schedule->action) {
            case Schedule::Action::Join:
                Join(state, *session);
                break;
            case Schedule::Action::Leave:
                Leave(state, *session);
                break;
            case Schedule::Action::Listen:
                Listen(state, *session, schedule->filter);
                break;
            }
        }
    }

    // A query of `version` reaching the port (every session of a general
    // query, those of `group` of a group-specific one); returns the reports
    // sent in answer.
    static int Query(SimState& state, const Korbalux::RPC::RemoteId& port, int version,
                     const std::optional<Address>& group)
    {
        CatchUp(state);
        ObjectTable& objects = state.objects();
        objects.get<PortObject>(port);
        int answers = 0;
        for (Protocol* protocol : objects.all<Protocol>()) {
            if (protocol->port != port) {
                continue;
            }
            Family::CountQueryReceived(nullptr, &protocol->counters, version);
            for (Session* session : SessionsOf(objects, *protocol)) {
                if (group && session->group != *group) {
                    continue;
                }
                if (!session->membership.listening()) {
                    continue;
                }
                Family::CountQueryReceived(&session->counters, nullptr, version);
                SendReport(state, *session, std::min(version, static_cast<int>(session->version)));
                ++answers;
            }
        }
        return answers;
    }
};

} // namespace sim
