#pragma once

// The objects whose creation a caller gave up (rpc/Client.h, sendCreatingLater):
// a Future dropped with the creation's reply untaken ends each object the reply
// names by its destroy command, whichever comes first, the reply or the drop.
// For rpc/Client.cpp only.
//
// Threads: any; the reply is read on the client's input/output thread, the
// Future dropped on its holder's.

#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "rpc/Client.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"

namespace Korbalux::RPC::Detail {

// Ends the objects whose creation was given up, by sending their destroy, for as
// long as the client lives: creations still pending hold it and may outlive the
// client, which detaches it as it goes.
class OrphanEnder {
public:
    using Send = std::function<void(const std::string& command, const RecursiveAttribute& arguments)>;

    explicit OrphanEnder(Send send) : send_(std::move(send)) {}

    void detach()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        send_ = nullptr;
    }

    // `payload` is the reply of `creation`: each object `named` finds in it
    // (within `bound`) is ended by `destroy`. A refusal, an unreadable reply or
    // one beyond its bound made nothing to end.
    void end(const std::string& creation, const std::string& destroy, Client::NamedObjects named,
             const ReplyListBound* bound, const std::string& payload) noexcept
    {
        try {
            const std::vector<RemoteId> ids = named(creation, payload, bound);
            std::lock_guard<std::mutex> lock(mutex_);
            for (const RemoteId& id : ids) {
                if (send_) {
                    send_(destroy, RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(id)}));
                }
            }
        } catch (...) {
        }
    }

private:
    std::mutex mutex_;
    Send send_;
};

// One creating request (Client::sendCreatingLater): whether its reply has been
// read and whether its holder gave up on it. The lock decides between the two,
// so that exactly one side ends an object nobody will hold: the reader when the
// holder gave up first, the holder when the reply was already read.
struct CreationReply {
    CreationReply(std::string creation, std::string destroy, Client::NamedObjects named, const ReplyListBound* bound,
                  std::shared_ptr<OrphanEnder> ender)
        : creation(std::move(creation)),
          destroy(std::move(destroy)),
          named(named),
          bound(bound),
          ender(std::move(ender))
    {
    }

    // Where the reply is read.
    void replied(const std::string& payload)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            hasReply = true;
            if (!abandoned) {
                return;
            }
        }
        ender->end(creation, destroy, named, bound, payload);
    }

    // The holder drops the future with its reply untaken.
    void abandon(std::future<std::string>& reply)
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            abandoned = true;
            if (!hasReply) {
                return;
            }
        }
        try {
            ender->end(creation, destroy, named, bound, reply.get());
        } catch (...) {
        }
    }

    const std::string creation;
    const std::string destroy;
    const Client::NamedObjects named;
    // The creation's, which outlives every client (a command's constant).
    const ReplyListBound* const bound;
    const std::shared_ptr<OrphanEnder> ender;
    std::mutex mutex;
    bool abandoned = false;
    bool hasReply = false;
};

} // namespace Korbalux::RPC::Detail
