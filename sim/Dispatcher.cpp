#include "sim/Dispatcher.h"

#include <boost/asio/post.hpp>
#include <boost/asio/steady_timer.hpp>

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "rpc/Compression.h"
#include "rpc/Exception.h"
#include "rpc/ReplyEncoding.h"
#include "rpc/Serialization.h"
#include "sim/ServeLater.h"

namespace sim {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::MessageProtocol::AbstractMessageSession;
using Korbalux::RPC::MessageProtocol::ReplyFunction;

using Korbalux::RPC::EncodeException;
using Korbalux::RPC::EncodeFailure;
using Korbalux::RPC::EncodeReply;
using Korbalux::RPC::EncodeTechnicalError;

Dispatcher::Dispatcher(SimState& state, const CommandTable& commands, boost::asio::io_context& loop)
    : state_(state), commands_(commands), loop_(loop)
{
}

Dispatcher::~Dispatcher() = default;

namespace {

// Every way out of the dispatcher answers through this, so that a reply too
// long to frame still gets an answer instead of silence.
void SendSafely(const ReplyFunction& reply, std::string encoded)
{
    // A long reply is compressed as its frame is made, inside reply(): for a
    // client on the same machine, zlib's fastest level costs less than half the
    // default's time and barely more bytes.
    const Korbalux::RPC::CompressionLevelScope fastest(Korbalux::RPC::kFastestCompressionLevel);
    try {
        reply(std::move(encoded));
    } catch (const std::exception& error) {
        try {
            reply(EncodeTechnicalError(error.what()));
        } catch (...) {
            // Only allocation fails for a reply this small; the client then
            // loses this call, not the connection.
        }
    }
}

std::string EncodeAnswer(const RecursiveAttribute& value, int recordDelta)
{
    try {
        return EncodeReply(Korbalux::RPC::kReplySuccess, recordDelta == 0 ? value : AdjustRecords(value, recordDelta));
    } catch (...) {
        return EncodeFailure(std::current_exception());
    }
}

} // namespace

// How one request's reply leaves: straight back, or through a fault that delays
// or holds it. Lives on the stack of handleRequest; what a deferred answer needs
// is copied out of it.
struct Dispatcher::Outgoing {
    ReplyFunction reply;
    // Set only by a fault that delays or holds the reply.
    Send through;
    int recordDelta = 0;
    // Made by the first defer(): true once the deferred answer or a failure left.
    std::shared_ptr<bool> answered;

    void send(std::string encoded) const
    {
        if (through) {
            through(std::move(encoded));
        } else {
            SendSafely(reply, std::move(encoded));
        }
    }

    Send sender() const
    {
        if (through) {
            return through;
        }
        return [reply = reply](std::string encoded) { SendSafely(reply, std::move(encoded)); };
    }

