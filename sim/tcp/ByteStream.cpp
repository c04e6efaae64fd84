/*
 * Carries the bytes of one simulated TCP connection between callers, who are answered through
 * Answer callbacks, and a far end that is either a TcpService in the process or a real socket.
 * Sent bytes queue in inbound_ for a service or in outgoing_ for a socket; what comes back gathers
 * in rx_ until a receiver takes it. One buffer limit governs both ways: a full rx_ stops feeding
 * the service and reading the socket, and the answers to sends wait for room. The first failure is
 * kept in failure_. openService() or openLoopback() has to come first, and a closed socket may
 * linger until the endpoint has taken everything.
 */
#include "sim/tcp/ByteStream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/write.hpp>

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <algorithm>
#include <limits>
#include <utility>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/CompositePacking.h"
#include "rpc/Compression.h"

namespace sim {

namespace {

namespace Errors = Korbalux::Communication;
using Korbalux::RPC::RecursiveAttribute;

RecursiveAttribute Nothing() { return RecursiveAttribute(std::vector<RecursiveAttribute>{}); }

RecursiveAttribute Bytes(std::string bytes) { return Korbalux::RPC::Pack(std::move(bytes)); }

std::exception_ptr ResetByPeer() { return std::make_exception_ptr(Errors::TCPConnectionResetByPeer()); }

// How often a closed connection looks whether the endpoint took more.
constexpr std::chrono::milliseconds kLingerPollInterval{10};

} // namespace

// closeSocket() does nothing to a socket that is closed already, so a stream that ended in order
// is not reset here.
ByteStream::~ByteStream()
{
    // Gone with the loop while open or still delivering: nothing is left to
    // write the rest, and a plain close would pass for the whole stream.
    lingering_ = false;
    closeSocket(true);
}

void ByteStream::openService(boost::asio::io_context& loop, std::unique_ptr<TcpService> service)
{
    loop_ = &loop;
    service_ = std::move(service);
    // Open before the service is told, because deliver() and finish() ignore calls in any other
    // phase and the service may answer from within opened().
    phase_ = Phase::Open;
    service_->opened(*this);
}

// The connect handler holds a shared_ptr, so the stream must be owned by one before this is
// called. Until the handler runs, writeLoopback() sends nothing and bytes stay in outgoing_.
// `opened` is answered once, either here on success or through fail().
void ByteStream::openLoopback(boost::asio::io_context& loop, const boost::asio::ip::tcp::endpoint& endpoint,
                              std::optional<Answer> opened)
{
    loop_ = &loop;
    phase_ = Phase::Connecting;
    opening_ = std::move(opened);
    socket_.emplace(loop);
    socket_->async_connect(endpoint, [self = shared_from_this()](const boost::system::error_code& error) {
        // Closed while connecting: what was queued still goes once connected.
        if (self->phase_ != Phase::Connecting && !self->lingering_) {
            return;
        }
        if (error) {
            self->endpointEnded_ = true;
            if (self->lingering_) {
                self->finishLinger(false);
                return;
            }
            self->readEnded_ = true;
            self->fail(std::make_exception_ptr(Errors::TCPConnectionRefused()));
            return;
        }
        boost::system::error_code ignored;
        self->socket_->set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        self->connected_ = true;
        // After a close while connecting the phase stays Closed; the read and write below then
        // serve the linger only.
        if (self->phase_ == Phase::Connecting) {
            self->phase_ = Phase::Open;
            if (self->opening_) {
                // Taken out before it is called, so that an answer that calls back into the stream
                // finds opening_ empty.
                const Answer opened = std::move(*self->opening_);
                self->opening_.reset();
                opened(Nothing());
            }
        }
        self->readLoopback();
        self->writeLoopback();
    });
}

// Throws the kept failure first, then SessionUnavailable for a stream that is not open or was shut
// on this side. Otherwise the bytes are always queued, even beyond the limit: only the answer
// `taken` is held back, which is what slows a caller down.
void ByteStream::send(std::string bytes, std::optional<Answer> taken)
{
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (!isOpen() || nearShut_) {
        throw Errors::SessionUnavailable();
    }
    if (farClosed_) {
        // Bytes for a far end that closed: it resets the connection.
        reset();
        // reset() has just set failure_ through fail(), so there is an error to throw.
        std::rethrow_exception(failure_);
    }
    sent_ += static_cast<long long>(bytes.size());
    // Where the bytes end in what the service is handed, over the stream's life.
    std::uint64_t end = 0;
    if (service_) {
        inboundBytes_ += bytes.size();
        inboundQueued_ += bytes.size();
        // With 1000 bytes queued so far, a send of 500 gets the end 1500, and its answer waits
        // until inboundTaken_ reaches 1500. For a socket the end stays 0 and is not looked at.
        end = inboundQueued_;
        inbound_.push_back(std::move(bytes));
        feedService();
    } else {
        outgoingBytes_ += bytes.size();
        outgoing_.push_back(std::move(bytes));
        writeLoopback();
    }
    // Feeding or writing may have failed the stream within this call, hence the second look at
    // failure_. A send also waits if an earlier one still does, so that answers go out in the
    // order of the sends.
    if (taken) {
        if (failure_) {
            taken->fail(failure_);
        } else if (blockedSends_.empty() && hasRoomAfter(end)) {
            (*taken)(Nothing());
        } else {
            blockedSends_.push_back(BlockedSend{std::move(*taken), end});
        }
    }
}

// Only a stream never opened refuses. In any other phase the receiver joins the queue, and is
// answered at once if there are bytes, a failure or an end to report.
void ByteStream::receive(Answer answer)
{
    if (phase_ == Phase::Idle) {
        throw Errors::SessionUnavailable();
    }
    receivers_.push_back(std::move(answer));
    serveReceivers();
}

// Takes what is waiting past the chunk limit and without a receiver. rx_ is emptied before the
// three calls, as the room this makes is what lets sends, socket reads and the service go on.
std::string ByteStream::takeAll()
{
    std::string taken = rx_.substr(rxStart_);
    rx_.clear();
    rxStart_ = 0;
    releaseSends();
    readLoopback();
    feedService();
    return taken;
}

void ByteStream::shutdown()
{
    if (!isOpen() || nearShut_) {
        return;
    }
    nearShut_ = true;
    if (service_) {
        // Told after what it was sent before.
        feedService();
        return;
    }
    // Only noted here: writeLoopback() ends the sending side once outgoing_ is empty, so bytes
    // queued earlier, even while connecting, still go first.
    shutdownPending_ = true;
    writeLoopback();
}

// Drops what was still to be sent but leaves rx_ and the phase alone, so bytes already received
// can be read before the error shows. state() reports Closed because failure_ is set.
void ByteStream::reset()
{
    if (!isOpen() || failure_) {
        return;
    }
    // Must precede fail(): while mayReadMore() holds, serveReceivers() keeps receivers waiting
    // instead of giving them the error.
    readEnded_ = true;
    endpointEnded_ = true;
    service_.reset();
    inbound_.clear();
    inboundStart_ = 0;
    inboundBytes_ = 0;
    outgoing_.clear();
    outgoingBytes_ = 0;
    if (socket_) {
        // The endpoint sees the reset too.
        boost::system::error_code ignored;
        // Lingering switched on with a time of zero makes the close discard unsent data and send a
        // reset instead of a normal end.
        socket_->set_option(boost::asio::socket_base::linger(true, 0), ignored);
        socket_->close(ignored);
    }
    fail(ResetByPeer());
}

void ByteStream::abort(std::exception_ptr error)
{
    if (phase_ == Phase::Closed) {
        return;
    }
    // Read before fail() below, which sets failure_. On a stream that had failed already, the
    // older error stays and `error` is dropped.
    const bool failedBefore = failure_ != nullptr;
    // A close after a shutdown, as a real stack makes it.
    const bool linger = socket_ && !failedBefore && nearShut_ && isOpen();
    readEnded_ = true;
    // Comes before endLocally(), which clears rx_ and opening_: waiting receivers still get the
    // bytes that are there, and a pending open gets the error.
    fail(std::move(error));
    endLocally();
    if (linger) {
        startLinger();
    } else {
        // This side's stream did not end: a plain close would tell the
        // endpoint that what it got was all of it (one that failed has nobody
        // left to tell).
        closeSocket(!failedBefore);
    }
}

// The orderly end: receivers get an empty answer, blocked sends succeed, and a healthy socket
// lingers to deliver what is queued. A second close does nothing.
void ByteStream::close()
{
    if (phase_ == Phase::Closed) {
        return;
    }
    const bool linger = socket_ && !failure_ && isOpen();
    endLocally();
    if (linger) {
        startLinger();
    } else {
        closeSocket(false);
    }
}

// Unlike abort(), this never lingers, so bytes still queued for the endpoint are dropped.
void ByteStream::abandon()
{
    if (phase_ == Phase::Closed) {
        return;
    }
    // A host that goes away aborts its connections: a reset, whatever this
    // side shut before.
    const bool failedBefore = failure_ != nullptr;
    readEnded_ = true;
    fail(std::make_exception_ptr(Errors::TCPConnectionAborted()));
    endLocally();
    closeSocket(!failedBefore);
}

// Answers everyone still waiting and empties the receiving side. outgoing_ and the socket are left
// as they are, since the caller goes on to linger or to close them.
void ByteStream::endLocally()
{
    phase_ = Phase::Closed;
    readEnded_ = true;
    opening_.reset();
    // The queue is swapped out first, so that an answer that calls back into the stream cannot
    // change the list being walked. The phase is Closed by then, so such calls see the final
    // state.
    std::deque<Answer> receivers;
    receivers.swap(receivers_);
    for (const Answer& answer : receivers) {
        if (failure_) {
            answer.fail(failure_);
        } else {
            answer(Bytes({}));
        }
    }
    std::deque<BlockedSend> sends;
    sends.swap(blockedSends_);
    for (const BlockedSend& send : sends) {
        if (failure_) {
            send.answer.fail(failure_);
        } else {
            send.answer(Nothing());
        }
    }
    rx_.clear();
    rx_.shrink_to_fit();
    rxStart_ = 0;
    inbound_.clear();
    inboundStart_ = 0;
    inboundBytes_ = 0;
    service_.reset();
}

// Also drops the unsent queue, so it must not be called while bytes in outgoing_ are still meant
// to go.
void ByteStream::closeSocket(bool reset)
{
    outgoing_.clear();
    outgoingBytes_ = 0;
    if (!socket_ || !socket_->is_open()) {
        return;
    }
    boost::system::error_code ignored;
    if (reset) {
        socket_->set_option(boost::asio::socket_base::linger(true, 0), ignored);
    }
    socket_->close(ignored);
}

// Keeps a locally closed stream working in the background until the endpoint has everything, is
// gone, or stops taking bytes. Only for streams made by openLoopback(), as it needs the socket and
// loop_.
void ByteStream::startLinger()
{
    lingering_ = true;
    if (!finSent_) {
        shutdownPending_ = true;
    }
    // Higher than any real count, so the first tick counts as progress and starts the stall time
    // afresh.
    lingerUndelivered_ = std::numeric_limits<std::uint64_t>::max();
    lingerProgressAt_ = std::chrono::steady_clock::now();
    lingerTimer_.emplace(*loop_);
    armLingerTimer();
    readLoopback();
    writeLoopback();
}

void ByteStream::armLingerTimer()
{
    lingerTimer_->expires_after(kLingerPollInterval);
    // The handler's shared_ptr keeps the stream alive while it lingers, even if its users have let
    // go of it. lingering_ is checked as well, because a wait that had already expired is not
    // stopped by cancel().
    lingerTimer_->async_wait([self = shared_from_this()](const boost::system::error_code& error) {
        if (!error && self->lingering_) {
            self->lingerTick();
        }
    });
}

void ByteStream::lingerTick()
{
    const auto now = std::chrono::steady_clock::now();
    const std::uint64_t undelivered = undeliveredBytes();
    // Only a falling count is progress. For ticks of 3000, 3000 and 1000 the stall time restarts
    // at the first and the third; if 1000 then stays for closeStallLimit_, the connection is
    // reset.
    if (undelivered < lingerUndelivered_) {
        lingerProgressAt_ = now;
    }
    lingerUndelivered_ = undelivered;
    int pending = 0;
    socklen_t size = sizeof pending;
    // Before the connection is made its error is the connect's to take.
    if (connected_ && ::getsockopt(socket_->native_handle(), SOL_SOCKET, SO_ERROR, &pending, &size) == 0 &&
        pending != 0) {
        // The endpoint reset the connection: nobody is left to tell.
        finishLinger(false);
    } else if (finSent_ && undelivered == 0) {
        // The endpoint has every byte and the end of the stream.
        finishLinger(false);
    } else if (now - lingerProgressAt_ >= closeStallLimit_) {
        // A reset, since a plain close could pass a cut stream off as a whole one.
        finishLinger(true);
    } else {
        armLingerTimer();
    }
}

void ByteStream::finishLinger(bool reset)
{
    // Cleared before the cancel and the close, so that handlers of the timer, read, write or
    // connect that still run find nothing to do.
    lingering_ = false;
    if (lingerTimer_) {
        lingerTimer_->cancel();
    }
    closeSocket(reset);
}

// Adds our own queue to what the system holds unacknowledged. A chunk leaves outgoingBytes_ only
// when its write completes, so 1000 bytes with 400 of them in the system's queue count as 1400.
// The sum is zero only when both are empty, which is what lingerTick() waits for.
std::uint64_t ByteStream::undeliveredBytes()
{
    int queued = 0;
    if (!connected_ || ::ioctl(socket_->native_handle(), SIOCOUTQ, &queued) != 0 || queued < 0) {
        // Nothing known of what the system holds: count it as not taken.
        queued = 1;
    }
    return outgoingBytes_ + static_cast<std::uint64_t>(queued);
}

// Derived from the flags at each call. A shutdown on this side shows as FinWait2 at once, and a
// failed stream as Closed although its phase may still be Open.
TcpState ByteStream::state() const
{
    if (phase_ == Phase::Connecting) {
        return TcpState::SynSent;
    }
    if (phase_ != Phase::Open || failure_) {
        return TcpState::Closed;
    }
    if (nearShut_) {
        return farFinished_ ? TcpState::TimeWait : TcpState::FinWait2;
    }
    return farFinished_ ? TcpState::CloseWait : TcpState::Established;
}

// Takes the bytes whole, even if they go past kBufferedBytesLimit; the limit only holds back the
// next read or feed. Bytes after the far end finished are ignored.
void ByteStream::deliver(std::string_view bytes)
{
    if (phase_ != Phase::Open || farFinished_) {
        return;
    }
    if (rxStart_ == rx_.size()) {
        rx_.clear();
        rxStart_ = 0;
    }
    rx_.append(bytes);
    received_ += static_cast<long long>(bytes.size());
    serveReceivers();
}

// Ends only the far side's direction: receivers still get what is in rx_ and then empty answers,
// while sends go on.
void ByteStream::finish()
{
    if (phase_ != Phase::Open) {
        return;
    }
    farFinished_ = true;
    serveReceivers();
}

void ByteStream::finishAndClose()
{
    if (phase_ != Phase::Open) {
        return;
    }
    // Set before finish(), whose answers may send again and must already find the far end closed.
    farClosed_ = true;
    finish();
}

// Sets flags only. feedService() makes the reset once the service's call has returned, because
// reset() destroys the service.
void ByteStream::closeUnread()
{
    // No end of stream first: the reset that follows is how it ends.
    closedUnread_ = true;
    farClosed_ = true;
}

// Tells whether a failure may be shown yet: after a failed write the socket can still hold bytes
// the endpoint sent earlier. Always false for a stream to a service, which has no socket.
bool ByteStream::mayReadMore() const { return socket_ && phase_ == Phase::Open && !readEnded_ && !farFinished_; }

// Answers receivers in order, with waiting bytes first, then the failure, then the end of the
// stream as an empty answer. Each is taken off the queue before it is called, since it may call
// receive() or close().
void ByteStream::serveReceivers()
{
    while (!receivers_.empty()) {
        const std::size_t waiting = waitingBytes();
        if (waiting > 0) {
            // One and a half chunks waiting serve two receivers, the first with a full chunk and
            // the second with the half. A receiver never waits for a chunk to fill.
            const std::size_t count = std::min(waiting, kReceiveChunkBytes);
            std::string chunk = rx_.substr(rxStart_, count);
            rxStart_ += count;
            if (rxStart_ == rx_.size()) {
                rx_.clear();
                rxStart_ = 0;
            }
            const Answer answer = std::move(receivers_.front());
            receivers_.pop_front();
            const Korbalux::RPC::CompressionLevelScope uncompressed(Korbalux::RPC::kUncompressedLevel);
            answer(Bytes(std::move(chunk)));
            continue;
        }
        if (failure_ && !mayReadMore()) {
            const Answer answer = std::move(receivers_.front());
            receivers_.pop_front();
            answer.fail(failure_);
            continue;
        }
        if (!failure_ && (farFinished_ || phase_ == Phase::Closed)) {
            const Answer answer = std::move(receivers_.front());
            receivers_.pop_front();
            answer(Bytes({}));
            continue;
        }
        // Nothing to report yet: the receivers stay queued until deliver(), finish() or fail()
        // comes back here.
        break;
    }
    // Room made in rx_ may be what blocked sends, the socket read or the service were waiting for.
    releaseSends();
    readLoopback();
    if (!feeding_) {
        feedService();
    }
}

// A service must have taken the send's last byte and its replies must leave room in rx_; a socket
// only needs its unsent queue below the limit.
bool ByteStream::hasRoomAfter(std::uint64_t end) const
{
    if (service_) {
        return inboundTaken_ >= end && waitingBytes() < kBufferedBytesLimit;
    }
    return outgoingBytes_ < kBufferedBytesLimit;
}

void ByteStream::releaseSends()
{
    // Stops at the first send that still has to wait, so a later one never overtakes it. After a
    // failure all of them are failed.
    while (!blockedSends_.empty() && (failure_ || hasRoomAfter(blockedSends_.front().end))) {
        const Answer answer = std::move(blockedSends_.front().answer);
        blockedSends_.pop_front();
        if (failure_) {
            answer.fail(failure_);
        } else {
            answer(Nothing());
        }
    }
}

// The first error stays for good. Callers that know nothing more can be read set readEnded_
// beforehand; without it, receivers on an open socket wait for its remaining bytes.
void ByteStream::fail(std::exception_ptr error)
{
    if (!failure_) {
        failure_ = std::move(error);
    }
    if (opening_) {
        const Answer opened = std::move(*opening_);
        opening_.reset();
        opened.fail(failure_);
    }
    serveReceivers();
    releaseSends();
}

void ByteStream::feedService()
{
    // The service may deliver or close from within received(), which can lead back here; the loop
    // already running picks up whatever was added.
    if (feeding_) {
        return;
    }
    feeding_ = true;
    // Limits one turn, so a long send cannot hold up the loop: three slices' worth of bytes takes
    // three turns, the later two posted below.
    std::size_t budget = kServiceSliceBytes;
    while (service_ && !inbound_.empty() && budget > 0 && waitingBytes() < kBufferedBytesLimit) {
        if (farClosed_) {
            // More bytes for a far end that closed.
            closedUnread_ = true;
            break;
        }
        const std::string& front = inbound_.front();
        const std::size_t count = std::min(budget, front.size() - inboundStart_);
        const std::string_view piece(front.data() + inboundStart_, count);
        // All counts move before the service is called, so calls it makes back into the stream see
        // these bytes as taken.
        inboundStart_ += count;
        inboundBytes_ -= count;
        inboundTaken_ += count;
        budget -= count;
        service_->received(*this, piece);
        // Checked again because the service may have closed the stream in that call, which empties
        // inbound_.
        if (!inbound_.empty() && inboundStart_ == inbound_.front().size()) {
            inbound_.pop_front();
            inboundStart_ = 0;
        }
        if (closedUnread_) {
            break;
        }
    }
    feeding_ = false;
    if (closedUnread_) {
        // Outside the service's own call: the reset drops the service.
        reset();
        return;
    }
    if (!service_) {
        return;
    }
    if (inbound_.empty()) {
        // The end is told only once and only after every queued byte has been handed over.
        if (nearShut_ && !serviceToldEnd_) {
            serviceToldEnd_ = true;
            service_->ended(*this);
        }
    } else if (budget == 0 && !feedPosted_ && loop_ != nullptr) {
        // The rest on a later turn, after what other connections asked for.
        feedPosted_ = true;
        // Holds a weak_ptr, so a pending turn does not keep the stream alive. A feed stopped by a
        // full rx_ is not posted: it resumes when a receiver or takeAll() makes room.
        boost::asio::post(*loop_, [weak = weak_from_this()] {
            if (const std::shared_ptr<ByteStream> self = weak.lock()) {
                self->feedPosted_ = false;
                self->feedService();
            }
        });
    }
    releaseSends();
}

void ByteStream::readLoopback()
{
    // One read at a time, as they all use readBuffer_.
    if (reading_) {
        return;
    }
    if (lingering_) {
        // Read and dropped, so that nothing unread makes the system reset the
        // connection when it is closed.
        if (!connected_ || endpointEnded_) {
            return;
        }
    } else if (!mayReadMore() || waitingBytes() >= kBufferedBytesLimit) {
        return;
    }
    reading_ = true;
    socket_->async_read_some(boost::asio::buffer(readBuffer_),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
                                 self->reading_ = false;
                                 if (error) {
                                     self->endpointEnded_ = true;
                                 }
                                 if (self->lingering_) {
                                     if (error && error != boost::asio::error::eof) {
                                         // The endpoint went: nobody is left to tell.
                                         self->finishLinger(false);
                                     } else {
                                         // At the end of the stream this starts no new read,
                                         // because endpointEnded_ is set; the timer alone then
                                         // decides when the linger is over.
                                         self->readLoopback();
                                     }
                                     return;
                                 }
                                 if (self->phase_ != Phase::Open || self->readEnded_) {
                                     return;
                                 }
                                 // Bytes are handed over before the error is looked at, so they
                                 // come ahead of the end or the reset.
                                 if (count > 0) {
                                     self->deliver(std::string_view(self->readBuffer_.data(), count));
                                 }
                                 if (error == boost::asio::error::eof) {
                                     self->readEnded_ = true;
                                     self->finish();
                                 } else if (error) {
                                     self->readEnded_ = true;
                                     self->fail(ResetByPeer());
                                 } else {
                                     self->readLoopback();
                                 }
                             });
}

