#pragma once

// The DHCP clients the simulated server runs for the IPv4 and IPv6
// configurations of its ports, and their session informations.
//
// A client is a child of its layer-3 protocol, a session information a child
// of its client: both go with the port. The exchanges are decided at once: a
// perform answers as soon as it is sent, and a stage nobody answers counts the
// retransmissions it would have made, each stamped with the time it would have
// gone (sim/dhcp/Retransmission.h). A bound client renews at half its lease;
// renewals are brought up to date from the clock whenever the client is read
// (CatchUpRenewals), so the counts follow a manual clock exactly.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "communication/commands/DHCPv4.h"
#include "communication/commands/DHCPv6.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/dhcp/LeasePool.h"
#include "sim/dhcp/Retransmission.h"

namespace sim {

inline constexpr long long kSecondNs = 1'000'000'000LL;

// What a session information reports: messages sent and received, and when
// each kind of message last went or came ("<Message>.Timestamp.Last"; absent
// until the first one).
class DhcpMessageCounters {
public:
    void sent(std::string_view message, long long atNs, long long count = 1)
    {
        tx_ += count;
        stamp(message, atNs);
    }
    void received(std::string_view message, long long atNs, long long count = 1)
    {
        rx_ += count;
        stamp(message, atNs);
    }

    std::map<std::string, long long> snapshot() const
    {
        std::map<std::string, long long> counters = lastSeen_;
        counters["Tx"] = tx_;
        counters["Rx"] = rx_;
        return counters;
    }

private:
    void stamp(std::string_view message, long long atNs) { lastSeen_[std::string(message) + ".Timestamp.Last"] = atNs; }

    long long tx_ = 0;
    long long rx_ = 0;
    std::map<std::string, long long> lastSeen_;
};

// A bound address: which segment's server and which position of its pool.
struct DhcpBinding {
    std::vector<std::int32_t> segment;
    std::size_t position = 0;
    // When the lease (or its last renewal) began, and for how long it runs.
    long long startNs = 0;
    long long durationNs = 0;
    // Renewal after half of this (the lease, or the preferred lifetime).
    long long renewAfterNs = 0;

    long long endNs() const { return startNs + durationNs; }
};

// Ends the lease of `binding` in `pool` (null: that server is off): released
// at once, or kept for its client until the lease's end, not for ever, as the
// port's MAC may change before the next exchange.
inline void EndLease(LeasePool* pool, const DhcpBinding& binding, bool release)
{
    if (!pool) {
        return;
    }
    if (release) {
        pool->release(binding.position);
    } else {
        pool->abandon(binding.position, binding.endNs());
    }
}

// What both clients share: the binding, the counters, the release flag and
// the retransmission policy.
struct DhcpClientState {
    std::optional<DhcpBinding> binding;
    DhcpMessageCounters counters;
    // When the first message of an exchange nobody answered goes again, for
    // the transmissions still to come: they are counted when the exchange
    // fails, and go on the wire at their times (sim/dhcp/DhcpFrames.h).
    std::deque<long long> unansweredSendsNs;
    bool releaseEnabled = true;
    Korbalux::Communication::DHCP::RetransmissionPolicy policy =
        Korbalux::Communication::DHCP::RetransmissionPolicy::RfcSuggested;
};

// Renews the binding at every half period that has passed by `nowNs`: each
// renewal one `request` sent and one `reply` received at its time, the lease
// starting again there.
inline void CatchUpRenewals(DhcpClientState& client, std::string_view request, std::string_view reply, long long nowNs)
{
    if (!client.binding) {
        return;
    }
    DhcpBinding& binding = *client.binding;
    const long long halfNs = binding.renewAfterNs / 2;
    if (halfNs <= 0 || nowNs < binding.startNs + halfNs) {
        return;
    }
    const long long renewals = (nowNs - binding.startNs) / halfNs;
    const long long lastNs = binding.startNs + renewals * halfNs;
    // Counted at once: a clock moved by years renews millions of times.
    client.counters.sent(request, lastNs, renewals);
    client.counters.received(reply, lastNs, renewals);
    binding.startNs = lastNs;
}

// What every client object has. WireFamily: the wire's traits bundle of the
// family's commands.
template <typename WireFamily>
class DhcpClientObject : public SimObject {
public:
    using Family = WireFamily;

