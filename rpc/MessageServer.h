#pragma once

// The TCP acceptor of the RPC server: one MessageSession per connection, and the
// set of sessions that are connected.
//
// Threads: loop thread only (or any one thread while the loop does not run).

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "rpc/MessageSession.h"

namespace Korbalux::RPC::MessageProtocol {

class MessageServer {
public:
    // `loop` and `handler` must outlive this object and every session it creates
    // (the sessions die with the loop at the latest).
    MessageServer(boost::asio::io_context& loop, AbstractMessageSession::MessageHandler& handler,
                  std::shared_ptr<LoopGate> gate);
    // Closes the listening socket; connected sessions are not closed here.
    ~MessageServer();
    MessageServer(const MessageServer&) = delete;
    MessageServer& operator=(const MessageServer&) = delete;

    // Opens the listening socket on `address` (IPv4 or IPv6 text) and `port`
    // (0: the system picks a free port), replacing one opened before, and returns
    // the bound port. Throws boost::system::system_error with the context
    // "address", "open", "set_option", "bind" or "listen"; nothing changes then.
    std::uint16_t open(const std::string& address, std::uint16_t port);
    // Accepts connections until the listening socket is closed. A failed accept is
    // logged and retried shortly after, so that a passing shortage (descriptors,
    // memory, a connection reset before it was taken) does not end serving.
    void start_accept();
    void closeAcceptor();
    // 0 when no listening socket is open.
    std::uint16_t port() const;

    // Serves an already connected socket like an accepted one.
    void adopt(boost::asio::ip::tcp::socket socket);

    // Closes every connected session at once, in accept order; each one leaves
    // (its handler is told).
    void closeAll();
    std::size_t size() const { return sessions_.size(); }

private:
    void acceptNext(std::uint64_t generation);

    boost::asio::io_context& loop_;
    boost::asio::ip::tcp::acceptor acceptor_;
    boost::asio::steady_timer retryTimer_;
    // Bumped whenever the listening socket is replaced or closed, so that an accept
    // completion of an earlier socket is recognised and ignored.
    std::uint64_t generation_ = 0;
    MessageSession::SessionSet sessions_;
    AbstractMessageSession::MessageHandler& handler_;
    std::shared_ptr<LoopGate> gate_;
};

} // namespace Korbalux::RPC::MessageProtocol
