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
// sender's address; those sent elsewhere reach no host. Every message sent
// and every query is a frame captures and packet dumps see (Family::Frames),
// at its time: a schedule's at its firing.
//
// Schedules are not timed by events: the traffic engine applies, in firing
// order and as of their firing times, the schedules that fired by then at
// every move of its clock, and every command of the family does by the
// clock's now (CatchUp), so that a schedule acts as its firing finds the
// network (who listens, on which segment), whatever comes after it, a stop
// of the schedule included. Every change of a membership is kept in
// its port's history with its time (a destroyed session's as a leave), so
// that what a port hears of a multicast stream follows its memberships over
// the stream's run (Windows), fired schedules included without catching up.
//
// A family joins the server with the SimFamily that Registration() makes, one
// line in sim/SimFamilies.cpp: its destroy hooks when the server starts, and
// its part of multicast delivery (traffic::HearingWindows walks the families).
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <utility>
#include <tuple>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/multicast/MulticastObjects.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/FrameBuilding.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

template <typename Family>
struct MulticastEngine {
    using Wire = typename Family::Wire;
    using Address = typename Wire::Address;
    using Protocol = MulticastProtocolObject<Family>;
    using Session = MulticastSessionObject<Family>;
    using Schedule = MulticastScheduleObject<Family>;
    using History = MulticastHistoryObject<Family>;
    using Filter = Membership<Address>;
    using Windows = std::vector<std::pair<long long, long long>>;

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

    static History* HistoryOf(const ObjectTable& objects, const Korbalux::RPC::RemoteId& port)
    {
        const PortObject* owner = objects.find<PortObject>(port);
        if (owner == nullptr) {
            return nullptr;
        }
        for (const Korbalux::RPC::RemoteId& child : owner->children()) {
            if (History* history = objects.find<History>(child)) {
                return history;
            }
        }
        return nullptr;
    }

    // Notes the session's membership as of `atNs` in its port's history, which
    // is made on the first change unless `onlyIfKept` (a port going away,
    // whose history may be gone already, gets no new one).
    static void Record(ObjectTable& objects, const Session& session, long long atNs, bool onlyIfKept = false)
    {
        const Protocol* protocol = objects.find<Protocol>(session.protocol);
        if (protocol == nullptr) {
            return;
        }
        History* history = HistoryOf(objects, protocol->port);
        if (history == nullptr && onlyIfKept) {
            return;
        }
        if (history == nullptr) {
            PortObject* port = objects.find<PortObject>(protocol->port);
            if (port == nullptr) {
                return;
            }
            history = &objects.createChild<History>(*port, std::nullopt);
        }
        history->entries.push_back({session.id(), session.group, atNs, session.membership});
    }

    // The sessions' destruction counts as their leave (the history outlives them).
    static void AttachHooks(SimState& state)
    {
        state.objects().onDestroy<Session>([&state](Session& session) {
            if (session.membership.listening()) {
                session.membership = Filter::Left();
                Record(state.objects(), session, state.clock().nowNs(), true);
            }
        });
    }

