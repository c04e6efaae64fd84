#pragma once

// Everything a simulated traffic server knows: its interfaces and objects, the
// id allocator, the clock, the command-set profile, the result samplers, the
// connections with their journals, and the fault rules.
//
// Threads: the server's loop thread only. Commands run there; SimServer runs
// the calls of tests there too, so nothing here takes a lock.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>
#include <vector>

#include "communication/PhysicalInterfaceDescriptor.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "sim/FamilyParts.h"
#include "sim/Fault.h"
#include "sim/IdAllocator.h"
#include "sim/Journal.h"
#include "sim/ObjectTable.h"
#include "sim/SamplerStore.h"
#include "sim/SimClock.h"
#include "sim/SimConfig.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

class Connection {
public:
    explicit Connection(std::uint64_t id) : id_(id) {}

    std::uint64_t id() const { return id_; }
    bool isOpen() const { return open_; }
    const Journal& journal() const { return journal_; }

private:
    friend class SimState;

    std::uint64_t id_;
    bool open_ = true;
    Journal journal_;
};

// Journals of connections that ended are kept for tests that read them after a
// client went away (teardown commands among them), but not for ever.
inline constexpr std::size_t kMaxClosedConnectionsKept = 64;

class SimState {
public:
    // Builds the server object and the interfaces of `config` (ids in that
    // order: the server, then each physical interface followed by its traffic
    // interfaces).
    explicit SimState(const SimConfig& config);

    SimClock& clock() { return clock_; }
    // Streams, frames and what the ports send and receive.
    TrafficEngine& traffic() { return traffic_; }
    const TrafficEngine& traffic() const { return traffic_; }
    ObjectTable& objects() { return objects_; }
    const ObjectTable& objects() const { return objects_; }
    // The history samplers of every result family (sim/SamplerStore.h),
    // brought up to the clock by the last catch-up (catchUp).
    SamplerStore& samplers() { return samplers_; }
    FaultTable& faults() { return faults_; }
    const ServiceIdentity& identity() const { return identity_; }
    // A family's settings as the server was started with them (sim/SimFamilies.h).
    template <typename Settings>
    const Settings& settings() const
    {
        return settings_.get<Settings>();
    }
    // A family's state, made when the server started: family<DhcpNetwork>().
    template <typename State>
    State& family() const
    {
        return families_.get<State>();
    }
    FamilyStates& families() { return families_; }

    // ---- Catching up -----------------------------------------------------------

    // Work a family leaves until a command needs it (the HTTP connections'
    // sharing of their lines, brought up to the clock): `catchUp` does what a
    // turn affords of it, throwing ServeLater (sim/ServeLater.h) to go on in a
    // later turn. Registered when the server starts; the history samplers'
    // boundaries due by the clock are taken after every family's catch-up.
    void addCatchUp(std::function<void(TurnBudget&)> catchUp) { catchUps_.push_back(std::move(catchUp)); }
    // Every family's catch-up, in turns, up to the clock (held, while a
    // command is served, at that command's moment: sim/SimClock.h): before
    // every command that reads or changes a figure (whatever it reads or
    // changes then stands on the figures of the moments before it) and before
    // a closed connection's objects go. The families' own first, then the
    // receive lines and hooks, in steps, then the history samplers'
    // boundaries due by then.
    void catchUp(TurnBudget& turn)
    {
        for (const auto& catchUp : catchUps_) {
            catchUp(turn);
        }
        const long long nowNs = clock_.nowNs();
        traffic_.catchUp(nowNs, turn);
        samplers_.catchUp(*this, nowNs, turn);
    }

    Profile profile() const { return profile_; }
    void setProfile(Profile profile) { profile_ = profile; }
    const std::set<std::string, std::less<>>& hiddenCommands() const { return hidden_; }
    void hide(const std::string& command) { hidden_.insert(command); }
    void show(const std::string& command) { hidden_.erase(command); }

    // The physical interfaces as "Server.GetInterfaces" lists them.
    std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor> interfaceDescriptors() const;

    // ---- Connections ---------------------------------------------------------

    Connection& connectionOpened(std::uint64_t id);
    // Destroys the objects the connection owned and keeps its journal, then
    // calls its close waiters.
    void connectionClosed(std::uint64_t id);
    // Whether closing the connection destroys anything: it owns objects, and
    // the server does not keep what closed connections owned.
    bool closeDestroys(std::uint64_t id) const { return !keepClosedObjects_ && objects_.ownsAny(id); }
    // Calls `done` once the connection has closed, at once when it already has;
    // kept here rather than by a listener, as a control connection of one port
    // may wait for a connection of the other. False (and `done` dropped) for a
    // connection never seen.
    bool whenClosed(std::uint64_t id, std::function<void()> done);
    // For shutdown: drops the close waiters uncalled.
    void dropCloseWaiters() { closeWaiters_.clear(); }
    // Null for an id never seen (or one whose journal was dropped).
    Connection* findConnection(std::uint64_t id);
    // Every connection kept, in the order they were opened.
    std::vector<std::uint64_t> connectionIds() const;

    // ---- Journal -------------------------------------------------------------

    // Records one request of `connection`: `payload` is the encoded request as
    // it arrived, already known to decode (see Journal::record).
    void record(Connection& connection, std::string_view payload);
    // The entries of one connection, or of all, in sequence order.
    std::vector<JournalEntry> journal(std::optional<std::uint64_t> connection = std::nullopt) const;
    void clearJournals();

private:
    SimClock clock_;
    // Before the objects: its destroy hooks run while objects go.
    TrafficEngine traffic_;
    IdAllocator ids_;
    ObjectTable objects_;
    SamplerStore samplers_;
    FaultTable faults_;
    ServiceIdentity identity_;
    FamilySettings settings_;
    // Declared after the objects, so made after them and destroyed before them.
    FamilyStates families_;
    std::vector<std::function<void(TurnBudget&)>> catchUps_;
    Profile profile_;
    std::set<std::string, std::less<>> hidden_;
    // SimConfig::keepClosedConnectionObjects.
    bool keepClosedObjects_;
    std::vector<Korbalux::RPC::RemoteId> physicalInterfaces_;
    Korbalux::RPC::RemoteId serverId_;

    std::map<std::uint64_t, Connection> connections_;
    std::deque<std::uint64_t> closedOrder_;
    std::multimap<std::uint64_t, std::function<void()>> closeWaiters_;
    std::uint64_t nextSequence_ = 1;
};

} // namespace sim