    explicit DhcpClientObject(Korbalux::RPC::RemoteId protocol) : protocol(std::move(protocol)) {}

    // The layer-3 protocol it serves.
    Korbalux::RPC::RemoteId protocol;
    DhcpClientState state;
};

class DHCPv4ClientObject : public DhcpClientObject<Korbalux::Communication::DHCPv4::Family> {
public:
    static constexpr std::string_view kKind = "dhcpv4";
    // What an exchange starts with, what a renewal sends and what answers it.
    static constexpr std::string_view kFirstMessage = "Discover";
    static constexpr std::string_view kRenewal = "Request";
    static constexpr std::string_view kRenewalReply = "Ack";

    using DhcpClientObject::DhcpClientObject;

    // The client's own defaults: the intervals the DHCP standard suggests.
    long long discoverTimeoutNs = 4 * kSecondNs;
    std::int32_t discoverRetries = 4;
    long long requestTimeoutNs = 4 * kSecondNs;
    std::int32_t requestRetries = 4;
    bool broadcastFlag = false;

    // Of the last exchange started; 0 before the first.
    std::int32_t transactionId = 0;
    // What the last acknowledgement carried; empty while unbound.
    std::map<long long, std::string> options;
};

class DHCPv6ClientObject : public DhcpClientObject<Korbalux::Communication::DHCPv6::Family> {
public:
    static constexpr std::string_view kKind = "dhcpv6";
    static constexpr std::string_view kFirstMessage = "Solicit";
    static constexpr std::string_view kRenewal = "Renew";
    static constexpr std::string_view kRenewalReply = "Reply";

    using DhcpClientObject::DhcpClientObject;

    // Of the last exchange started (its low 24 bits go on the wire).
    std::int32_t transactionId = 0;

    enum Stage { Solicit, Request, Confirm, Renew, Inform, kStageCount };

    // The retransmission parameters of one stage as the commands set them.
    struct StageSettings {
        long long initialTimeoutNs = 0;
        long long maxTimeoutNs = 0;
        // 0: no limit, as the DHCPv6 standard counts it.
        std::int32_t maxRetries = 0;
        long long maxDurationNs = 0;

        StageLimits limits() const
        {
            return {initialTimeoutNs, maxTimeoutNs,
                    maxRetries > 0 ? std::optional<std::int32_t>(maxRetries) : std::nullopt, maxDurationNs};
        }
    };

    // The DHCPv6 standard's parameters, except that a solicit gives up after
    // four retransmissions instead of going on for ever.
    StageSettings stages[kStageCount] = {
        {1 * kSecondNs, 3600 * kSecondNs, 4, 0},           // Solicit
        {1 * kSecondNs, 30 * kSecondNs, 10, 0},            // Request
        {1 * kSecondNs, 4 * kSecondNs, 0, 10 * kSecondNs}, // Confirm
        {10 * kSecondNs, 600 * kSecondNs, 0, 0},           // Renew
        {1 * kSecondNs, 3600 * kSecondNs, 0, 0},           // Inform
    };
};

// A session information reads its client's state; it has none of its own.
template <typename Client>
class DhcpSessionInfoObject : public SimObject {
public:
    static constexpr std::string_view kKind =
        std::is_same_v<Client, DHCPv4ClientObject> ? "dhcpv4-session" : "dhcpv6-session";

    explicit DhcpSessionInfoObject(Korbalux::RPC::RemoteId client) : client(std::move(client)) {}

    Korbalux::RPC::RemoteId client;
};

using DHCPv4SessionInfoObject = DhcpSessionInfoObject<DHCPv4ClientObject>;
using DHCPv6SessionInfoObject = DhcpSessionInfoObject<DHCPv6ClientObject>;

} // namespace sim