    // When the port listened to `group` from `source`: windows of arrival time
    // (from, until], sorted and apart, as known at `asOfNs` (fired schedules of
    // live sessions included); a listening that goes on ends at the largest
    // long long. A change at t applies to what arrives at t.
    static Windows Listened(const ObjectTable& objects, const Korbalux::RPC::RemoteId& port, const Address& group,
                            const Address& source, long long asOfNs)
    {
        constexpr long long kOpen = std::numeric_limits<long long>::max();
        // Per session, its changes in time order.
        std::map<Korbalux::RPC::RemoteId, std::vector<std::pair<long long, bool>>> changes;
        if (const History* history = HistoryOf(objects, port)) {
            for (const auto& entry : history->entries) {
                if (entry.group == group) {
                    changes[entry.session].emplace_back(entry.atNs, entry.membership.hears(source));
                }
            }
        }
        for (const Protocol* protocol : objects.all<Protocol>()) {
            if (protocol->port != port) {
                continue;
            }
            for (const Session* session : SessionsOf(objects, *protocol)) {
                if (session->group != group) {
                    continue;
                }
                auto& timeline = changes[session->id()];
                Filter filter = session->membership;
                for (const Schedule* schedule : DueSchedules(objects, session, asOfNs)) {
                    filter = Applied(*schedule, filter);
                    timeline.emplace_back(*schedule->firesAtNs(), filter.hears(source));
                }
            }
        }
        Windows windows;
        for (const auto& [id, timeline] : changes) {
            for (std::size_t i = 0; i < timeline.size(); ++i) {
                // Listening from a change at t on hears what arrives at t too: the
                // window (t - 1, next change - 1].
                if (timeline[i].second) {
                    windows.emplace_back(timeline[i].first - 1,
                                         i + 1 < timeline.size() ? timeline[i + 1].first - 1 : kOpen);
                }
            }
        }
        std::sort(windows.begin(), windows.end());
        Windows merged;
        for (const auto& window : windows) {
            if (!merged.empty() && window.first <= merged.back().second) {
                merged.back().second = std::max(merged.back().second, window.second);
            } else if (window.first < window.second) {
                merged.push_back(window);
            }
        }
        return merged;
    }

    // Listened for a packet of the family's IP version (Family::kIPv6); nothing
    // for another.
    static std::optional<Windows> Hearing(const ObjectTable& objects, const Korbalux::RPC::RemoteId& port,
                                          const traffic::MulticastPacket& packet, long long asOfNs)
    {
        if (packet.ipv6 != Family::kIPv6) {
            return std::nullopt;
        }
        return Listened(objects, port, PacketAddress(packet.group), PacketAddress(packet.source), asOfNs);
    }

    // The family's part of the server (sim/SimFamilies.h).
    static SimFamily Registration()
    {
        SimFamily family;
        family.start = [](SimState& state, const SimConfig&) {
            AttachHooks(state);
            // Schedules fire on their own: what they send is decided, and
            // its frames come, as the engine's clock passes them.
            state.traffic().addScheduledSender([&state](long long untilNs) { return CatchUp(state, untilNs); });
        };
        family.hearing = &Hearing;
        return family;
    }

