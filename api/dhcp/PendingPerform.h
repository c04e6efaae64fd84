#pragma once

// The one asynchronous exchange a DHCP client (DHCPv4Protocol,
// DHCPv6Protocol) may have under way, so that each is reported exactly once:
// by the next blocking perform, never lost to a second asynchronous one.
//
// Dropping the object drops a pending reply unread, without waiting.
// Threads: the API thread only; the connection's input/output thread
// completes the reply.

#include <tuple>
#include <utility>

#include "rpc/Client.h"
#include "rpc/Future.h"
#include "rpc/RemoteId.h"

namespace API::Detail {

// Perform: a command LIST[id] -> nothing.
template <typename Perform>
class PendingPerform {
public:
    // Collects the pending exchange's outcome (raising its error) when there
    // is one, else sends Perform and waits. Nothing is pending afterwards.
    void perform(Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& id)
    {
        if (fPending.valid()) {
            // Out of the slot before the wait: a failure must not stay behind
            // to be reported again.
            Korbalux::RPC::Future<void> pending = std::move(fPending);
            pending.get();
            return;
        }
        client.send<Perform>(id);
    }

    // Sends Perform without waiting, unless an exchange is pending already.
    void performAsync(Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& id)
    {
        if (fPending.valid()) {
            return;
        }
        fPending = client.do_send_async<Perform>(std::make_tuple(id));
    }

private:
    Korbalux::RPC::Future<void> fPending;
};

} // namespace API::Detail
