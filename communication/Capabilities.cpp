/*
 * Maps capability numbers to names and descriptions through one constant table, and converts
 * capabilities to and from their wire records. Code that builds a capability gets its description
 * from the table, while a capability read from the wire keeps the text it was sent with. One pair
 * of templates handles the record for the three value kinds, and the public overloads forward to
 * it. Packing and unpacking must agree on child positions, since the records carry no field names.
 */
#include "communication/Capabilities.h"

#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

namespace Korbalux::Communication {
namespace {

// The views do not own their text; the rows below point them at string literals, which live as
// long as the program.
struct CapabilityRow {
    CapabilityType type;
    std::string_view name;
    std::string_view description;
};

// The single table of capabilities; names and descriptions are shown to scripts verbatim.
constexpr CapabilityRow kCapabilities[] = {
    {CapabilityType::Unknown, "Unknown", "Unknown capability"},
    {CapabilityType::IPv4, "IPv4", "True when IPv4 traffic is supported"},
    {CapabilityType::IPv6, "IPv6", "True when IPv6 traffic is supported"},
    {CapabilityType::VlanStacking, "Vlan.Stacking",
     "Maximum number of stacked VLANs supported on this Burstmill interface"},
    {CapabilityType::TxLatency, "Tx.Latency", "True when Latency tagging in streams is supported"},
    {CapabilityType::RxLatencyBasic, "Rx.Latency.Basic", "True when basic Latency processing is supported"},
    {CapabilityType::RxLatencyDistribution, "Rx.Latency.Distribution",
     "True when LatencyDistribution measurement is supported"},
    {CapabilityType::CombineL4ChecksumTxTimestamp, "Combine.L4Checksum.TxTimestamp",
     "True when UDP/TCP checksum auto-correction can be combined with TX timestamp insertion"},
    {CapabilityType::RxLatencyDistributionOverTime, "Rx.Latency.Distribution.OverTime",
     "True when LatencyDistribution measurement over time is supported"},
    {CapabilityType::TxOutOfSequence, "Tx.OutOfSequence", "True when sequence number tagging in streams is supported"},
    {CapabilityType::RxOutOfSequenceBasic, "Rx.OutOfSequence.Basic",
     "True when basic sequence number processing is supported"},
    {CapabilityType::TcpRestart, "Tcp.Restart", "True when basic TCP restart is supported"},
    {CapabilityType::PacketDump, "PacketDump", "True when bidirectional capturing on the interface is supported"},
    {CapabilityType::MonitorNetworkInfo, "Monitor.NetworkInfo",
     "True when the device is able to monitor network information like IP, link speed, SSID, BSSID."},
    {CapabilityType::ScenarioStop, "Scenario.Stop", "True when the device is able to stop a running scenario."},
    {CapabilityType::ScenarioLiveResultUpdates, "Scenario.LiveResultUpdates",
     "True when the Roamling is able to provide live result updates."},
};

// Linear search that returns null for a number outside the table. Such numbers can arrive from a
// server, so callers must handle null.
const CapabilityRow* FindRow(CapabilityType type)
{
    for (const CapabilityRow& row : kCapabilities) {
        if (row.type == type) {
            return &row;
        }
    }
    return nullptr;
}

template <typename T>
RPC::RecursiveAttribute PackCapability(const Capability<T>& capability)
{
    // The order in the tie fixes the child positions: type 0, value 1, description 2, version 3.
    // UnpackCapability reads by these indexes, so a change here needs the same change there.
    return RPC::Pack(std::tie(capability.type, capability.value, capability.description, capability.versionAdded));
}

// Last child first, so a record that is too short fails on its missing tail before any node
// kind is questioned.
template <typename T>
void UnpackCapability(const RPC::RecursiveAttribute& in, Capability<T>& capability)
{
    // Fields are written straight into the caller's object. If the value at index 1 fails to
    // unpack, the version and description have already been replaced while value and type have
    // not, so an object should not be used after an exception.
    const std::vector<RPC::RecursiveAttribute>& children = in.values<RPC::RecursiveAttribute>();
    RPC::Unpack(children.at(3), capability.versionAdded);
    RPC::Unpack(children.at(2), capability.description);
    RPC::Unpack(children.at(1), capability.value);
    RPC::Unpack(children.at(0), capability.type);
}

} // namespace

std::string CapabilityToName(CapabilityType type)
{
    // Type 0 has a row and gives "Unknown"; a number without a row, such as 42, gives "UNKNOWN".
    const CapabilityRow* row = FindRow(type);
    return row != nullptr ? std::string(row->name) : std::string("UNKNOWN");
}

// A scan of the constant table instead of a lazily filled reverse map: nothing is written on
// first use, so concurrent callers need no care.
CapabilityType NameToCapability(const std::string& name)
{
    // The comparison is exact, so "ipv4" does not find "IPv4" and falls through to Unknown. The
    // text "Unknown" gives that same result through its own row, so the two cases cannot be told
    // apart by the caller.
    for (const CapabilityRow& row : kCapabilities) {
        if (row.name == name) {
            return row.type;
        }
    }
    return CapabilityType::Unknown;
}

BaseCapability::BaseCapability(CapabilityType type, std::string versionAdded)
    : type(type), versionAdded(std::move(versionAdded))
{
    const CapabilityRow* row = FindRow(type);
    // The second lookup is dereferenced without a test, so the table must keep its row for
    // CapabilityType::Unknown. Type 42, for example, stays 42 but is described as "Unknown
    // capability".
    description = row != nullptr ? row->description : FindRow(CapabilityType::Unknown)->description;
}

// These overloads instantiate the templates for the three supported value kinds, which lets the
// templates stay private to this source. Another kind needs its own overloads here and in the
// header.
RPC::RecursiveAttribute Pack(const Capability<bool>& capability) { return PackCapability(capability); }
RPC::RecursiveAttribute Pack(const Capability<long long>& capability) { return PackCapability(capability); }
RPC::RecursiveAttribute Pack(const Capability<std::string>& capability) { return PackCapability(capability); }
void Unpack(const RPC::RecursiveAttribute& in, Capability<bool>& capability) { UnpackCapability(in, capability); }
void Unpack(const RPC::RecursiveAttribute& in, Capability<long long>& capability) { UnpackCapability(in, capability); }
void Unpack(const RPC::RecursiveAttribute& in, Capability<std::string>& capability)
{
    UnpackCapability(in, capability);
}

RPC::RecursiveAttribute Pack(const CapabilityList& list)
{
    // Positions 0, 1 and 2 are flags, numbers and texts, matching the indexes used by the reader
    // below.
    return RPC::Pack(std::tie(list.flags, list.numbers, list.texts));
}

void Unpack(const RPC::RecursiveAttribute& in, CapabilityList& list)
{
    const std::vector<RPC::RecursiveAttribute>& children = in.values<RPC::RecursiveAttribute>();
    // Filled in place of the caller's list, so an exception from any of the three reads leaves
    // that list as it was.
    CapabilityList received;
    // The highest index goes first: with only two children, at(2) throws before any list is read.
    RPC::Unpack(children.at(2), received.texts);
    RPC::Unpack(children.at(1), received.numbers);
    RPC::Unpack(children.at(0), received.flags);
    list = std::move(received);
}

} // namespace Korbalux::Communication
