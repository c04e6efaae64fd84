// Where a Hubstead's devices meet the traffic engine: which frames reach a
// device (those to one of its addresses), the frames a device's stream sends
// (Ethernet, IPv4 and UDP headers the device writes around the payload), and
// the scenario's start and stop of a device's streams and analysers.

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "common/IPv4Address.h"
#include "common/MACAddress.h"
#include "sim/SimState.h"
#include "sim/hubstead/DeviceTrafficObjects.h"
#include "sim/hubstead/HubsteadObjects.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/PortObject.h"
#include "sim/traffic/Delivery.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// The IPv4 destination of a frame, behind any VLAN tags; empty when it carries no IPv4.
std::string DestinationOf(const std::vector<std::uint8_t>& bytes)
{
    // The EtherType follows two six-byte MAC addresses, so it starts at byte 12. Each VLAN tag is
    // four bytes long and pushes it back: behind one tag it is read at 16, behind two at 20.
    std::size_t offset = 12;
    // Reads past the end give -1, which equals no EtherType, so a frame cut short ends the loop
    // and falls into the empty return below.
    auto at16 = [&bytes](std::size_t at) { return at + 2 <= bytes.size() ? (bytes[at] << 8) | bytes[at + 1] : -1; };
    while (at16(offset) == 0x8100 || at16(offset) == 0x88a8 || at16(offset) == 0x9100) {
        offset += 4;
    }
    // The IPv4 header starts right behind the two EtherType bytes, at 14 in an untagged frame. All
    // 20 bytes of the basic header have to be there before the address in its bytes 16 to 19 is
    // read.
    const std::size_t ip = offset + 2;
    if (at16(offset) != 0x0800 || ip + 20 > bytes.size()) {
        return {};
    }
    // Written as dotted decimal text because AddressedDevices compares it as a string with the
    // addresses the devices hold.
    return std::to_string(bytes[ip + 16]) + "." + std::to_string(bytes[ip + 17]) + "." +
           std::to_string(bytes[ip + 18]) + "." + std::to_string(bytes[ip + 19]);
}

// Whoever holds `address` on the simulated network: a port's MAC (its IPv4
// protocol), else a device's; a MAC no port has when nobody does, so that the
// frame goes where an unknown destination goes.
std::array<std::uint8_t, 6> MacOf(const ObjectTable& objects, const std::string& address)
{
    // An empty address skips both searches and takes the fallback MAC at the end.
    if (!address.empty()) {
        const Korbalux::IPv4Address ip = Korbalux::IPv4Address::FromString(address);
        // Ports are compared as parsed addresses and come first, so a port wins over a device with
        // the same address. A protocol whose port is no longer found is passed over and the search
        // goes on.
        for (const IPv4ProtocolObject* protocol : objects.all<IPv4ProtocolObject>()) {
            if (protocol->ip == ip) {
                if (const PortObject* port = objects.find<PortObject>(protocol->port)) {
                    return port->macAddress().getBytes();
                }
            }
        }
        // Devices are compared by the text of the address, not its parsed value. One without a MAC
        // cannot answer here, so a later device with the same address may.
        for (const DeviceObject* device : objects.all<DeviceObject>()) {
            if (std::ranges::find(device->addresses, address) != device->addresses.end() && !device->mac.empty()) {
                return Korbalux::MACAddress::FromString(device->mac).getBytes();
            }
        }
    }
    // The 0x02 in the first byte marks a locally administered unicast address. It differs in its
    // last byte from the source MAC BuildDeviceFrame gives a device that has none.
    return {0x02, 0x00, 0x00, 0x00, 0x00, 0x00};
}

// Writes the low 16 bits of the value in network byte order, high byte first: 0x0800 becomes 08
// 00. Higher bits are dropped, and the caller must make sure that both bytes lie inside the
// vector.
void Put16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value)
{
    bytes[at] = static_cast<std::uint8_t>(value >> 8);
    bytes[at + 1] = static_cast<std::uint8_t>(value);
}

// The Internet checksum of RFC 1071 over big-endian 16-bit words. The length must be even, since
// bytes are read in pairs, and the checksum field must still be zero when it lies in the range.
std::uint16_t HeaderChecksum(const std::vector<std::uint8_t>& bytes, std::size_t from, std::size_t length)
{
    std::uint32_t sum = 0;
    for (std::size_t i = from; i < from + length; i += 2) {
        sum += (static_cast<std::uint32_t>(bytes[i]) << 8) | bytes[i + 1];
    }
    // Folding the carry can produce another carry, hence the loop: 0x1ffff becomes 0x10000, then
    // 0x0001, and the result is its complement, 0xfffe.
    while ((sum >> 16) != 0) {
        sum = (sum & 0xffff) + (sum >> 16);
    }
    return static_cast<std::uint16_t>(~sum);
}

