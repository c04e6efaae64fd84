/*
 * Listens on a TCP address and turns accepted connections into running sessions. open binds the
 * socket; start_accept then begins a chain in which a completed accept starts the next one, after
 * a short delay if it failed. The chain carries the generation it began with, and closing or
 * replacing the socket changes that number and so ends the chain. After another open, start_accept
 * is therefore needed again.
 */
#include "rpc/MessageServer.h"

#include <boost/asio/ip/address.hpp>
#include <boost/system/system_error.hpp>

#include <chrono>
#include <utility>
#include <vector>

#include "common/Logger.h"

namespace Korbalux::RPC::MessageProtocol {

namespace {

// Errors such as "too many open files" last until some descriptor is released;
// retrying at once would spin the loop without serving anyone.
constexpr std::chrono::milliseconds kAcceptRetryDelay{50};

constexpr int kListenBacklog = 128;

void throwIf(const boost::system::error_code& error, const char* context)
{
    if (error) {
        throw boost::system::system_error(error, context);
    }
}

} // namespace

MessageServer::MessageServer(boost::asio::io_context& loop, AbstractMessageSession::MessageHandler& handler,
                             std::shared_ptr<LoopGate> gate)
    : loop_(loop), acceptor_(loop), retryTimer_(loop), handler_(handler), gate_(std::move(gate))
{
}

MessageServer::~MessageServer() { closeAcceptor(); }

std::uint16_t MessageServer::open(const std::string& address, std::uint16_t port)
{
    boost::system::error_code error;
    const boost::asio::ip::address ip = boost::asio::ip::make_address(address, error);
    throwIf(error, "address");
    const boost::asio::ip::tcp::endpoint endpoint(ip, port);

    // Set up in a local acceptor, so a throw at any step leaves the current listening socket and
    // its accept chain untouched.
    boost::asio::ip::tcp::acceptor acceptor(loop_);
    acceptor.open(endpoint.protocol(), error);
    throwIf(error, "open");
    acceptor.set_option(boost::asio::socket_base::reuse_address(true), error);
    throwIf(error, "set_option");
    acceptor.bind(endpoint, error);
    throwIf(error, "bind");
    acceptor.listen(kListenBacklog, error);
    throwIf(error, "listen");

    closeAcceptor();
    acceptor_ = std::move(acceptor);
    return this->port();
}

std::uint16_t MessageServer::port() const
{
    if (!acceptor_.is_open()) {
        return 0;
    }
    boost::system::error_code error;
    const boost::asio::ip::tcp::endpoint endpoint = acceptor_.local_endpoint(error);
    return error ? 0 : endpoint.port();
}

void MessageServer::start_accept()
{
    if (Logging::Detail::IsAllowed(Logging::TRACE)) {
        Logging::Detail::LogHelper helper(Logging::TRACE);
        helper.ss() << "MessageServer::start_accept";
    }
    acceptNext(generation_);
}

// The first open raises generation_ from 0 to 1 and its chain carries 1. A second open makes it 2,
// so a completion still carrying 1 is dropped.
void MessageServer::acceptNext(std::uint64_t generation)
{
    if (generation != generation_ || !acceptor_.is_open()) {
        return;
    }
    acceptor_.async_accept(
        [this, generation](const boost::system::error_code& error, boost::asio::ip::tcp::socket socket) {
            if (generation != generation_) {
                return; // the socket is closed with the parameter
            }
            if (!error) {
                // adopt calls the handler, which may close the listening socket; acceptNext then
                // sees the changed generation and stops.
                adopt(std::move(socket));
                acceptNext(generation);
                return;
            }
            if (error == boost::asio::error::operation_aborted) {
                return;
            }
            if (Logging::Detail::IsAllowed(Logging::ERROR)) {
                Logging::Detail::LogHelper helper(Logging::ERROR);
                helper.ss() << "MessageServer::start_accept ERROR: " << error.message();
            }
            retryTimer_.expires_after(kAcceptRetryDelay);
            retryTimer_.async_wait([this, generation](const boost::system::error_code& waitError) {
                // closeAcceptor cancels the wait, which then ends with an error. A wait that had
                // already expired is stopped by the generation check instead.
                if (!waitError) {
                    acceptNext(generation);
                }
            });
        });
}

void MessageServer::closeAcceptor()
{
    ++generation_;
    retryTimer_.cancel();
    boost::system::error_code ignored;
    acceptor_.close(ignored);
}

void MessageServer::adopt(boost::asio::ip::tcp::socket socket)
{
    // start needs shared ownership. It puts the session into sessions_, and the pending read holds
    // a reference too, so the session outlives this temporary pointer.
    MessageSession::Create(std::move(socket), handler_, sessions_, gate_)->start();
}

void MessageServer::closeAll()
{
    // Leaving erases from the set: walk a copy.
    const std::vector<std::shared_ptr<AbstractMessageSession>> sessions(sessions_.begin(), sessions_.end());
    for (const std::shared_ptr<AbstractMessageSession>& session : sessions) {
        // close would post the teardown to a later turn; closeNow finishes it here. A session that
        // already left during this walk is not reported twice, because leave acts once.
        static_cast<MessageSession&>(*session).closeNow();
    }
}

} // namespace Korbalux::RPC::MessageProtocol
