#pragma once

// The request path of a simulated server: decodes each framed request, records
// it in its connection's journal, applies fault rules, checks that the command
// is visible under the profile, runs its handler and sends the reply (code 100
// with the value, 101 with a packed exception, or what a fault dictates). A
// handler with long work does it in turns (sim/ServeLater.h): the request runs
// again behind whatever else waits on the loop until it answers. Meanwhile the
// later requests of its connection wait behind it, so that a connection's
// commands take effect in the order they were sent; other connections' requests
// are served between the turns.
//
// It sits on the RPC server's session layer (rpc/MessageServer.h) rather than
// on rpc/Server.h: that server lists every command ever registered and answers
// discovery itself, while a simulator must change what it announces while it
// runs (profiles, hidden commands) and must be able to fault the discovery
// request like any other.
//
// Threads: the loop thread of its io_context only.

#include <boost/asio/io_context.hpp>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "rpc/MessageSession.h"
#include "sim/CommandTable.h"
#include "sim/ServeLater.h"
#include "sim/SimState.h"

namespace sim {

class Dispatcher final : public Korbalux::RPC::MessageProtocol::AbstractMessageSession::MessageHandler {
public:
    // `state`, `commands` and `loop` must outlive the dispatcher and every
    // session it serves.
    Dispatcher(SimState& state, const CommandTable& commands, boost::asio::io_context& loop);
    ~Dispatcher();
    Dispatcher(const Dispatcher&) = delete;
    Dispatcher& operator=(const Dispatcher&) = delete;

    void handleRequest(Korbalux::RPC::MessageProtocol::AbstractMessageSession& session, const std::string& payload,
                       Korbalux::RPC::MessageProtocol::ReplyFunction reply) override;
    void notifySessionClosed(Korbalux::RPC::MessageProtocol::AbstractMessageSession& session) override;
    void notifySessionCreated(Korbalux::RPC::MessageProtocol::AbstractMessageSession& session) override;

    // The loop the requests are served on: what a handler's own sockets and
    // timers run on.
    boost::asio::io_context& loop() const { return loop_; }

    // Replies waiting in the hold queue.
    std::size_t heldCount() const { return held_.size(); }
    // Sends every held reply in arrival order; returns how many.
    std::size_t releaseHeld();

    // Calls `done` once the connection has closed, at once when it already has.
    // False (and `done` dropped) for a connection never seen.
    bool whenClosed(std::uint64_t connection, std::function<void()> done);

    // Told of every connection that opens (true) or closes (false).
    void setConnectionObserver(std::function<void(std::uint64_t, bool)> observer);

    // For shutdown: drops held replies and close waiters unanswered.
    void dropPending();

    // What one run of a request served in turns may do (sim/ServeLater.h), in
    // TurnBudget units; at least 1 (tests lower it to split long work as
    // finely as it goes).
    void setTurnUnits(long long units);

private:
    using Send = std::function<void(std::string)>;
    struct Outgoing;

    // A request that came while an earlier one of its connection was still
    // being served in turns.
    struct Waiting {
        std::weak_ptr<Korbalux::RPC::MessageProtocol::AbstractMessageSession> session;
        std::string payload;
        Korbalux::RPC::MessageProtocol::ReplyFunction reply;
    };

    // Journals, faults and serves one request; false when it goes on in turns.
    bool process(Korbalux::RPC::MessageProtocol::AbstractMessageSession& session, const std::string& payload,
                 Korbalux::RPC::MessageProtocol::ReplyFunction reply);
    // A request of the connection answered after its turns: serves what waited
    // behind it, in order, until one goes on in turns again.
    void resume(std::uint64_t connectionId);
    // A closed connection: its objects go once the state's catch-up is done.
    void release(std::uint64_t connectionId);

    struct HeldReply {
        std::uint64_t ticket;
        Send send;
        std::string encoded;
        std::shared_ptr<void> timer;
    };

    // Runs the request's handler and answers, unless the handler asked to go
    // on later (sim/ServeLater.h): then false, nothing was sent, and `kept`
    // holds what the run kept for the next one.
    bool serve(Connection& connection, const CommandTable::Entry& entry,
               const Korbalux::RPC::RecursiveAttribute& arguments, Outgoing& out, std::uint64_t request,
               RequestKeep& kept);
    // Serves the request (`tree`: its name and arguments) again on a later
    // turn of the loop, and so on until it answers or its connection closed.
    void serveLater(std::uint64_t connectionId, const CommandTable::Entry& entry,
                    std::shared_ptr<Korbalux::RPC::RecursiveAttribute> tree, const Outgoing& out, std::uint64_t request,
                    RequestKeep kept);

    Send delayed(Send send, long long delayNs);
    Send holding(Send send, int releaseAt, long long timeoutNs);
    void hold(Send send, std::string encoded, int releaseAt, long long timeoutNs);
    void holdTimedOut(std::uint64_t ticket);

    SimState& state_;
    const CommandTable& commands_;
    boost::asio::io_context& loop_;
    std::deque<HeldReply> held_;
    // By connection: the requests waiting behind one served in turns (an entry
    // exists while such a request runs).
    std::map<std::uint64_t, std::deque<Waiting>> waiting_;
    long long turnUnits_ = TurnBudget::kUnitsPerTurn;
    // Connections closed whose objects wait for the catch-up (release).
    std::set<std::uint64_t> closing_;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t nextRequest_ = 0;
    std::function<void(std::uint64_t, bool)> observer_;
};

} // namespace sim