// Analysers of one kind belong to the device when their port field holds the device's id; the same
// field ties streams and HTTP clients to it.
template <typename Analyser>
void EachAnalyserOf(SimState& state, const DeviceObject& handle, auto&& visit)
{
    for (Analyser* analyser : state.objects().all<Analyser>()) {
        if (analyser->port == handle.id()) {
            visit(*analyser);
        }
    }
}

// Hands out just the watch of each analyser, so that start and stop can set the time window of all
// three kinds with one visitor. Work that needs the analyser itself goes through EachAnalyserOf.
void EachAnalyser(SimState& state, const DeviceObject& handle, auto&& visit)
{
    EachAnalyserOf<DeviceTriggerObject>(state, handle, [&](DeviceTriggerObject& a) { visit(a.watch); });
    EachAnalyserOf<DeviceLatencyBasicObject>(state, handle, [&](DeviceLatencyBasicObject& a) { visit(a.watch); });
    EachAnalyserOf<DeviceLatencyTrackerObject>(state, handle, [&](DeviceLatencyTrackerObject& a) { visit(a.watch); });
}

std::vector<DeviceStreamObject*> StreamsOf(SimState& state, const DeviceObject& handle)
{
    std::vector<DeviceStreamObject*> streams;
    for (DeviceStreamObject* stream : state.objects().all<DeviceStreamObject>()) {
        if (stream->port == handle.id()) {
            streams.push_back(stream);
        }
    }
    return streams;
}

} // namespace

namespace traffic {

// An id that names no device gives nullopt, which keeps it apart from a device whose link has its
// own settings.
std::optional<LinkImpairment> OwnLink(const ObjectTable& objects, const RemoteId& endpoint)
{
    if (const DeviceObject* device = objects.find<DeviceObject>(endpoint)) {
        return device->link;
    }
    return std::nullopt;
}

// Several devices may hold the same address, and then each of them is returned. The choice rests
// on the IPv4 destination alone; the destination MAC is not looked at, and a frame without IPv4
// reaches no device.
std::vector<RemoteId> AddressedDevices(const ObjectTable& objects, const std::vector<std::uint8_t>& bytes)
{
    std::vector<RemoteId> devices;
    const std::string destination = DestinationOf(bytes);
    if (destination.empty()) {
        return devices;
    }
    for (const DeviceObject* device : objects.all<DeviceObject>()) {
        if (std::ranges::find(device->addresses, destination) != device->addresses.end()) {
            devices.push_back(device->id());
        }
    }
    return devices;
}

} // namespace traffic

std::string DeviceWatch::filterText() const
{
    std::string text;
    if (!sourceAddress.empty()) {
        text = "src host " + sourceAddress + " and ";
    }
    return text + "udp src port " + std::to_string(sourcePort) + " and udp dst port " + std::to_string(destinationPort);
}

// Ethernet, IPv4 (no options, TTL 64) and UDP headers from the stream's
// settings around the payload, padded to the 60 bytes of the smallest frame;
// the engine fills the IPv4 checksum and the UDP checksum as each copy leaves
// (after its tags).
void BuildDeviceFrame(SimState& state, DeviceFrameObject& frame)
{
    const ObjectTable& objects = state.objects();
    const DeviceStreamObject& stream = objects.get<DeviceStreamObject>(frame.stream);
    const DeviceObject& device = objects.get<DeviceObject>(stream.port);
    // The UDP length counts its own 8-byte header. A payload of 10 bytes gives 18 here, 38 in the
    // IPv4 length and 52 bytes with Ethernet, so the frame is padded to 60; the padding is in
    // neither length field.
    const std::size_t udpLength = 8 + frame.payload.size();
    // The zero fill matters: fields not written below, such as the identification, the fragment
    // bits and both checksums, rely on it.
    std::vector<std::uint8_t> bytes(std::max<std::size_t>(14 + 20 + udpLength, 60), 0);

    // The MAC is looked up at build time, so a frame keeps the old one until it is built again.
    // StartDeviceTraffic rebuilds for this reason among others.
    const std::array<std::uint8_t, 6> destination = MacOf(objects, stream.remoteAddress);
    std::copy(destination.begin(), destination.end(), bytes.begin());
    const std::array<std::uint8_t, 6> source = device.mac.empty()
                                                   ? std::array<std::uint8_t, 6>{0x02, 0, 0, 0, 0, 0x01}
                                                   : Korbalux::MACAddress::FromString(device.mac).getBytes();
    std::copy(source.begin(), source.end(), bytes.begin() + 6);
    Put16(bytes, 12, 0x0800);

    // Version 4 and a header of five 32-bit words, which is the 20 bytes that all later offsets
    // count on.
    bytes[14] = 0x45;
    bytes[15] = static_cast<std::uint8_t>(stream.typeOfService);
    Put16(bytes, 16, static_cast<std::uint32_t>(20 + udpLength));
    bytes[22] = 64;
    // Protocol number 17 is UDP.
    bytes[23] = 17;
    if (!device.addresses.empty()) {
        const std::array<std::uint8_t, 4> ip = Korbalux::IPv4Address::FromString(device.addresses.front()).getBytes();
        std::copy(ip.begin(), ip.end(), bytes.begin() + 26);
    }
    if (!stream.remoteAddress.empty()) {
        const std::array<std::uint8_t, 4> ip = Korbalux::IPv4Address::FromString(stream.remoteAddress).getBytes();
        std::copy(ip.begin(), ip.end(), bytes.begin() + 30);
    }
    // Has to come after the last IPv4 field is written and while bytes 24 and 25 are still zero,
    // as the sum runs over them too.
    Put16(bytes, 24, HeaderChecksum(bytes, 14, 20));

    // The UDP header starts at 34, behind 14 bytes of Ethernet and 20 of IPv4, and the payload
    // follows at 42.
    Put16(bytes, 34, static_cast<std::uint32_t>(stream.localPort));
    Put16(bytes, 36, static_cast<std::uint32_t>(stream.remotePort));
    Put16(bytes, 38, static_cast<std::uint32_t>(udpLength));
    std::copy(frame.payload.begin(), frame.payload.end(), bytes.begin() + 42);

    frame.bytes = std::move(bytes);
    frame.l3AutoChecksum = true;
    frame.l4AutoChecksum = true;
}

