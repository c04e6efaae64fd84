#pragma once

// An ICMP or ICMPv6 echo (ping) session of a simulated port: what it sends,
// its loop and its counters. A child of its port: it goes with it. The two
// families differ only in their traits (the address and its error, the
// protocol the source address comes from, the largest data size and the first
// hop limit).
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"

namespace sim {

class IPv4ProtocolObject;
class IPv6ProtocolObject;

struct EchoCounters {
    long long rxRequests = 0;
    long long rxReplies = 0;
    long long txRequests = 0;
    long long txReplies = 0;
};

struct IPv4Echo {
    static constexpr std::string_view kKind = "icmpv4-session";
    using Address = Korbalux::IPv4Address;
    using BadAddress = Korbalux::Communication::BadIPv4Address;
    using Protocol = IPv4ProtocolObject;
    // 65535 - 20 (IPv4) - 8 (ICMP).
    static constexpr std::int32_t kMaxDataSize = 65507;
    static constexpr std::int32_t kFirstHopLimit = 255;
};

struct IPv6Echo {
    static constexpr std::string_view kKind = "icmpv6-session";
    using Address = Korbalux::IPv6Address;
    using BadAddress = Korbalux::Communication::BadIPv6Address;
    using Protocol = IPv6ProtocolObject;
    // 65535 - 8 (ICMPv6); the IPv6 header is outside the payload length.
    static constexpr std::int32_t kMaxDataSize = 65527;
    static constexpr std::int32_t kFirstHopLimit = 128;
};

template <typename Family>
class BasicEchoSession : public SimObject {
public:
    static constexpr std::string_view kKind = Family::kKind;

    BasicEchoSession(Korbalux::RPC::RemoteId protocol, std::int32_t identifier)
        : protocol(std::move(protocol)), identifier(identifier)
    {
    }

    // The layer-3 protocol of the session's port: its address is the source.
    Korbalux::RPC::RemoteId protocol;
    std::int32_t identifier;

    std::optional<typename Family::Address> destination;
    std::int32_t dataSize = 56;
    // The TTL of IPv4, the hop limit of IPv6.
    std::int32_t hopLimit = Family::kFirstHopLimit;
    // The type of service of IPv4, the traffic class of IPv6.
    std::int32_t trafficClass = 0;
    long long loopIntervalNs = 1'000'000'000;
    long long loopCount = std::numeric_limits<long long>::max();

    // Requests sent since the session was made, which numbers the next one
    // (its sequence number is this, modulo 2^16); clearing the counters
    // leaves it.
    long long requestsSent = 0;

    // While the loop runs: its first request went at loopStartNs, one more
    // every loopIntervalNs until loopCount; loopSent of them are counted.
    bool loopRunning = false;
    long long loopStartNs = 0;
    long long loopSent = 0;

    EchoCounters counters;
};

using EchoSessionObject = BasicEchoSession<IPv4Echo>;
using EchoV6SessionObject = BasicEchoSession<IPv6Echo>;

} // namespace sim
