/*
 * Wires the simulator's parts together and keeps the books on connections. Construction attaches
 * the traffic engine's hooks, starts the families, and then creates the server and interface
 * objects. A connection is entered when it opens, journals each request under a sequence number
 * shared by all connections, and on closing gives up its objects before its waiters are called.
 * Closed connections stay readable until newer closures push them out.
 */
#include "sim/SimState.h"

#include <algorithm>
#include <iterator>
#include <utility>

#include "sim/SimFamilies.h"
#include "sim/objects/InterfaceObjects.h"

namespace sim {

// Members are built in the header's declaration order, so traffic_ receives a reference to
// objects_ before that table exists. This works because the engine's constructor only stores the
// reference.
SimState::SimState(const SimConfig& config)
    : clock_(config.clock, config.manualClockStartNs),
      traffic_(objects_, clock_, config.traffic),
      ids_(config.stringIdKinds),
      objects_(ids_),
      samplers_(objects_),
      identity_(config.identity),
      settings_(config.families),
      profile_(config.profile),
      hidden_(config.hiddenCommands.begin(), config.hiddenCommands.end()),
      keepClosedObjects_(config.keepClosedConnectionObjects)
{
    // Done here and not in the engine's constructor, because registering hooks needs the finished
    // object table.
    traffic_.attachDestroyHooks();
    for (const SimFamily& family : SimFamilies()) {
        if (family.start) {
            family.start(*this, config);
        }
    }
    clock_.onAdvance([this](long long nowNs) { traffic_.deliverArrivals(nowNs); });
    // A stream's or frame's transmit counters, or a port's receive counters,
    // start again: whatever samples them takes their figures up to then.
    traffic_.onCountersRestart([this](const Korbalux::RPC::RemoteId& id, long long atNs, bool cleared) {
        samplers_.restarted(*this, id, atNs, cleared ? Restart::Clear : Restart::Counting);
    });
    serverId_ = objects_.create<ServerRootObject>(std::nullopt).id();
    for (const PhysicalInterfaceConfig& setup : config.interfaces) {
        PhysicalInterfaceObject& physical = objects_.create<PhysicalInterfaceObject>(std::nullopt, setup);
        for (int i = 0; i < setup.trafficInterfaces; ++i) {
            const InterfaceObject& interface = objects_.createChild<InterfaceObject>(
                physical, std::nullopt, physical.id(), setup.speedBps, setup.switchId);
            physical.interfaces.push_back(interface.id());
        }
        physicalInterfaces_.push_back(physical.id());
    }
}

std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor> SimState::interfaceDescriptors() const
{
    std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor> descriptors;
    descriptors.reserve(physicalInterfaces_.size());
    for (const Korbalux::RPC::RemoteId& id : physicalInterfaces_) {
        const PhysicalInterfaceObject& physical = objects_.get<PhysicalInterfaceObject>(id);
        Korbalux::Communication::Server::PhysicalInterfaceDescriptor descriptor;
        descriptor.setServerId(serverId_);
        descriptor.setPhysicalInterfaceId(physical.id());
        descriptor.setInterfaceIds(physical.interfaces);
        descriptor.setInterfaceType(physical.setup.type);
        descriptor.setLinkStatus(physical.setup.linkStatus);
        descriptor.setMACAddress(physical.setup.mac);
        descriptor.setVendorName(physical.setup.vendor);
        descriptor.setProductName(physical.setup.product);
        descriptors.push_back(std::move(descriptor));
    }
    return descriptors;
}

// An id already present keeps its entry and journal, and a closed one is not reopened. The
// reference holds until the entry is erased, as map nodes do not move.
Connection& SimState::connectionOpened(std::uint64_t id) { return connections_.try_emplace(id, id).first->second; }

// An unknown id or a second close does nothing, so objects are released and waiters called at most
// once.
void SimState::connectionClosed(std::uint64_t id)
{
    const auto found = connections_.find(id);
    if (found == connections_.end() || !found->second.open_) {
        return;
    }
    found->second.open_ = false;
    if (!keepClosedObjects_) {
        objects_.releaseOwnedBy(id);
    }
    closedOrder_.push_back(id);
    // The connection just closed sits at the back, so it survives the trimming; the 65th closure
    // drops the journal of the first.
    while (closedOrder_.size() > kMaxClosedConnectionsKept) {
        connections_.erase(closedOrder_.front());
        closedOrder_.pop_front();
    }
    const auto [first, last] = closeWaiters_.equal_range(id);
    // The waiters are moved out and erased before any is called, so one that calls whenClosed()
    // cannot disturb the iteration.
    std::vector<std::function<void()>> waiters;
    for (auto it = first; it != last; ++it) {
        waiters.push_back(std::move(it->second));
    }
    closeWaiters_.erase(first, last);
    for (std::function<void()>& done : waiters) {
        done();
    }
}

// When the connection is already closed, `done` runs inside this call, before true is returned.
bool SimState::whenClosed(std::uint64_t id, std::function<void()> done)
{
    const Connection* known = findConnection(id);
    if (known == nullptr) {
        return false;
    }
    if (!known->isOpen()) {
        done();
    } else {
        closeWaiters_.emplace(id, std::move(done));
    }
    return true;
}

Connection* SimState::findConnection(std::uint64_t id)
{
    const auto found = connections_.find(id);
    return found == connections_.end() ? nullptr : &found->second;
}

std::vector<std::uint64_t> SimState::connectionIds() const
{
    // The map yields ascending ids, which is the opening order as long as ids are handed out in
    // increasing order.
    std::vector<std::uint64_t> ids;
    ids.reserve(connections_.size());
    for (const auto& entry : connections_) {
        ids.push_back(entry.first);
    }
    return ids;
}

void SimState::record(Connection& connection, std::string_view payload)
{
    // One counter serves all connections, which lets journal() merge their entries. Clearing the
    // journals does not restart it.
    connection.journal_.record(nextSequence_++, payload);
}

std::vector<JournalEntry> SimState::journal(std::optional<std::uint64_t> connection) const
{
    std::vector<JournalEntry> entries;
    for (const auto& [id, kept] : connections_) {
        if (connection && *connection != id) {
            continue;
        }
        std::vector<JournalEntry> own = kept.journal_.entries(id);
        entries.insert(entries.end(), std::make_move_iterator(own.begin()), std::make_move_iterator(own.end()));
    }
    // Entries were gathered connection by connection; sorting by sequence restores the order in
    // which requests were recorded.
    std::sort(entries.begin(), entries.end(),
              [](const JournalEntry& a, const JournalEntry& b) { return a.sequence < b.sequence; });
    return entries;
}

void SimState::clearJournals()
{
    for (auto& entry : connections_) {
        entry.second.journal_.clear();
    }
}

} // namespace sim