void ByteStream::writeLoopback()
{
    // One write at a time keeps the bytes in order. A lingering stream may write although its
    // phase is Closed.
    if (!socket_ || writing_ || !connected_ || (!lingering_ && (phase_ != Phase::Open || failure_))) {
        return;
    }
    if (outgoing_.empty()) {
        if (shutdownPending_) {
            shutdownPending_ = false;
            // Remembered so that a later startLinger() does not ask for the shutdown again, and so
            // that lingerTick() knows the end was sent.
            finSent_ = true;
            boost::system::error_code ignored;
            socket_->shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        }
        return;
    }
    writing_ = true;
    boost::asio::async_write(*socket_, boost::asio::buffer(outgoing_.front()),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                 self->writing_ = false;
                                 // Must come before the queue is touched: a reset or close has
                                 // emptied outgoing_, and there would be no front to remove.
                                 if (!self->lingering_ && (self->phase_ != Phase::Open || self->failure_)) {
                                     return;
                                 }
                                 if (error && self->lingering_) {
                                     // The endpoint went: nobody is left to tell.
                                     self->finishLinger(false);
                                     return;
                                 }
                                 if (error) {
                                     // What the endpoint sent before is still read and handed over.
                                     self->fail(ResetByPeer());
                                     return;
                                 }
                                 // The write works on the front string itself, so it leaves the
                                 // queue only now. The next call sends the following string or,
                                 // with none left, the pending shutdown.
                                 self->outgoingBytes_ -= self->outgoing_.front().size();
                                 self->outgoing_.pop_front();
                                 self->releaseSends();
                                 self->writeLoopback();
                             });
}

} // namespace sim
