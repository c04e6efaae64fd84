#pragma once

// The objects of a multicast-membership family on a simulated port (IGMP,
// MLD): the protocol object of a layer-3 protocol, its member sessions with
// their membership (a filter mode and sources), the counter objects, and the
// schedules that join, leave or listen at set times. Each is a child of its
// parent (protocol under the layer-3 protocol, session under the protocol,
// counter objects and schedules under their owners) and goes with it.
//
// Family: the family's simulated traits (sim/igmp/IGMPSim.h): its wire
// commands, its layer-3 protocol object, its object kinds, its versions
// and its counters.
//
// Threads: the server's loop thread only.

#include <algorithm>
#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/objects/ScheduleObject.h"

namespace sim {

// Whom a membership hears: with Exclude every source but the listed ones,
// with Include only the listed ones. Include with no source hears nothing:
// the state of a session that never joined, or left.
template <typename Address>
struct Membership {
    enum class Mode { Exclude, Include } mode = Mode::Include;
    std::vector<Address> sources;

    bool listening() const { return mode == Mode::Exclude || !sources.empty(); }
    bool hears(const Address& source) const
    {
        const bool listed = std::find(sources.begin(), sources.end(), source) != sources.end();
        return mode == Mode::Exclude ? !listed : listed;
    }
    static Membership Joined() { return {Mode::Exclude, {}}; }
    static Membership Left() { return {Mode::Include, {}}; }
};

// Counters by id, every id the family reports present from the start.
template <typename Id>
using CounterTable = std::map<Id, long long>;

template <typename Id, std::size_t N>
CounterTable<Id> ZeroCounters(const Id (&ids)[N])
{
    CounterTable<Id> table;
    for (Id id : ids) {
        table.emplace(id, 0);
    }
    return table;
}

template <typename Family>
class MulticastProtocolObject : public SimObject {
public:
    static constexpr std::string_view kKind = Family::kProtocolKind;

    MulticastProtocolObject(Korbalux::RPC::RemoteId layer3, Korbalux::RPC::RemoteId port)
        : layer3(std::move(layer3)), port(std::move(port))
    {
    }

    Korbalux::RPC::RemoteId layer3;
    Korbalux::RPC::RemoteId port;
    CounterTable<typename Family::Wire::ProtocolCounterId> counters = ZeroCounters(Family::kProtocolCounters);
    // Destroyed while it still had sessions or counters (a client that removes
    // the protocol before its children): it goes with the last of them.
    bool closing = false;
};

template <typename Family>
class MulticastSessionObject : public SimObject {
public:
    static constexpr std::string_view kKind = Family::kSessionKind;
    using Address = typename Family::Wire::Address;
    using Version = typename Family::Wire::Version;

    MulticastSessionObject(Korbalux::RPC::RemoteId protocol, Version version, Address group)
        : protocol(std::move(protocol)), version(version), group(group)
    {
    }

    Korbalux::RPC::RemoteId protocol;
    Version version;
    Address group;
    Membership<Address> membership;
    CounterTable<typename Family::Wire::SessionCounterId> counters = ZeroCounters(Family::kSessionCounters);
};

// A counter object: it reads its owner's counters (a session's or a protocol's).
template <typename Family>
class MulticastInfoObject : public SimObject {
public:
    static constexpr std::string_view kKind = Family::kInfoKind;

    explicit MulticastInfoObject(Korbalux::RPC::RemoteId owner) : owner(std::move(owner)) {}

    Korbalux::RPC::RemoteId owner;
};

// What the sessions of one port listened to, and since when: a child of the
// port, so it outlives the sessions (what a port heard stays heard) and goes
// with the port. Entries in time order.
template <typename Family>
class MulticastHistoryObject : public SimObject {
public:
    static constexpr std::string_view kKind = Family::kHistoryKind;
    using Address = typename Family::Wire::Address;

    struct Entry {
        Korbalux::RPC::RemoteId session;
        Address group;
        long long atNs = 0;
        Membership<Address> membership;
    };
    std::vector<Entry> entries;
};

// A join, leave or listen of one session at a set time. It acts once per
// start: when it fires (ScheduleObject::hasFired), the next look at the family
// applies it as of its firing time (CatchUpMulticast).
template <typename Family>
class MulticastScheduleObject : public ScheduleObject {
public:
    using Address = typename Family::Wire::Address;
    enum class Action { Join, Leave, Listen };

    MulticastScheduleObject(Korbalux::RPC::RemoteId session, Action action)
        : ScheduleObject(std::move(session)), action(action)
    {
    }

    // When it fires for its current start; none unless started.
    std::optional<long long> firesAtNs() const
    {
        if (state != State::Started) {
            return std::nullopt;
        }
        return startedAtNs + initialTimeToWaitNs;
    }
    bool due(long long nowNs) const { return hasFired(nowNs) && appliedForStartNs != startedAtNs; }

    Action action;
    // A listen's filter: exclude with no source at first.
    Membership<Address> filter = Membership<Address>::Joined();
    // The start whose action was applied, if any.
    std::optional<long long> appliedForStartNs;
};

} // namespace sim