    // One report of `version` the session sends at `atNs` (`change`: for a
    // change of its membership, not in answer to a query), and who hears it.
    static void SendReport(SimState& state, Session& session, int version, long long atNs, bool change)
    {
        ObjectTable& objects = state.objects();
        Protocol& protocol = ProtocolOf(objects, session);
        Family::CountReportSent(session.counters, protocol.counters, version);
        const Address source = Family::AddressOf(objects, protocol.layer3);
        const PortObject* sender = objects.find<PortObject>(protocol.port);
        FrameRoute route = traffic::Direct(sender, nullptr, atNs);
        if (Family::ReportReachesMembers(version)) {
            for (const PortObject* neighbour : traffic::Neighbours(objects, sender)) {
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
                        route.receivers.push_back(neighbour->id());
                    }
                }
            }
        }
        if (sender != nullptr) {
            state.traffic().recordFrame(route, [end = traffic::LinkEndOf(*sender), source, group = session.group,
                                                membership = session.membership, version, change] {
                return Family::Frames::Report(end, source, group, version, membership, change);
            });
        }
    }

    // The version's leave message, if it has one, sent by the session at `atNs`.
    static void SendLeave(SimState& state, const Session& session, int version, long long atNs)
    {
        ObjectTable& objects = state.objects();
        const Protocol& protocol = ProtocolOf(objects, session);
        const PortObject* sender = objects.find<PortObject>(protocol.port);
        if (sender == nullptr || !Family::Frames::HasLeave(version)) {
            return;
        }
        state.traffic().recordFrame(
            traffic::Direct(sender, nullptr, atNs),
            [end = traffic::LinkEndOf(*sender), source = Family::AddressOf(objects, protocol.layer3),
             group = session.group] { return Family::Frames::Leave(end, source, group); });
    }

    // An address of a packet (MulticastPacket: IPv4 in the first four bytes).
    static Address PacketAddress(const std::array<std::uint8_t, 16>& bytes)
    {
        if constexpr (Family::kIPv6) {
            return Address(bytes);
        } else {
            std::array<std::uint8_t, 4> four{};
            std::copy_n(bytes.begin(), four.size(), four.begin());
            return Address(four);
        }
    }

    // The changes of a membership, as of `atNs` (now, or a schedule's firing).
    static void Join(SimState& state, Session& session, long long atNs)
    {
        if (!session.membership.listening()) {
            session.membership = Filter::Joined();
            Record(state.objects(), session, atNs);
            SendReport(state, session, static_cast<int>(session.version), atNs, true);
        }
    }

    static void Leave(SimState& state, Session& session, long long atNs)
    {
        if (session.membership.listening()) {
            session.membership = Filter::Left();
            Record(state.objects(), session, atNs);
            Family::CountLeaveSent(session.counters, ProtocolOf(state.objects(), session).counters,
                                   static_cast<int>(session.version));
            SendLeave(state, session, static_cast<int>(session.version), atNs);
        }
    }

    static void Listen(SimState& state, Session& session, Filter filter, long long atNs)
    {
        session.membership = std::move(filter);
        Record(state.objects(), session, atNs);
        SendReport(state, session, static_cast<int>(session.version), atNs, true);
    }

    // Applies the schedules that fired by now, in firing order.
    static void CatchUp(SimState& state) { CatchUp(state, state.clock().nowNs()); }

    // Applies the schedules that fired by `untilNs`, in firing order; returns
    // when the next started one fires (the largest long long when none is to).
    static long long CatchUp(SimState& state, long long untilNs)
    {
        ObjectTable& objects = state.objects();
        for (Schedule* schedule : DueSchedules(objects, nullptr, untilNs)) {
            schedule->appliedForStartNs = schedule->startedAtNs;
            Session* session = schedule->owner ? objects.find<Session>(*schedule->owner) : nullptr;
            if (session == nullptr) {
                continue;
            }
            const long long firedNs = *schedule->firesAtNs();
            switch (schedule->action) {
            case Schedule::Action::Join:
                Join(state, *session, firedNs);
                break;
            case Schedule::Action::Leave:
                Leave(state, *session, firedNs);
                break;
            case Schedule::Action::Listen:
                Listen(state, *session, schedule->filter, firedNs);
                break;
            }
        }
        long long nextNs = std::numeric_limits<long long>::max();
        for (const Schedule* schedule : objects.all<Schedule>()) {
            if (const std::optional<long long> firesNs = schedule->firesAtNs();
                firesNs && schedule->appliedForStartNs != schedule->startedAtNs) {
                nextNs = std::min(nextNs, *firesNs);
            }
        }
        return nextNs;
    }

    // A query of `version` reaching the port (every session of a general
    // query, those of `group` of a group-specific one); returns the reports
    // sent in answer.
    static int Query(SimState& state, const Korbalux::RPC::RemoteId& port, int version,
                     const std::optional<Address>& group)
    {
        CatchUp(state);
        ObjectTable& objects = state.objects();
        const PortObject& target = objects.get<PortObject>(port);
        const long long nowNs = state.clock().nowNs();
        state.traffic().recordFrame(traffic::Direct(nullptr, &target, nowNs),
                                    [end = traffic::LinkEndOf(target), querier = Family::QuerierOf(objects, target),
                                     version, group] { return Family::Frames::Query(end, querier, version, group); });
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
                SendReport(state, *session, std::min(version, static_cast<int>(session->version)), nowNs, false);
                ++answers;
            }
        }
        return answers;
    }
};

} // namespace sim
