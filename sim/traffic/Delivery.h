#pragma once

// Delivery: the virtual switch that decides who hears a frame template, and
// the link that delays, jitters, drops and reorders it on the way (as
// configured in LinkImpairment). Loss and reordering strike each packet
// independently at their rates, drawn from the server's seed. Arrivals are counted in closed form; only
// the packets whose arrival falls within the jitter and reordering window of
// the moment asked for are looked at one by one.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "sim/ObjectTable.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/Arithmetic.h"
#include "sim/traffic/Counters.h"
#include "sim/traffic/ExtraDelays.h"
#include "sim/traffic/FrameTap.h"
#include "sim/traffic/SendPlan.h"

namespace sim {

// Arrivals near the moment asked for are decided packet by packet when the
// link has jitter or reordering; beyond this many, the rest of the window
// counts as arrived in proportion to its time.
inline constexpr long long kMaxBoundaryPackets = 65536;

} // namespace sim

namespace sim::traffic {

// The ports that hear `sender`: every other port with an equal VLAN id stack.
// None without a sender.
std::vector<const PortObject*> Neighbours(const ObjectTable& objects, const PortObject* sender);

// The IP group and source of a frame sent to a multicast group that hosts
// join: an IPv4 destination in 224.0.0.0/4 outside the link's control block
// 224.0.0.0/24, or an IPv6 destination in ff00::/8 other than the all-nodes
// groups (ff0X::1); each behind any VLAN tags. IPv4 addresses fill the first
// four bytes.
struct MulticastPacket {
    bool ipv6 = false;
    std::array<std::uint8_t, 16> group{};
    std::array<std::uint8_t, 16> source{};
};
std::optional<MulticastPacket> MulticastOf(const std::vector<std::uint8_t>& bytes);

// When a session of `port` listened to the packet's group and source (its
// memberships and source filters, fired schedules included), as windows of
// time (from, until], sorted and apart, as known at `asOfNs` (a listening
// that goes on ends at the largest long long); defined by the multicast
// families (sim/multicast/MulticastDelivery.cpp).
std::vector<std::pair<long long, long long>> HearingWindows(const ObjectTable& objects,
                                                            const Korbalux::RPC::RemoteId& port,
                                                            const MulticastPacket& packet, long long asOfNs);

// The devices of the Hubstead side that take in a frame: the device objects
// whose addresses hold the frame's IPv4 destination (behind any VLAN tags);
// defined by the Hubstead side (sim/hubstead/DeviceDelivery.cpp).
std::vector<Korbalux::RPC::RemoteId> AddressedDevices(const ObjectTable& objects,
                                                      const std::vector<std::uint8_t>& bytes);

// The ports a sender that is no port (a device) reaches: every port without
// VLAN tags.
std::vector<const PortObject*> UntaggedPorts(const ObjectTable& objects);

// The link of its own a sender or receiver sits behind, between it and the
// switch (a device's access network); none for a port. Defined by the
// Hubstead side (sim/hubstead/DeviceDelivery.cpp).
std::optional<LinkImpairment> OwnLink(const ObjectTable& objects, const Korbalux::RPC::RemoteId& endpoint);

// The path over `first` then `second`: latencies and jitters add, each loss
// and each reordering strikes on either link.
LinkImpairment Joined(const LinkImpairment& first, const LinkImpairment& second);

// Sets the frame's receivers among `neighbours`: the port whose MAC is the
// destination; for a group hosts join (MulticastOf), every one of them, each
// hearing it while it listens (PlannedFrame::hearing, read from `objects`
// whenever asked); else (broadcast, other multicast, unknown) every one of them.
void Route(PlannedFrame& frame, const std::vector<const PortObject*>& neighbours, const ObjectTable& objects);

// Whether use `use` of frame template `index` is lost on the link (drawn
// from the run's seed, sim/traffic/LinkLoss.h). Asked of every frame taken
// one by one: a lossless link answers here.
bool LostOnLossyLink(const StreamRun& run, std::size_t index, long long use);
inline bool Lost(const StreamRun& run, std::size_t index, long long use)
{
    return run.link.lossPpm > 0 && LostOnLossyLink(run, index, use);
}

// The least delay of the run's link: a packet's delay is uniform within the
// latency plus or minus half the jitter (never below 0: the spread narrows to
// twice the latency), so the latency is its mean.
Wide BaseDelay(const LinkImpairment& link);

// How much later than BaseDelay after its departure use `use` of template
// `index` arrives: jitter, and when reordered, held back until the next use of
// its plan has left (also when that one never leaves: the run stopped or
// sent its count) and the jitter's spread and 1 ns more.
Wide ExtraDelay(const StreamRun& run, std::size_t index, long long use);

// The most ExtraDelay can be for any use of the run.
Wide MaxExtraDelay(const StreamRun& run);

struct Received {
    long long packets = 0;
    long long bytes = 0;
};

// What one frame template of a run delivered to each of its receivers:
// uses sent by `sendUntilNs` that arrived by `arriveByNs`.
Received Deliveries(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide arriveByNs);

// The times and sizes of the uses of one frame template of a run, sent by
// `sendUntilNs`, that arrived after `afterNs` and by `byNs`. The times are
// exact; the sizes are those of every use sent between the first and the last
// of them. At most kMaxBoundaryPackets uses are looked at from either end.
ReceiveExtremes ArrivalExtremes(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide afterNs,
                                Wide byNs);

// Deliveries and ArrivalExtremes as receiver `port` takes them in: all, or
// only what arrives while it listens (PlannedFrame::hearing, as of `asOfNs`).
Received Heard(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide arriveByNs,
               const Korbalux::RPC::RemoteId& port, long long asOfNs);
ReceiveExtremes HeardExtremes(const StreamRun& run, std::size_t index, long long sendUntilNs, Wide afterNs, Wide byNs,
                              const Korbalux::RPC::RemoteId& port, long long asOfNs);
// Whether receiver `port` takes in a use of the frame arriving at `arrivalNs`.
bool HearsAt(const PlannedFrame& frame, const Korbalux::RPC::RemoteId& port, long long arrivalNs, long long asOfNs);

// Received packets as a receiver counts them (unicast, or broadcast and multicast).
RxCounters AsCounters(const PlannedFrame& frame, const Received& received);

// The route of a frame a family builds (sim/traffic/FrameTap.h) that `sender`
// floods to its segment at `atNs` (a broadcast, or a multicast every host
// takes in): each of its neighbours takes it in at once.
FrameRoute Flooded(const ObjectTable& objects, const PortObject& sender, long long atNs);
// One from `sender` to `receiver` at `atNs`; either may be the network's own
// equipment (nullptr).
FrameRoute Direct(const PortObject* sender, const PortObject* receiver, long long atNs);

} // namespace sim::traffic