    // A handler that deferred its answer and then failed must not answer twice.
    CommandContext::Answer deferredAnswer()
    {
        answered = std::make_shared<bool>(false);
        return CommandContext::Answer{
            [send = sender(), recordDelta = recordDelta, answered = answered](RecursiveAttribute value) {
                if (*answered) {
                    return;
                }
                *answered = true;
                send(EncodeAnswer(value, recordDelta));
            },
            [send = sender(), answered = answered](std::exception_ptr error) {
                if (*answered) {
                    return;
                }
                *answered = true;
                send(EncodeFailure(error));
            }};
    }
};

void Dispatcher::handleRequest(AbstractMessageSession& session, const std::string& payload, ReplyFunction reply)
{
    // The moment it reached the server, which it takes effect at however long
    // the work before it takes.
    const long long arrivedNs = state_.clock().nowNs();
    const auto busy = waiting_.find(session.getId());
    if (busy != waiting_.end()) {
        enqueue(busy->second, session, payload, std::move(reply), arrivedNs);
        return;
    }
    process(session.getId(), &session, payload, std::move(reply), arrivedNs);
}

void Dispatcher::enqueue(Queue& queue, AbstractMessageSession& session, const std::string& payload, ReplyFunction reply,
                         long long arrivedNs)
{
    queue.bytes += payload.size();
    queue.requests.push_back(Waiting{payload, std::move(reply), arrivedNs});
    if (!queue.paused && (queue.requests.size() >= kMaxWaitingRequests || queue.bytes >= kMaxWaitingBytes)) {
        // The session hands over nothing more until resume() made room.
        session.pauseReading();
        queue.paused = true;
    }
}

std::size_t Dispatcher::waitingCount(std::uint64_t connection) const
{
    const auto busy = waiting_.find(connection);
    return busy == waiting_.end() ? 0 : busy->second.requests.size();
}

void Dispatcher::resume(std::uint64_t connectionId, long long spentUnits)
{
    for (;;) {
        const auto busy = waiting_.find(connectionId);
        if (busy == waiting_.end()) {
            return;
        }
        Queue& queue = busy->second;
        if (queue.requests.empty()) {
            drained(connectionId);
            return;
        }
        if (spentUnits >= turnUnits_) {
            // Behind what else waits on the loop; later requests of the
            // connection join the queue meanwhile.
            boost::asio::post(loop_, [this, connectionId] { resume(connectionId, 0); });
            return;
        }
        Waiting next = std::move(queue.requests.front());
        queue.requests.pop_front();
        queue.bytes -= next.payload.size();
        const std::shared_ptr<AbstractMessageSession> session = queue.session.lock();
        // At half the bound, so that the socket is not paused and resumed for
        // every request.
        if (queue.paused && queue.requests.size() <= kMaxWaitingRequests / 2 && queue.bytes <= kMaxWaitingBytes / 2) {
            queue.paused = false;
            if (session != nullptr) {
                session->resumeReading();
            }
        }
        const Outcome served =
            process(connectionId, session.get(), next.payload, std::move(next.reply), next.arrivedNs);
        if (!served.done) {
            return;
        }
        spentUnits += std::max(kUnitsPerRequest, served.units);
    }
}

void Dispatcher::drained(std::uint64_t connectionId)
{
    const auto busy = waiting_.find(connectionId);
    const bool closed = busy->second.closed;
    const bool paused = busy->second.paused;
    const std::shared_ptr<AbstractMessageSession> session = busy->second.session.lock();
    waiting_.erase(busy);
    if (closed) {
        release(connectionId, Moment{state_.clock().nowNs(), ++nextRequest_});
    } else if (paused && session != nullptr) {
        session->resumeReading();
    }
}

Dispatcher::Outcome Dispatcher::process(std::uint64_t connectionId, AbstractMessageSession* session,
                                        const std::string& payload, ReplyFunction reply, long long arrivedNs)
{
    Connection* connection = state_.findConnection(connectionId);
    if (connection == nullptr || !connection->isOpen()) {
        return {};
    }
    Outgoing out{std::move(reply), {}, 0, nullptr};

    // Read in place: the command's name and arguments stay in the tree.
    std::optional<RecursiveAttribute> tree;
    const std::string* name = nullptr;
    const RecursiveAttribute* arguments = nullptr;
    try {
        tree.emplace(Korbalux::RPC::Deserialize(payload));
        const std::vector<RecursiveAttribute>& children = tree->values<RecursiveAttribute>();
        name = &children.at(0).values<std::string>().at(0);
        arguments = &children.at(1);
    } catch (...) {
        out.send(EncodeFailure(std::current_exception()));
        return {};
    }

    const CommandTable::Entry* entry = commands_.find(*name);
    const bool control = entry != nullptr && entry->control;
    std::optional<Fault> fault;
    if (!control) {
        state_.record(*connection, payload);
        if (!state_.faults().empty()) {
            fault = state_.faults().take(*name);
        }
    }

    if (fault) {
        switch (fault->kind) {
        case Fault::Kind::RemoteException: {
            Korbalux::RPC::Exception error(fault->message);
            for (const std::string& className : fault->exceptionNames) {
                error.addTypeName(className);
            }
            out.send(EncodeException(error));
            return {};
        }
        case Fault::Kind::ResultCode:
            out.send(EncodeReply(fault->resultCode, fault->value));
            return {};
        case Fault::Kind::NoReply:
            return {};
        case Fault::Kind::Close: {
            // Ends the connection on receipt: what it sent after this request
            // never runs, whether the session still holds it or it waits here.
            if (session != nullptr) {
                session->close();
            }
            const auto busy = waiting_.find(connectionId);
            if (busy != waiting_.end()) {
                busy->second.requests.clear();
                busy->second.bytes = 0;
            }
            return {};
        }
        case Fault::Kind::Delay:
            out.through = delayed(out.sender(), fault->delayNs);
            break;
        case Fault::Kind::Hold:
            out.through = holding(out.sender(), fault->releaseAt, fault->timeoutNs);
            break;
        case Fault::Kind::BatchRecords:
            out.recordDelta = fault->recordDelta;
            break;
        }
    }

    if (entry == nullptr || !commands_.isVisible(*name, *entry, state_.profile(), state_.hiddenCommands())) {
        out.send(EncodeFailure(std::make_exception_ptr(Korbalux::RPC::UnknownCommand(*name))));
        return {};
    }

    const std::uint64_t request = ++nextRequest_;
    RequestKeep kept;
    Moment moment{arrivedNs, request, entry->reads, entry->changes};
    if (entry->lines) {
        moment.lines = entry->lines(state_, *arguments);
    }
    const Outcome served = serve(*connection, *entry, *arguments, out, request, kept, moment);
    if (served.done) {
        return served;
    }
    // Its connection's next requests wait until it answered.
    const auto [queue, made] = waiting_.try_emplace(connectionId);
    if (made && session != nullptr) {
        queue->second.session = session->weak_from_this();
    }
    serveLater(connectionId, *entry, std::make_shared<RecursiveAttribute>(std::move(*tree)), out, request,
               std::move(kept), moment);
    return served;
}

Dispatcher::Outcome Dispatcher::serve(Connection& connection, const CommandTable::Entry& entry,
                                      const RecursiveAttribute& arguments, Outgoing& out, std::uint64_t request,
                                      RequestKeep& kept, Moment& moment)
{
    // One pointer: small enough for std::function to hold without allocating.
    CommandContext context(state_, connection, *this, [pending = &out] { return pending->deferredAnswer(); });
    context.request = request;
    context.turn = TurnBudget(turnUnits_);
    kept.rewind();
    context.kept = std::move(kept);
    bool answered = false;
    try {
        // Every figure a command reads or changes stands on what came before
        // it: the families' lazy work is brought up to the command's moment
        // first, in turns (a history's boundary at this moment comes before
        // the command's effects). A read of what only commands set needs none
        // of it, and so does not wait behind another connection's catch-up.
        const bool readsFigures = entry.reads != CommandTable::Reads::NoFigure;
        long long atNs = 0;
        if (readsFigures) {
            atNs = catchUpTo(moment, context.turn);
        } else {
            atNs = moment.atNs.value_or(state_.clock().momentFor(moment.arrivedNs));
            moment.atNs = atNs;
        }
        // Whatever the command reads or changes stands at its moment.
        const ClockHold hold(state_.clock(), atNs, readsFigures);
        // Ready bytes, unless a fault is to change the records of the value.
        std::string encoded;
        if (entry.encoded && out.recordDelta == 0) {
            encoded = entry.encoded(context, arguments);
        } else {
            RecursiveAttribute value = entry.handler(context, arguments);
            if (!context.deferred()) {
                encoded = EncodeAnswer(value, out.recordDelta);
            }
        }
        if (!context.deferred()) {
            answered = true;
            out.send(std::move(encoded));
        }
    } catch (const ServeLater&) {
        if (!context.deferred()) {
            kept = std::move(context.kept);
            if (context.catchUpAwaited) {
                moment.caughtUp = false;
            }
            goesOnInTurns(moment, context.holdLaterFigures);
            return {false, context.turn.prepared() + context.turn.answered()};
        }
        // A handler that took the answer over answers itself.
    } catch (...) {
        forget(moment);
        if (out.answered) {
            answered = *out.answered;
            *out.answered = true;
        }
        if (!answered) {
            out.send(EncodeFailure(std::current_exception()));
        }
    }
    forget(moment);
    return {true, context.turn.prepared() + context.turn.answered()};
}

long long Dispatcher::catchUpTo(Moment& moment, TurnBudget& turn)
{
    SimClock& clock = state_.clock();
    if (!moment.atNs) {
        moment.atNs = clock.momentFor(moment.arrivedNs);
    }
    if (moment.caughtUp) {
        return *moment.atNs;
    }
    const long long targetNs = clock.catchUpTarget(*moment.atNs);
    // An earlier command's catch-up is done first, and its effects.
    bool workLeft = targetNs < *moment.atNs;
    try {
        const ClockHold hold(clock, targetNs, false);
        state_.catchUp(turn);
    } catch (const ServeLater&) {
        workLeft = true;
    }
    const bool readsLazyWork = moment.reads == CommandTable::Reads::LazyWork;
    SimClock::Waiter who = readsLazyWork ? SimClock::Waiter::LazyRead : SimClock::Waiter::CommandRead;
    if (moment.changes != CommandTable::Changes::Nothing) {
        who = SimClock::Waiter::Change;
    }
    if ((workLeft && readsLazyWork) || clock.waitsForPending(*moment.atNs, moment.request, who, moment.lines)) {
        // Known to the clock only while it goes on over turns: a catch-up
        // done in one costs nothing more.
        if (readsLazyWork && !moment.catchingUp) {
            clock.beginCatchUp(*moment.atNs);
            moment.catchingUp = true;
        }
        throw ServeLater{};
    }
    forget(moment);
    moment.caughtUp = true;
    return *moment.atNs;
}

void Dispatcher::goesOnInTurns(Moment& moment, bool holdLaterFigures)
{
    using Holds = SimClock::Holds;
    if (!moment.atNs) {
        return;
    }
    SimClock& clock = state_.clock();
    // A change still catching up is not made yet; one at its own work holds
    // back only when it asked to.
    Holds holds = Holds::Changes;
    if (moment.changes != CommandTable::Changes::Nothing) {
        holds = Holds::Nothing;
        if (!moment.caughtUp || holdLaterFigures) {
            holds = moment.changes == CommandTable::Changes::LazyFigures ? Holds::LazyFigures : Holds::Figures;
        }
    }
    clock.beginPending(*moment.atNs, moment.request, holds, moment.lines);
    moment.pending = true;
    // No lazy work goes past a change not yet made.
    if ((holds == Holds::Figures || holds == Holds::LazyFigures) && !moment.catchingUp) {
        clock.beginCatchUp(*moment.atNs);
        moment.catchingUp = true;
    }
}

void Dispatcher::forget(Moment& moment)
{
    if (moment.catchingUp) {
        state_.clock().endCatchUp(*moment.atNs);
        moment.catchingUp = false;
    }
    if (moment.pending) {
        state_.clock().endPending(*moment.atNs, moment.request);
        moment.pending = false;
    }
}

void Dispatcher::serveLater(std::uint64_t connectionId, const CommandTable::Entry& entry,
                            std::shared_ptr<RecursiveAttribute> tree, const Outgoing& out, std::uint64_t request,
                            RequestKeep kept, Moment moment)
{
    // Behind what is already waiting on the loop, other connections' requests
    // among them. The table outlives the loop's handlers. A connection that
    // closed meanwhile is released only once this request and those behind it
    // ran; at shutdown the queue goes, and what the request kept with it.
    boost::asio::post(loop_, [this, connectionId, entry = &entry, tree = std::move(tree), out = out, request,
                              kept = std::move(kept), moment]() mutable {
        Connection* connection = state_.findConnection(connectionId);
        if (!waiting_.contains(connectionId) || connection == nullptr || !connection->isOpen()) {
            forget(moment);
            waiting_.erase(connectionId);
            return;
        }
        const RecursiveAttribute& arguments = tree->values<RecursiveAttribute>().at(1);
        const Outcome served = serve(*connection, *entry, arguments, out, request, kept, moment);
        if (!served.done) {
            serveLater(connectionId, *entry, std::move(tree), out, request, std::move(kept), moment);
            return;
        }
        resume(connectionId, std::max(kUnitsPerRequest, served.units));
    });
}

void Dispatcher::notifySessionCreated(AbstractMessageSession& session)
{
    state_.connectionOpened(session.getId());
    if (observer_) {
        observer_(session.getId(), true);
    }
}

void Dispatcher::notifySessionClosed(AbstractMessageSession& session)
{
    const std::uint64_t id = session.getId();
    // A real server runs what it received before the close: what waits is
    // served first, and the release follows (drained()).
    const auto busy = waiting_.find(id);
    if (busy != waiting_.end()) {
        busy->second.closed = true;
        return;
    }
    release(id, Moment{state_.clock().nowNs(), ++nextRequest_});
}

void Dispatcher::release(std::uint64_t connectionId, Moment moment)
{
    // What the connection owned goes at the moment it closed, once every
    // family's lazy work is up to then, in turns, other connections served
    // between them. A connection that leaves nothing to destroy (a script's
    // discovery, a poller) changes no figure, and so waits for nothing and
    // holds nobody back.
    TurnBudget turn(turnUnits_);
    const bool destroys = state_.closeDestroys(connectionId);
    long long atNs = state_.clock().nowNs();
    try {
        if (destroys) {
            atNs = catchUpTo(moment, turn);
        }
    } catch (const ServeLater&) {
        goesOnInTurns(moment, false);
        boost::asio::post(loop_, [this, connectionId, moment] { release(connectionId, moment); });
        return;
    }
    {
        const ClockHold hold(state_.clock(), atNs, destroys);
        state_.connectionClosed(connectionId);
    }
    if (observer_) {
        observer_(connectionId, false);
    }
}

bool Dispatcher::whenClosed(std::uint64_t connection, std::function<void()> done)
{
    return state_.whenClosed(connection, std::move(done));
}

void Dispatcher::setConnectionObserver(std::function<void(std::uint64_t, bool)> observer)
{
    observer_ = std::move(observer);
}

Dispatcher::Send Dispatcher::delayed(Send send, long long delayNs)
{
    return [this, send = std::move(send), delayNs](std::string encoded) {
        auto timer = std::make_shared<boost::asio::steady_timer>(loop_, std::chrono::nanoseconds(delayNs));
        timer->async_wait([timer, send, encoded = std::move(encoded)](const boost::system::error_code& error) {
            if (!error) {
                send(encoded);
            }
        });
    };
}

Dispatcher::Send Dispatcher::holding(Send send, int releaseAt, long long timeoutNs)
{
    return [this, send = std::move(send), releaseAt, timeoutNs](std::string encoded) {
        hold(send, std::move(encoded), releaseAt, timeoutNs);
    };
}

void Dispatcher::hold(Send send, std::string encoded, int releaseAt, long long timeoutNs)
{
    HeldReply held{++nextTicket_, std::move(send), std::move(encoded), nullptr};
    if (timeoutNs > 0) {
        auto timer = std::make_shared<boost::asio::steady_timer>(loop_, std::chrono::nanoseconds(timeoutNs));
        timer->async_wait([this, ticket = held.ticket](const boost::system::error_code& error) {
            if (!error) {
                holdTimedOut(ticket);
            }
        });
        held.timer = timer;
    }
    held_.push_back(std::move(held));
    if (releaseAt > 0 && held_.size() >= static_cast<std::size_t>(releaseAt)) {
        releaseHeld();
    }
}

std::size_t Dispatcher::releaseHeld()
{
    std::deque<HeldReply> leaving;
    leaving.swap(held_);
    for (HeldReply& held : leaving) {
        if (held.timer) {
            std::static_pointer_cast<boost::asio::steady_timer>(held.timer)->cancel();
        }
        held.send(std::move(held.encoded));
    }
    return leaving.size();
}

void Dispatcher::holdTimedOut(std::uint64_t ticket)
{
    for (auto it = held_.begin(); it != held_.end(); ++it) {
        if (it->ticket == ticket) {
            const Send send = std::move(it->send);
            held_.erase(it);
            send(EncodeTechnicalError(kHoldTimedOutText));
            return;
        }
    }
}

void Dispatcher::setTurnUnits(long long units) { turnUnits_ = std::max(1LL, units); }

void Dispatcher::dropPending()
{
    waiting_.clear();
    for (HeldReply& held : held_) {
        if (held.timer) {
            std::static_pointer_cast<boost::asio::steady_timer>(held.timer)->cancel();
        }
    }
    held_.clear();
    state_.dropCloseWaiters();
}

} // namespace sim
