#pragma once

// The per-connection state that command handlers receive.
//
// Created when a connection is accepted and dropped when it ends; a handler gets
// it by reference, valid for the duration of the call. Threads: loop thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "rpc/TimerTickListener.h"

namespace Korbalux::RPC {

namespace MessageProtocol {
class AbstractMessageSession;
}

class ClientSession {
public:
    // Does not own the connection: a session that is gone is simply not closed again.
    ClientSession(std::weak_ptr<MessageProtocol::AbstractMessageSession> connection, std::uint64_t id);
    // Releases the actions without running them.
    virtual ~ClientSession();
    ClientSession(const ClientSession&) = delete;
    ClientSession& operator=(const ClientSession&) = delete;

    // The id of the connection, unique in the process.
    std::uint64_t getId() const { return id_; }

    // Runs once when the connection ends (the peer left, an I/O error, close(),
    // Server::stop), last added first. Lets a server release what a connection
    // created. An action added after the connection ended runs at once.
    void addCleanupAction(std::function<void()> action);

    // Ticked every server tick, before the server's global listeners, while the
    // connection is open. The listeners are not owned.
    TimerTickListenerSet& getTimerTickListeners() { return tickListeners_; }

    // Ends the connection once the running handler returned (see
    // AbstractMessageSession::close); its cleanup actions run then.
    void close();
    bool isOpen() const { return !cleanedUp_ && !closeRequested_; }

    // Runs the cleanup actions, last first, each once. A std::exception from one
    // is logged at WARNING and the others still run. Called by the server.
    void cleanup();

private:
    std::weak_ptr<MessageProtocol::AbstractMessageSession> connection_;
    const std::uint64_t id_;
    std::vector<std::function<void()>> cleanupActions_;
    TimerTickListenerSet tickListeners_;
    bool closeRequested_ = false;
    bool cleanedUp_ = false;
};

} // namespace Korbalux::RPC
