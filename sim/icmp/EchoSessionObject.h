#pragma once

// An ICMP echo (ping) session of a simulated port: what it sends, its loop and
// its counters. A child of its port: it goes with it.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>

#include "common/IPv4Address.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"

namespace sim {

struct EchoCounters {
    long long rxRequests = 0;
    long long rxReplies = 0;
    long long txRequests = 0;
    long long txReplies = 0;
};

class EchoSessionObject : public SimObject {
public:
    static constexpr std::string_view kKind = "icmpv4-session";

    EchoSessionObject(Korbalux::RPC::RemoteId protocol, std::int32_t identifier)
        : protocol(std::move(protocol)), identifier(identifier) {}

    // The IPv4 protocol of the session's port: its address is the source.
    Korbalux::RPC::RemoteId protocol;
    std::int32_t identifier;

    std::optional<Korbalux::IPv4Address> destination;
    std::int32_t dataSize = 56;
    std::int32_t ttl = 255;
    std::int32_t typeOfService = 0;
    long long loopIntervalNs = 1'000'000'000;
    long long loopCount = std::numeric_limits<long long>::max();

    // While the loop runs: its first request went at loopStartNs, one more
    // every loopIntervalNs until loopCount; loopSent of them are counted.
    bool loopRunning = false;
    long long loopStartNs = 0;
    long long loopSent = 0;

    EchoCounters counters;
};

}  // namespace sim
