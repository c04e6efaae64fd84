#pragma once

// What a multi-session HTTP client asks of its flow (sim/http/HttpFlow.h):
// the fields of its object the flow starts with.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string>

namespace sim {

struct FlowSettings {
    long long totalDurationNs = 0;
    long long totalSize = 0;
    long long sessionDurationNs = 0;
    long long sessionSize = 0;
    long long sessionRateLimit = 0;
    std::int32_t concurrency = 1;
    std::int32_t connectionLimit = 0;
    std::int32_t connectionAttempts = 1;
    std::string method = "GET";
    long long initialWaitNs = 0;
    std::string remoteAddress;
    std::int32_t remotePort = 0;
};

// The heads' payload each session's request and answer carry, as the flow
// sends them (sim/http/HttpTraffic.h), in bytes.
long long FlowRequestHeadBytes(const FlowSettings& settings);
long long FlowAnswerHeadBytes(const FlowSettings& settings);

} // namespace sim
