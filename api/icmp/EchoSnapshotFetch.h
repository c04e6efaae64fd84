#pragma once

// One fetch of an echo session's counters, shared by the IPv4 and IPv6
// session information: the snapshot command when the server lists it, else
// the older counters-only command, which keeps `lastTimestamp` (logged at
// INFO, as such servers should be updated).
//
// Threads: the interpreter's thread only.

#include <cstddef>
#include <string_view>

#include "common/Logger.h"
#include "rpc/Client.h"
#include "rpc/CommandName.h"
#include "rpc/RemoteId.h"

namespace API::Detail {

// Positions of the counters in a snapshot.
enum EchoCounter : std::size_t { kRxEchoRequests, kRxEchoReplies, kTxEchoRequests, kTxEchoReplies };

template <typename SnapshotCommand, typename StatsCommand, typename Result>
Result FetchEchoSnapshot(const Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& session,
                         long long lastTimestamp, std::string_view family)
{
    if (client.hasCommandImpl(Korbalux::Communication::GetTypeName<SnapshotCommand>())) {
        return client.send<SnapshotCommand>(session);
    }
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::INFO)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::INFO);
        helper.ss() << "Using a pre 2.3.x call command to update the " << family
                    << " session statistics.  Please update your server.";
    }
    return {lastTimestamp, client.send<StatsCommand>(session)};
}

} // namespace API::Detail
