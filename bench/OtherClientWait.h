#pragma once

// What another client of the in-process simulator meets while one request is
// served: the simulator answers every connection from one loop, so a call on a
// second connection waits behind whatever the loop does meanwhile. Shared by
// the benchmarks that measure a request's turns as the other clients see them.

#include <time.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "communication/commands/IPv4.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"

namespace BurstmillBench {

inline long long MonotonicNowNs()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1'000'000'000LL + now.tv_nsec;
}

inline double MedianOf(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// A port of `interface` with an IPv4 address in 255.255.255.0.
inline Korbalux::RPC::RemoteId IPv4Host(Korbalux::RPC::Client& client, long long interface, const std::string& address,
                                        const std::string& name)
{
    namespace Wire = Korbalux::Communication;
    const Korbalux::RPC::RemoteId port = client.send<Wire::Port::Create>(Korbalux::RPC::RemoteId(interface), name);
    const Korbalux::RPC::RemoteId ipv4 = client.send<Wire::IPv4::AddIPv4Protocol>(port);
    client.send<Wire::IPv4::SetIP>(ipv4, address);
    client.send<Wire::IPv4::SetNetmask>(ipv4, std::string("255.255.255.0"));
    return port;
}

// Milliseconds: how long `request` took, and the longest a call on another
// connection waited meanwhile.
struct OtherClientWait {
    double requestMs = 0;
    double longestWaitMs = 0;
};

// Runs `request` while another connection to `server` makes `call` on its
// client one call after the other.
template <typename Request, typename Call>
OtherClientWait MeasureOtherClientWait(sim::SimServer& server, int timeoutSeconds, Request&& request, Call&& call)
{
    Korbalux::RPC::Client other(server.host(), server.port(), timeoutSeconds);
    std::atomic<bool> serving{true};
    long long longestWaitNs = 0;
    std::thread calls([&] {
        while (serving.load()) {
            const long long start = MonotonicNowNs();
            call(other);
            longestWaitNs = std::max(longestWaitNs, MonotonicNowNs() - start);
        }
    });
    const long long start = MonotonicNowNs();
    request();
    OtherClientWait measured;
    measured.requestMs = static_cast<double>(MonotonicNowNs() - start) / 1e6;
    serving.store(false);
    calls.join();
    measured.longestWaitMs = static_cast<double>(longestWaitNs) / 1e6;
    return measured;
}

// The same, the other connection calling "Server.GetCurrentTimestamp".
template <typename Request>
OtherClientWait MeasureOtherClientWait(sim::SimServer& server, int timeoutSeconds, Request&& request)
{
    return MeasureOtherClientWait(
        server, timeoutSeconds, std::forward<Request>(request),
        [](Korbalux::RPC::Client& other) { other.send<Korbalux::Communication::Server::GetCurrentTimestamp>(); });
}

} // namespace BurstmillBench
