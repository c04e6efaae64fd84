#pragma once

// Everything a simulated traffic server knows: its interfaces and objects, the
// id allocator, the clock, the command-set profile, the connections with their
// journals, and the fault rules.
//
// Threads: the server's loop thread only. Commands run there; SimServer runs
// the calls of tests there too, so nothing here takes a lock.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "communication/PhysicalInterfaceDescriptor.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "sim/Fault.h"
#include "sim/IdAllocator.h"
#include "sim/Journal.h"
#include "sim/ObjectTable.h"
#include "sim/SimClock.h"
#include "sim/SimConfig.h"
#include "sim/TrafficEngine.h"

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
    FaultTable& faults() { return faults_; }
    const ServiceIdentity& identity() const { return identity_; }
    // SimConfig::ipv6RouterPrefix as configured ("" when there is no router).
    const std::string& ipv6RouterPrefix() const { return ipv6RouterPrefix_; }

    Profile profile() const { return profile_; }
    void setProfile(Profile profile) { profile_ = profile; }
    const std::set<std::string, std::less<>>& hiddenCommands() const { return hidden_; }
    void hide(const std::string& command) { hidden_.insert(command); }
    void show(const std::string& command) { hidden_.erase(command); }

    // The physical interfaces as "Server.GetInterfaces" lists them.
    std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor> interfaceDescriptors() const;

    // ---- Connections ---------------------------------------------------------

    Connection& connectionOpened(std::uint64_t id);
    // Destroys the objects the connection owned and keeps its journal.
    void connectionClosed(std::uint64_t id);
    // Null for an id never seen (or one whose journal was dropped).
    Connection* findConnection(std::uint64_t id);
    // Every connection kept, in the order they were opened.
    std::vector<std::uint64_t> connectionIds() const;

    // ---- Journal -------------------------------------------------------------

    // Records one request of `connection`, its secrets masked.
    void record(Connection& connection, std::string_view command, const Korbalux::RPC::RecursiveAttribute& arguments);
    // The entries of one connection, or of all, in sequence order.
    std::vector<JournalEntry> journal(std::optional<std::uint64_t> connection = std::nullopt) const;
    void clearJournals();

private:
    SimClock clock_;
    // Before the objects: streams report to it as they are destroyed.
    TrafficEngine traffic_;
    IdAllocator ids_;
    ObjectTable objects_;
    FaultTable faults_;
    ServiceIdentity identity_;
    std::string ipv6RouterPrefix_;
    Profile profile_;
    std::set<std::string, std::less<>> hidden_;
    std::vector<Korbalux::RPC::RemoteId> physicalInterfaces_;
    Korbalux::RPC::RemoteId serverId_;

    std::map<std::uint64_t, Connection> connections_;
    std::deque<std::uint64_t> closedOrder_;
    std::uint64_t nextSequence_ = 1;
};

}  // namespace sim
