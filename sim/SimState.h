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

// ---- Result samplers -----------------------------------------------------------

// The sampling settings of every result family and their limits.
inline constexpr long long kDefaultSamplingIntervalNs = 1000000000;
inline constexpr long long kDefaultSamplingBufferLength = 60;
// Bounds the buffer, and so a history reply: a sample costs about 100 bytes per
// list, far below the payload cap even for a batch of every object of a server.
inline constexpr long long kMaxSamplingBufferLength = 3600;

struct SamplingSettings {
    long long intervalNs = kDefaultSamplingIntervalNs;
    // Samples kept, the running one included.
    long long bufferLength = kDefaultSamplingBufferLength;

    // Each throws Korbalux::Communication::InvalidConfig naming the setting,
    // the value and the rule (sim/Refusal.h), changing nothing, for an
    // interval not above 0 or a length outside [1, kMaxSamplingBufferLength].
    void setIntervalNs(long long ns);
    void setBufferLength(long long length);
};

// The samplers of every result family, each kept per object id and made with
// its defaults at first use. A family names its own Sampler type (settings,
// sim/IntervalHistory.h state, whatever it needs); families may share one type,
// as ids never repeat across objects. Ids are never reused either, so a sampler
// of a destroyed object only costs memory: a table prunes those when it has
// doubled since its last pruning, which keeps a batch of N requests linear
// instead of walking every sampler on every request.
class SamplerStore {
public:
    explicit SamplerStore(const ObjectTable& objects) : objects_(objects) {}

    // The caller checks first that `id` names an object of the family's kind.
    template <typename Sampler>
    Sampler& of(const Korbalux::RPC::RemoteId& id)
    {
        auto& slot = tables_[std::type_index(typeid(Sampler))];
        if (!slot) {
            slot = std::make_unique<Table<Sampler>>();
        }
        auto& table = static_cast<Table<Sampler>&>(*slot);
        if (table.samplers.size() >= table.pruneAt) {
            std::erase_if(table.samplers, [this](const auto& entry) { return !objects_.contains(entry.first); });
            table.pruneAt = std::max(kMinimumPruneSize, 2 * table.samplers.size());
        }
        return table.samplers[ObjectKey::Of(id)];
    }

private:
    static constexpr std::size_t kMinimumPruneSize = 64;

    struct AnyTable {
        virtual ~AnyTable() = default;
    };
    template <typename Sampler>
    struct Table final : AnyTable {
        // Keyed like the objects: a batch looks one up per id.
        std::unordered_map<ObjectKey, Sampler, ObjectKeyHash> samplers;
        std::size_t pruneAt = kMinimumPruneSize;
    };

    const ObjectTable& objects_;
    std::map<std::type_index, std::unique_ptr<AnyTable>> tables_;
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
    // The history samplers of every result family.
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
    // later turn. Registered when the server starts.
    void addCatchUp(std::function<void(TurnBudget&)> catchUp) { catchUps_.push_back(std::move(catchUp)); }
    // Every family's catch-up, in turns: before every command (whatever it
    // reads or changes then stands on the figures of the moments before it)
    // and before a closed connection's objects go.
    void catchUp(TurnBudget& turn)
    {
        for (const auto& catchUp : catchUps_) {
            catchUp(turn);
        }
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
