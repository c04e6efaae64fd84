#pragma once

// The request path of a simulated server: decodes each framed request, records
// it in its connection's journal, applies fault rules, checks that the command
// is visible under the profile, runs its handler and sends the reply (code 100
// with the value, 101 with a packed exception, or what a fault dictates). A
// handler with long work does it in turns (sim/ServeLater.h): the request runs
// again behind whatever else waits on the loop until it answers. Meanwhile the
// later requests of its connection wait behind it, so that a connection's
// commands take effect in the order they were sent; other connections' requests
// are served between the turns, and between the turns in which the waiting
// requests are then served. While a connection has kMaxWaitingRequests (or
// kMaxWaitingBytes) waiting, its socket is not read, as a real server's full
// receive window holds its peer back. A connection that closes has every
// request it sent before the close served first, in order, those in turns
// included (the replies go nowhere); then what it owned goes.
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
#include <optional>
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

    // The most requests, and payload bytes, a connection may have waiting
    // behind one served in turns before its session stops reading (reading
    // goes on once half of them were served): two turns' worth of small
    // requests, so that reading and serving overlap, and about the bytes a
    // real server's receive window holds.
    static constexpr std::size_t kMaxWaitingRequests = 1024;
    static constexpr std::size_t kMaxWaitingBytes = 1024 * 1024;
    // What serving a request that prices none of its work costs of a turn, in
    // TurnBudget units (sim/ServeLater.h): a small request's decoding,
    // journaling and answer take about as long as a unit.
    static constexpr long long kUnitsPerRequest = 1;

    // The requests of `connection` waiting behind one served in turns.
    std::size_t waitingCount(std::uint64_t connection) const;

    // Replies waiting in the hold queue.
    std::size_t heldCount() const { return held_.size(); }
    // Sends every held reply in arrival order; returns how many.
    std::size_t releaseHeld();

    // Calls `done` once the connection has closed, at once when it already has.
    // False (and `done` dropped) for a connection never seen.
    bool whenClosed(std::uint64_t connection, std::function<void()> done);

    // Told of every connection that opens (true) or closes (false).
    void setConnectionObserver(std::function<void(std::uint64_t, bool)> observer);

    // For shutdown: drops held replies, close waiters and the requests waiting
    // or served in turns, unanswered.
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
        std::string payload;
        Korbalux::RPC::MessageProtocol::ReplyFunction reply;
        long long arrivedNs = 0;
    };
    // When a request reached the server, the moment it takes effect at, and
    // where its catch-up stands: kept across its runs.
    struct Moment {
        long long arrivedNs = 0;
        // Its place in the order served.
        std::uint64_t request = 0;
        // What the command reads, and whether it may change figures
        // (CommandTable::Entry): what it waits for.
        CommandTable::Reads reads = CommandTable::Reads::LazyWork;
        CommandTable::Changes changes = CommandTable::Changes::Figures;
        // The receive lines it reads or changes (CommandTable::Entry::lines).
        SimClock::Lines lines{};
        std::optional<long long> atNs{};
        // Registered with the clock (SimClock::beginCatchUp).
        bool catchingUp = false;
        // Goes on in turns, known to the clock as such
        // (SimClock::beginPending).
        bool pending = false;
        bool caughtUp = false;
    };
    // A connection's requests waiting behind one served in turns: the entry
    // lives from that request's first turn until nothing of the connection
    // waits or runs in turns any more.
    struct Queue {
        std::deque<Waiting> requests;
        std::size_t bytes = 0;
        // Expired once the connection closed.
        std::weak_ptr<Korbalux::RPC::MessageProtocol::AbstractMessageSession> session;
        // The session was asked to stop reading, and not yet to go on.
        bool paused = false;
        // The connection closed: it is released once the queue ran dry.
        bool closed = false;
    };
    // What serving a request came to: whether it answered (or need not), and
    // what its handler's run took of its TurnBudget.
    struct Outcome {
        bool done = true;
        long long units = 0;
    };

    // Journals, faults and serves one request; not done when it goes on in
    // turns. `session` is null once the connection closed.
    Outcome process(std::uint64_t connectionId, Korbalux::RPC::MessageProtocol::AbstractMessageSession* session,
                    const std::string& payload, Korbalux::RPC::MessageProtocol::ReplyFunction reply,
                    long long arrivedNs);
    void enqueue(Queue& queue, Korbalux::RPC::MessageProtocol::AbstractMessageSession& session,
                 const std::string& payload, Korbalux::RPC::MessageProtocol::ReplyFunction reply, long long arrivedNs);
    // Serves what waits behind the connection's request that has just
    // answered, in order, in turns of turnUnits_ (`spentUnits` of this one
    // gone already), until one goes on in turns again or none is left.
    void resume(std::uint64_t connectionId, long long spentUnits);
    // Nothing of the connection waits or runs in turns any more.
    void drained(std::uint64_t connectionId);
    // A closed connection: its objects go once the state's catch-up is done,
    // at the moment it closed.
    void release(std::uint64_t connectionId, Moment moment);
    // Brings every family's lazy work up to the request's moment (fixed at
    // its first run), in turns: ServeLater while work is left, or while an
    // earlier command's catch-up goes on (none goes past it), or while an
    // earlier command it waits for goes on in turns (SimClock::
    // waitsForPending). A command that reads only what commands fix does one
    // turn of the work and goes on without the rest. Then its moment, in ns.
    long long catchUpTo(Moment& moment, TurnBudget& turn);
    // The request goes on in turns: later commands wait for it as it says
    // (SimClock::beginPending; a change not made yet, or whose handler asked
    // to hold later figures, also stops the lazy work at its moment).
    void goesOnInTurns(Moment& moment, bool holdLaterFigures);
    // The request will not run again: it holds nobody back.
    void forget(Moment& moment);

    struct HeldReply {
        std::uint64_t ticket;
        Send send;
        std::string encoded;
        std::shared_ptr<void> timer;
    };

    // Runs the request's handler and answers, unless the handler asked to go
    // on later (sim/ServeLater.h): then not done, nothing was sent, and `kept`
    // holds what the run kept for the next one.
    Outcome serve(Connection& connection, const CommandTable::Entry& entry,
                  const Korbalux::RPC::RecursiveAttribute& arguments, Outgoing& out, std::uint64_t request,
                  RequestKeep& kept, Moment& moment);
    // Serves the request (`tree`: its name and arguments) again on a later
    // turn of the loop, and so on until it answers or its connection closed.
    void serveLater(std::uint64_t connectionId, const CommandTable::Entry& entry,
                    std::shared_ptr<Korbalux::RPC::RecursiveAttribute> tree, const Outgoing& out, std::uint64_t request,
                    RequestKeep kept, Moment moment);

    Send delayed(Send send, long long delayNs);
    Send holding(Send send, int releaseAt, long long timeoutNs);
    void hold(Send send, std::string encoded, int releaseAt, long long timeoutNs);
    void holdTimedOut(std::uint64_t ticket);

    SimState& state_;
    const CommandTable& commands_;
    boost::asio::io_context& loop_;
    std::deque<HeldReply> held_;
    // By connection: the requests waiting behind one served in turns (an entry
    // exists while such a request runs or its followers are being served).
    std::map<std::uint64_t, Queue> waiting_;
    long long turnUnits_ = TurnBudget::kUnitsPerTurn;
    std::uint64_t nextTicket_ = 0;
    std::uint64_t nextRequest_ = 0;
    std::function<void(std::uint64_t, bool)> observer_;
};

} // namespace sim
