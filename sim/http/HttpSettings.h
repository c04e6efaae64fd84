#pragma once

// The simulated TCP stack's settings for HTTP connections (configuration lines
// "http-syn-attempts N" and "http-initial-rto NS", sim/http/HttpFamily.cpp).

namespace sim {

struct HttpSettings {
    // SYNs a connection sends before it gives up (the first included); each
    // retransmission waits twice as long as the one before, from the initial
    // retransmission timeout, so a connection nobody answers fails after
    // initialRtoNs * (2^synAttempts - 1).
    int synAttempts = 4;
    long long initialRtoNs = 1'000'000'000LL;

    // How long an unanswered connection tries.
    long long connectTimeoutNs() const { return initialRtoNs * ((1LL << synAttempts) - 1); }
};

} // namespace sim
