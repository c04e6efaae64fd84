#pragma once

// What captures and packet dumps see: every frame a port sends or receives,
// the streams' packets (by the receive and send hooks, sim/traffic/ArrivalFeed.h)
// and the frames the control-plane families build (ARP, neighbour discovery,
// echo, IGMP and MLD, DHCP, PPPoE and PPP, RTP and RTCP), handed to the
// watchers in one time order.
//
// A family hands a frame over with its route (who sends it and when, who
// receives it and when) and a function that builds its bytes, which runs only
// when a watcher is there to see it: nothing is built while nobody watches.
// Frames are handed out by flush(), up to the time it is given; one whose time
// has not come yet waits for it, and goes to whoever watches then. The engine
// flushes after each slice of a delivery (ArrivalFeed::deliver), so the stream
// packets held at once are one slice's; they share the bytes the receive hook
// built (no copy).
//
// A watcher watches a set of ports, in either direction or both, and is
// handed each frame once: when it leaves, if it watches its sender's sends,
// else when it first arrives at one of its ports (a broadcast reaching several
// of them at one instant counts once).
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/traffic/ArrivalFeed.h"

namespace sim {

// One frame as a watcher sees it.
struct TappedFrame {
    // The port that received it or, for a frame handed out as it left, sent it.
    Korbalux::RPC::RemoteId port;
    FrameDirection direction = FrameDirection::Received;
    // The port that sent it; none for the network's own equipment (the
    // router, the DHCP servers, the access concentrator, a querier).
    std::optional<Korbalux::RPC::RemoteId> sender;
    // Simulator clock.
    long long atNs = 0;
    // As it left the sender, without CRC.
    std::shared_ptr<const std::vector<std::uint8_t>> bytes;
};

// Must not watch, unwatch or hand frames over.
using TapHandler = std::function<void(const TappedFrame&)>;

// Where a frame a family builds goes: sent by `sender` (none: the network's
// own equipment) at `sentNs`, taken in by each of `receivers` at `arrivalNs`.
struct FrameRoute {
    std::optional<Korbalux::RPC::RemoteId> sender;
    long long sentNs = 0;
    std::vector<Korbalux::RPC::RemoteId> receivers;
    long long arrivalNs = 0;
};

// The bytes of one frame, without CRC; called at most once, maybe after the
// family's objects changed or went, so it holds copies of what it needs.
using FrameBuild = std::function<std::vector<std::uint8_t>()>;

} // namespace sim

namespace sim::traffic {

class FrameTap {
public:
    // Which of its ports' frames a watcher sees.
    struct Directions {
        bool received = true;
        bool sent = false;
    };

    // `feed` outlives the tap: the tap subscribes there for the ports watched.
    explicit FrameTap(ArrivalFeed& feed) : feed_(feed) {}
    FrameTap(const FrameTap&) = delete;
    FrameTap& operator=(const FrameTap&) = delete;

    // The watcher sees what is handed out from the next flush on. Returns
    // the id that ends it.
    std::uint64_t watch(const std::vector<Korbalux::RPC::RemoteId>& ports, Directions directions, TapHandler handler);
    void unwatch(std::uint64_t watcher);
    // The port's frames are watched no more (a watcher of other ports too
    // goes on seeing theirs).
    void portGone(const Korbalux::RPC::RemoteId& port);

    // Nobody watches.
    bool idle() const { return watchers_.empty(); }
    // Whether someone watches what the route's sender sends or what one of
    // its receivers takes in.
    bool watches(const FrameRoute& route) const;

    // A family's frame: built at once when someone watches its route, kept
    // until flush() hands it out. While nobody watches any port it is dropped
    // unbuilt (even a part still to come: a watcher that starts later does
    // not see it).
    void post(const FrameRoute& route, const FrameBuild& build);

    // Hands every frame at or before `nowNs` to its watchers, in time order
    // (at one instant stream packets first, then the families' frames in the
    // order they were handed over).
    void flush(long long nowNs);

    // Sightings waiting to be handed out: stream packets since the last flush,
    // families' frames whose time has not come (for tests of the slicing).
    std::size_t waiting() const { return streamed_.size() + posted_.size(); }

private:
    struct Watcher {
        std::set<Korbalux::RPC::RemoteId> ports;
        Directions directions;
        TapHandler handler;
        // The last frame handed over, so that one frame reaching several of
        // its ports at one instant is handed over once.
        std::uint64_t lastFrame = 0;
    };
    // A family's frame, built by the first watcher that takes it.
    struct Lazy {
        FrameBuild build;
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;
    };
    // One port seeing one frame, as it waits to be handed out.
    struct Sighting {
        TappedFrame seen;
        // Shared by every sighting of one frame.
        std::uint64_t frame = 0;
        // For a family's frame: its bytes, built when first taken.
        std::shared_ptr<Lazy> lazy;
    };
    // The receive and send hooks the tap holds for a port, and how many
    // watchers want each.
    struct Hooks {
        int receiving = 0;
        int sending = 0;
        std::optional<std::uint64_t> arrivals;
        std::optional<std::uint64_t> departures;
    };

    bool watchesPort(const Korbalux::RPC::RemoteId& port, FrameDirection direction) const;
    void hook(const Korbalux::RPC::RemoteId& port, Directions directions, int change);
    void streamPacket(const Arrival& arrival);
    void handOut(const Sighting& sighting);

    ArrivalFeed& feed_;
    std::map<std::uint64_t, Watcher> watchers_;
    std::multimap<Korbalux::RPC::RemoteId, std::uint64_t> byPort_;
    std::map<Korbalux::RPC::RemoteId, Hooks> hooks_;
    std::uint64_t nextWatcher_ = 0;
    std::uint64_t nextFrame_ = 0;
    // The last flush's time: what is posted for later waits for whoever watches then.
    long long flushedNs_ = 0;
    // Which packet of which run a stream sighting is.
    struct StreamPacket {
        const void* planned = nullptr;
        long long packet = 0;
        FrameDirection direction = FrameDirection::Received;
        bool operator==(const StreamPacket&) const = default;
    };

    // Stream packets of the delivery under way, in time order.
    std::vector<Sighting> streamed_;
    StreamPacket lastStreamPacket_;
    // The families' frames by time, in the order they came at one instant.
    std::multimap<long long, Sighting> posted_;
};

} // namespace sim::traffic
