#pragma once

// The cached counters of a DHCP session information (DHCPv4SessionInfo,
// DHCPv6SessionInfo): the server's time stamp of the last refresh and its
// counters by name, exactly as last received.
//
// Threads: the API thread only.

#include <map>
#include <string>
#include <tuple>
#include <utility>

#include "api/core/PrivateExceptions.h"
#include "api/core/ValueChecks.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"

namespace API::Detail {

class DhcpCounterSnapshot {
public:
    // Sends Cmd (LIST[id] -> LIST[time stamp, counter map]) and waits. Only a
    // reply decoded whole replaces the cache; on any error the cache stays as
    // it was and the error propagates. A negative message count is refused as
    // a malformed reply (TechnicalError).
    template <typename Cmd>
    void refresh(Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& id)
    {
        auto [timestampNs, counters] = client.send<Cmd>(id);
        for (const char* count : {"Tx", "Rx"}) {
            if (const auto found = counters.find(count); found != counters.end()) {
                Checks::NotNegative<Cmd>(client, found->second, count);
            }
        }
        fRefreshTimestampNs = timestampNs;
        fCounters = std::move(counters);
    }

    // 0 before the first refresh.
    long long refreshTimestampNs() const { return fRefreshTimestampNs; }

    // The counter of that exact name (letter case counts);
    // PrivateExceptions::CounterUnavailable naming it when the last refresh
    // did not carry it. Sends nothing.
    long long get(const std::string& name) const
    {
        const auto found = fCounters.find(name);
        if (found == fCounters.end()) {
            throw PrivateExceptions::CounterUnavailable(name);
        }
        return found->second;
    }

private:
    long long fRefreshTimestampNs = 0;
    std::map<std::string, long long> fCounters;
};

} // namespace API::Detail
