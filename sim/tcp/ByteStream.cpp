#include "sim/tcp/ByteStream.h"

#include <boost/asio/buffer.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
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

} // namespace

ByteStream::~ByteStream() { close(); }

void ByteStream::openService(std::unique_ptr<TcpService> service)
{
    service_ = std::move(service);
    phase_ = Phase::Open;
    service_->opened(*this);
}

void ByteStream::openLoopback(boost::asio::io_context& loop, const boost::asio::ip::tcp::endpoint& endpoint,
                              std::optional<Answer> opened)
{
    phase_ = Phase::Connecting;
    opening_ = std::move(opened);
    socket_.emplace(loop);
    socket_->async_connect(endpoint, [self = shared_from_this()](const boost::system::error_code& error) {
        if (self->phase_ != Phase::Connecting) {
            return;
        }
        if (error) {
            self->fail(std::make_exception_ptr(Errors::TCPConnectionRefused()));
            return;
        }
        boost::system::error_code ignored;
        self->socket_->set_option(boost::asio::ip::tcp::no_delay(true), ignored);
        self->phase_ = Phase::Open;
        if (self->opening_) {
            const Answer opened = std::move(*self->opening_);
            self->opening_.reset();
            opened(Nothing());
        }
        self->readLoopback();
        self->writeLoopback();
    });
}

void ByteStream::send(std::string bytes, std::optional<Answer> taken)
{
    if (failure_) {
        std::rethrow_exception(failure_);
    }
    if (!isOpen() || nearShut_) {
        throw Errors::SessionUnavailable();
    }
    sent_ += static_cast<long long>(bytes.size());
    if (service_) {
        service_->received(*this, bytes);
    } else {
        outgoingBytes_ += bytes.size();
        outgoing_.push_back(std::move(bytes));
        writeLoopback();
    }
    if (taken) {
        if (hasRoom() && blockedSends_.empty()) {
            (*taken)(Nothing());
        } else {
            blockedSends_.push_back(std::move(*taken));
        }
    }
}

void ByteStream::receive(Answer answer)
{
    if (phase_ == Phase::Idle) {
        throw Errors::SessionUnavailable();
    }
    receivers_.push_back(std::move(answer));
    serveReceivers();
}

std::string ByteStream::takeAll()
{
    std::string taken = rx_.substr(rxStart_);
    rx_.clear();
    rxStart_ = 0;
    releaseSends();
    readLoopback();
    return taken;
}

void ByteStream::shutdown()
{
    if (!isOpen() || nearShut_) {
        return;
    }
    nearShut_ = true;
    if (service_) {
        service_->ended(*this);
        return;
    }
    shutdownPending_ = true;
    writeLoopback();
}

void ByteStream::abort(std::exception_ptr error)
{
    fail(std::move(error));
    close();
}

void ByteStream::close()
{
    phase_ = Phase::Closed;
    opening_.reset();
    receivers_.clear();
    blockedSends_.clear();
    outgoing_.clear();
    outgoingBytes_ = 0;
    service_.reset();
    if (socket_) {
        boost::system::error_code ignored;
        socket_->close(ignored);
    }
}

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

void ByteStream::finish()
{
    if (phase_ != Phase::Open) {
        return;
    }
    farFinished_ = true;
    serveReceivers();
}

void ByteStream::serveReceivers()
{
    while (!receivers_.empty()) {
        const std::size_t waiting = rx_.size() - rxStart_;
        if (waiting > 0) {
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
        if (failure_) {
            const Answer answer = std::move(receivers_.front());
            receivers_.pop_front();
            answer.fail(failure_);
            continue;
        }
        if (farFinished_ || phase_ == Phase::Closed) {
            const Answer answer = std::move(receivers_.front());
            receivers_.pop_front();
            answer(Bytes({}));
            continue;
        }
        break;
    }
    releaseSends();
    readLoopback();
}

bool ByteStream::hasRoom() const
{
    return service_ ? rx_.size() - rxStart_ < kBufferedBytesLimit : outgoingBytes_ < kBufferedBytesLimit;
}

void ByteStream::releaseSends()
{
    while (!blockedSends_.empty() && (hasRoom() || failure_)) {
        const Answer answer = std::move(blockedSends_.front());
        blockedSends_.pop_front();
        if (failure_) {
            answer.fail(failure_);
        } else {
            answer(Nothing());
        }
    }
}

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

void ByteStream::readLoopback()
{
    if (!socket_ || phase_ != Phase::Open || reading_ || farFinished_ || failure_ ||
        rx_.size() - rxStart_ >= kBufferedBytesLimit) {
        return;
    }
    reading_ = true;
    socket_->async_read_some(boost::asio::buffer(readBuffer_),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
                                 self->reading_ = false;
                                 if (self->phase_ != Phase::Open) {
                                     return;
                                 }
                                 if (count > 0) {
                                     self->deliver(std::string_view(self->readBuffer_.data(), count));
                                 }
                                 if (error == boost::asio::error::eof) {
                                     self->finish();
                                 } else if (error) {
                                     self->fail(std::make_exception_ptr(Errors::TCPConnectionResetByPeer()));
                                 } else {
                                     self->readLoopback();
                                 }
                             });
}

void ByteStream::writeLoopback()
{
    if (!socket_ || phase_ != Phase::Open || writing_ || failure_) {
        return;
    }
    if (outgoing_.empty()) {
        if (shutdownPending_) {
            shutdownPending_ = false;
            boost::system::error_code ignored;
            socket_->shutdown(boost::asio::ip::tcp::socket::shutdown_send, ignored);
        }
        return;
    }
    writing_ = true;
    boost::asio::async_write(*socket_, boost::asio::buffer(outgoing_.front()),
                             [self = shared_from_this()](const boost::system::error_code& error, std::size_t) {
                                 self->writing_ = false;
                                 if (self->phase_ != Phase::Open) {
                                     return;
                                 }
                                 if (error) {
                                     self->fail(std::make_exception_ptr(Errors::TCPConnectionResetByPeer()));
                                     return;
                                 }
                                 self->outgoingBytes_ -= self->outgoing_.front().size();
                                 self->outgoing_.pop_front();
                                 self->releaseSends();
                                 self->writeLoopback();
                             });
}

} // namespace sim
