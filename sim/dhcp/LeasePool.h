#pragma once

// The leases of one DHCP server: which of its pool's addresses (by position
// from the pool's start) is bound to which client, identified by its MAC.
//
// A lease is held while its client keeps it (renewals never let it lapse) and
// ends when the client releases it. A client that goes without releasing
// leaves it to run out at its end; until then the address is not offered to
// anyone else, and the same client gets it back.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <map>
#include <optional>

#include "common/MACAddress.h"

namespace sim {

class LeasePool {
public:
    explicit LeasePool(std::size_t size) : size_(size) {}

    // The address to offer `client` at `nowNs`: the one it has or had (unless
    // someone else took it since), else the lowest free one; none when every
    // address is bound to someone else.
    std::optional<std::size_t> offer(const Korbalux::MACAddress& client, long long nowNs) const
    {
        for (const auto& [position, lease] : leases_) {
            if (lease.client == client) {
                return position;
            }
        }
        for (std::size_t position = 0; position < size_; ++position) {
            const auto lease = leases_.find(position);
            if (lease == leases_.end() || !lease->second.inUse(nowNs)) {
                return position;
            }
        }
        return std::nullopt;
    }

    void bind(std::size_t position, const Korbalux::MACAddress& client) { leases_[position] = {client, true, 0}; }
    void release(std::size_t position) { leases_.erase(position); }
    // The client went without releasing: the lease runs out at `endNs`.
    void abandon(std::size_t position, long long endNs)
    {
        const auto lease = leases_.find(position);
        if (lease != leases_.end()) {
            lease->second.held = false;
            lease->second.endNs = endNs;
        }
    }

    // Addresses bound at `nowNs`.
    std::size_t inUse(long long nowNs) const
    {
        std::size_t count = 0;
        for (const auto& entry : leases_) {
            count += entry.second.inUse(nowNs) ? 1 : 0;
        }
        return count;
    }

private:
    struct Lease {
        Korbalux::MACAddress client;
        bool held = true;
        long long endNs = 0;

        bool inUse(long long nowNs) const { return held || nowNs < endNs; }
    };

    std::size_t size_;
    std::map<std::size_t, Lease> leases_;
};

} // namespace sim