// A duration of zero or less means a scenario without an end. Streams, analyser windows and HTTP
// clients are all set against the same startNs, which may lie ahead of the clock.
void StartDeviceTraffic(SimState& state, const DeviceObject& handle, long long startNs, long long durationNs)
{
    const long long nowNs = state.clock().nowNs();
    const long long endNs = durationNs > 0 ? startNs + durationNs : std::numeric_limits<long long>::max();
    TrafficEngine& engine = state.traffic();
    for (DeviceStreamObject* stream : StreamsOf(state, handle)) {
        // Addresses and MACs of ports and devices may have changed since the frame was last built,
        // so each run starts from fresh headers.
        for (const RemoteId& id : stream->frames) {
            BuildDeviceFrame(state, state.objects().get<DeviceFrameObject>(id));
        }
        // A new run, however the last one went; it leaves at the scenario's start.
        engine.stopStream(*stream, nowNs);
        engine.startStream(*stream, nowNs);
        // The engine is started at the present moment, so the time up to the scenario's start is
        // added to the run's wait. At 1000 with a start at 5000 this adds 4000, on top of any wait
        // the run already has.
        stream->run->waitNs += startNs - nowNs;
        if (durationNs > 0) {
            stream->run->stopNs = endNs;
        }
    }
    EachAnalyser(state, handle, [&](DeviceWatch& watch) {
        watch.fromNs = startNs;
        // The watch's duration is cut to what the scenario leaves before it is added to the start:
        // a 60 s watch in a 10 s scenario ends after 10 s. Cutting first also keeps the sum from
        // overflowing when the end is the largest long long.
        watch.untilNs = std::min(endNs, startNs + std::min(watch.durationNs, endNs - startNs));
    });
    StartDeviceHttpClients(state, handle, startNs, durationNs);
}

void StopDeviceTraffic(SimState& state, const DeviceObject& handle)
{
    const long long nowNs = state.clock().nowNs();
    for (DeviceStreamObject* stream : StreamsOf(state, handle)) {
        state.traffic().stopStream(*stream, nowNs);
        // Only an end still ahead is pulled back to now. A run that already reached its end keeps
        // that time, and a stream that was never started may have no run at all.
        if (stream->run && stream->run->stopNs && *stream->run->stopNs > nowNs) {
            stream->run->stopNs = nowNs;
        }
    }
    // The smaller value wins, so a window that closed before the stop keeps its own end.
    EachAnalyser(state, handle, [&](DeviceWatch& watch) { watch.untilNs = std::min(watch.untilNs, nowNs); });
    StopDeviceHttpClients(state, handle);
}

// Counters are cleared as of the present moment, for the streams and for their frames separately,
// since each keeps its own.
void ClearDeviceResults(SimState& state, const DeviceObject& handle)
{
    const long long nowNs = state.clock().nowNs();
    for (DeviceStreamObject* stream : StreamsOf(state, handle)) {
        state.traffic().clearStreamCounters(*stream, nowNs);
        for (const RemoteId& id : stream->frames) {
            state.traffic().clearFrameCounters(state.objects().get<FrameObject>(id), nowNs);
        }
    }
    EachAnalyserOf<DeviceTriggerObject>(state, handle, [](DeviceTriggerObject& trigger) { trigger.clear(); });
    // Takes the common base type so that one lambda serves both latency kinds. Besides being
    // cleared they need a new counting start, which triggers are not given.
    const auto restart = [nowNs](LatencyAnalyserObject& latency) {
        latency.clear();
        latency.countingSinceNs = nowNs;
    };
    EachAnalyserOf<DeviceLatencyBasicObject>(state, handle, restart);
    EachAnalyserOf<DeviceLatencyTrackerObject>(state, handle, restart);
}

} // namespace sim
