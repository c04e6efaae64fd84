#pragma once

// The transmissions of a client's message exchange (stage) that nobody
// answers, as the simulated DHCP clients count them.
//
// A stage sends its first message at once and then waits a retransmission
// timeout before each retransmission. Under RfcSuggested the timeout starts at
// the initial one and doubles after each retransmission, capped by the maximum
// timeout when that is above 0; under FixedTiming it stays the initial one.
// The stage gives up after `maxRetries` retransmissions (none: no limit), or
// when the next one would go at or after `maxDurationNs` (0: no limit).

#include <cstdint>
#include <optional>
#include <vector>

#include "communication/commands/DHCP.h"

namespace sim {

// What keeps a stage without any limit finite: the simulated client gives up
// after this many messages.
inline constexpr long long kMaxSimulatedTransmissions = 1024;

struct StageLimits {
    long long initialTimeoutNs = 0;
    long long maxTimeoutNs = 0;
    std::optional<std::int32_t> maxRetries;
    long long maxDurationNs = 0;
};

struct UnansweredStage {
    // The messages sent, the first one included.
    long long transmissions = 0;
    // When the last one went, from the stage's start.
    long long lastOffsetNs = 0;
};

// Limits and timeouts are not negative (the setters refuse that).
// A policy other than the wire's two is not stored (the setters refuse it).
// `offsetsNs`, when given, receives when each message went, from the stage's
// start (the first at 0).
UnansweredStage RunUnansweredStage(const StageLimits& limits,
                                   Korbalux::Communication::DHCP::RetransmissionPolicy policy,
                                   std::vector<long long>* offsetsNs = nullptr);

} // namespace sim
