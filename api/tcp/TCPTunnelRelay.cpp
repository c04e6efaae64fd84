#include "api/tcp/TCPTunnelRelay.h"

#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>

#include <boost/asio/buffer.hpp>
#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/write.hpp>

#include <algorithm>
#include <array>
#include <atomic>
#include <deque>
#include <exception>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "common/Logger.h"
#include "communication/commands/TCPSocket.h"
#include "rpc/Client.h"
#include "rpc/Compression.h"

namespace API {

namespace {

namespace SocketWire = Korbalux::Communication::TCP::Socket;
using boost::asio::ip::tcp;
using Korbalux::RPC::Client;
using Korbalux::RPC::Future;
using Korbalux::RPC::RemoteId;
using Clock = std::chrono::steady_clock;

// The bytes one local read takes at most: the whole of a large write.
constexpr std::size_t kReadBufferBytes = 1u << 20;
constexpr int kListenBacklog = 128;
constexpr unsigned long kTimerSlackNs = 1000;
// The bytes of one "TCP.Socket.Send". They travel uncompressed: relayed bytes
// mostly do not compress, and finding that out costs zlib far more than the
// extra bytes cost the connection.
constexpr std::size_t kSendPieceBytes = 64 * 1024;
// After a refused send, how long the server may go without handing over more
// of the remote side's bytes before the connection ends anyway: a remote side
// that is still open would otherwise hold it for ever.
constexpr std::chrono::milliseconds kRefusedDrainQuiet{1000};

template <typename Write>
void LogWarning(Write write)
{
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
        helper.ss() << "TCP Tunnel: ";
        write(helper.ss());
    }
}

// The text of the exception being handled, for a log line.
std::string CurrentReason()
{
    try {
        throw;
    } catch (const std::exception& error) {
        return error.what();
    } catch (...) {
        return std::string();
    }
}

} // namespace

class TCPTunnelSession;

class TCPTunnelServer::Impl {
public:
    Impl(BurstmillPort& port, TCPTunnelSettings settings)
        : client(port.getClient()), portId(port.getRemoteId()), settings(std::move(settings))
    {
    }
    ~Impl();

    void open();
    void run();
    void doAccept();
    void accepted(const boost::system::error_code& error, tcp::socket socket);
    // Drives every connection's pending replies, drops the ended ones and
    // accepts again below the limit; then arms the next poll.
    void pump();
    // Something happened on a local connection: poll soon.
    void kick();
    void arm(Clock::time_point when);

    Client& client;
    const RemoteId portId;
    const TCPTunnelSettings settings;

    // Before everything that lives on it, so that it goes after them.
    boost::asio::io_context loop;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work{loop.get_executor()};
    tcp::acceptor acceptor{loop};
    boost::asio::steady_timer pollTimer{loop};
    boost::asio::steady_timer retryTimer{loop};
    std::vector<std::shared_ptr<TCPTunnelSession>> sessions;
    bool accepting = false;
    bool pollArmed = false;
    Clock::time_point pollAt;
    std::uint64_t pollGeneration = 0;
    std::chrono::microseconds interval = kMinPollInterval;
    std::thread thread;
    std::atomic<bool> ended{false};
};

// One relayed connection. Lives in its server's list and in its own pending
// operations; everything runs on the server's thread, except abandon(), which
// the server's destructor calls once that thread has ended. How it ends tells
// the local application how the relay went (TCPTunnelRelay.h): the remote
// side's clean end as the end of the stream, anything else as a reset after
// the bytes the remote side sent before it.
class TCPTunnelSession : public std::enable_shared_from_this<TCPTunnelSession> {
public:
    TCPTunnelSession(TCPTunnelServer::Impl& server, tcp::socket local)
        : server_(server), local_(std::move(local)), buffer_(std::make_unique<std::array<char, kReadBufferBytes>>())
    {
        boost::system::error_code ignored;
        local_.set_option(tcp::no_delay(true), ignored);
    }

    void start()
    {
        created_ = server_.client.do_send_async<SocketWire::Create>({server_.portId});
        stage_ = Stage::Creating;
        awaiting("TCP.Socket.Create");
    }

    bool ended() const { return stage_ == Stage::Ended; }

    // Takes the replies that came; true when any did.
    bool poll()
    {
        bool progressed = false;
        try {
            progressed = advanceSetUp();
            if (stage_ == Stage::Relaying) {
                progressed = takeSendAnswers() || progressed;
                progressed = takeReceived() || progressed;
                endWhenDone();
            }
            // The destroy's wait is endLocalWhenDue's.
            if (stage_ != Stage::Ending && serverSilent()) {
                gaveUpWaiting();
                progressed = true;
            }
        } catch (...) {
            // A request that could not be handed over (out of memory): the
            // connection cannot go on without losing bytes.
            endAs(LocalEnd::Reset);
            return true;
        }
        if (stage_ == Stage::Ending) {
            endLocalWhenDue();
        }
        return progressed;
    }

    // Ends the connection without waiting for anything: the tunnel stops.
    void abandon()
    {
        if (stage_ == Stage::Creating && created_.ready()) {
            try {
                socket_ = created_.get();
            } catch (...) {
            }
        }
        if (stage_ == Stage::Ending && localEnd_ == LocalEnd::Close) {
            closeLocal();
        } else if (stage_ != Stage::Ended) {
            destroyRemote();
            resetLocal();
        }
    }

private:
    // Ending: the server socket's destroy was sent; the local connection ends
    // as localEnd_ says once the server answered it.
    enum class Stage { Creating, SettingPort, SettingAddress, Opening, Relaying, Ending, Ended };
    enum class LocalEnd {
        // The end of the stream: both sides ended cleanly.
        Close,
        // A reset, once what was written reached the local application.
        ResetOnceDelivered,
        // A reset at once: nobody is left on the local side to take bytes.
        Reset,
    };

    struct PendingSend {
        Future<void> answer;
        std::size_t bytes;
        const char* command;
    };

    bool advanceSetUp()
    {
        if (stage_ == Stage::Creating) {
            if (!created_.ready()) {
                return false;
            }
            try {
                socket_ = created_.get();
                step_ = server_.client.do_send_async<SocketWire::SetRemotePort>(
                    {*socket_, static_cast<std::int32_t>(server_.settings.remotePort)});
                stage_ = Stage::SettingPort;
                awaiting("TCP.Socket.SetRemotePort");
            } catch (...) {
                setUpFailed(CurrentReason());
            }
            return true;
        }
        if (stage_ != Stage::SettingPort && stage_ != Stage::SettingAddress && stage_ != Stage::Opening) {
            return false;
        }
        if (!step_.ready()) {
            return false;
        }
        try {
            step_.get();
            if (stage_ == Stage::SettingPort) {
                step_ = server_.client.do_send_async<SocketWire::SetRemoteAddress>(
                    {*socket_, server_.settings.remoteAddress});
                stage_ = Stage::SettingAddress;
                awaiting("TCP.Socket.SetRemoteAddress");
            } else if (stage_ == Stage::SettingAddress) {
                step_ = server_.client.do_send_async<SocketWire::Open>({*socket_});
                stage_ = Stage::Opening;
                awaiting("TCP.Socket.Open");
            } else {
                stage_ = Stage::Relaying;
                askForMore();
                readLocal();
            }
        } catch (...) {
            setUpFailed(CurrentReason());
        }
        return true;
    }

    void setUpFailed(const std::string& reason)
    {
        LogWarning([&](std::ostream& out) {
            out << "failed to create a connection to "
                << Korbalux::Logging::EscapeForLog(server_.settings.remoteAddress) << ":"
                << server_.settings.remotePort;
            if (!reason.empty()) {
                out << ". Reason: " << Korbalux::Logging::EscapeForLog(reason);
            } else {
                out << ".";
            }
        });
        // As a connection the remote side refused would be.
        endAs(LocalEnd::Reset);
    }

    bool takeSendAnswers()
    {
        bool progressed = false;
        while (!sends_.empty() && sends_.front().answer.ready()) {
            progressed = true;
            try {
                sends_.front().answer.get();
            } catch (...) {
                sendRefused();
                return true;
            }
            outstanding_ -= sends_.front().bytes;
            sends_.pop_front();
            awaiting(sends_.empty() ? "" : sends_.front().command);
        }
        if (readPaused_ && outstanding_ < TCPTunnelServer::kSendWindowBytes) {
            readPaused_ = false;
            readLocal();
        }
        return progressed;
    }

    // The local side's bytes can no longer reach the remote side: nothing more
    // is read from it or sent, and the connection ends once the remote side's
    // bytes are through.
    void sendRefused()
    {
        refused_ = true;
        lastRemoteNews_ = Clock::now();
        // Their replies go to futures nobody reads.
        sends_.clear();
        outstanding_ = 0;
    }

    // Takes the answer of the receive in flight, when it came, and hands its
    // bytes to the local connection.
    bool takeReceived()
    {
        if (!receiving_.ready()) {
            return false;
        }
        try {
            toWrite_ = receiving_.get();
            lastRemoteNews_ = Clock::now();
            // An empty answer: the remote side finished.
            remoteEnded_ = toWrite_.empty();
        } catch (...) {
            // Reset by the remote side, the socket gone, the server connection
            // lost: no more bytes come.
            remoteBroken_ = true;
            receiving_ = Future<std::string>();
        }
        writeLocal();
        askForMore();
        return true;
    }

    void writeLocal()
    {
        if (writing_) {
            return;
        }
        if (toWrite_.empty()) {
            // A clean end only: after a failure the local side gets a reset.
            if (remoteEnded_ && !localShut_ && !refused_ && !remoteBroken_) {
                if (localEnded_) {
                    // Both ends are done: the local stream ends with the
                    // connection (endWhenDone), once the answers to what was
                    // sent came and the server socket is gone, not before. The
                    // server may answer the remote side's end before the
                    // local side's shutdown that caused it.
                    takeSendAnswers();
                    endWhenDone();
                    return;
                }
                localShut_ = true;
                boost::system::error_code ignored;
                local_.shutdown(tcp::socket::shutdown_send, ignored);
            }
            return;
        }
        writing_ = true;
        boost::asio::async_write(
            local_, boost::asio::buffer(toWrite_),
            [self = shared_from_this()](const boost::system::error_code& error, std::size_t) { self->written(error); });
    }

    void written(const boost::system::error_code& error)
    {
        writing_ = false;
        if (stage_ != Stage::Relaying) {
            return;
        }
        if (error) {
            // The local application is gone: nobody is left to take the bytes.
            endAs(LocalEnd::Reset);
        } else {
            // Not kept for the next answer: an idle connection holds no buffer.
            toWrite_ = std::string();
            try {
                writeLocal();
                askForMore();
                endWhenDone();
            } catch (...) {
                endAs(LocalEnd::Reset);
            }
        }
        server_.kick();
    }

    // One receive at a time, the next once the previous answer's bytes were
    // all handed to the local connection: nothing promises that a server
    // answers two receives of one socket in the order they were asked, and
    // the local application's reading pace limits how fast the server is
    // asked for more. The server decides how much one answer carries.
    void askForMore()
    {
        if (remoteEnded_ || remoteBroken_ || destroyed_ || receiving_.valid() || writing_ || !toWrite_.empty()) {
            return;
        }
        receiving_ = server_.client.do_send_async<SocketWire::Receive>({*socket_});
    }

    void readLocal()
    {
        local_.async_read_some(boost::asio::buffer(*buffer_),
                               [self = shared_from_this()](const boost::system::error_code& error, std::size_t count) {
                                   self->readDone(error, count);
                               });
    }

    void readDone(const boost::system::error_code& error, std::size_t count)
    {
        if (stage_ != Stage::Relaying || refused_) {
            return;
        }
        if (error && error != boost::asio::error::eof) {
            // The local application reset its connection, or it broke: only
            // its end of the stream is an end, anything else reaches the
            // remote side as a reset, so that a broken upload never looks
            // complete there. Nobody is left to take the remote side's bytes.
            endAs(LocalEnd::Reset);
            server_.kick();
            return;
        }
        try {
            const bool idle = sends_.empty();
            const Korbalux::RPC::CompressionLevelScope uncompressed(Korbalux::RPC::kUncompressedLevel);
            for (std::size_t offset = 0; offset < count; offset += kSendPieceBytes) {
                const std::size_t piece = std::min(kSendPieceBytes, count - offset);
                sends_.push_back(PendingSend{server_.client.do_send_async<SocketWire::Send>(
                                                 {*socket_, std::string(buffer_->data() + offset, piece)}),
                                             piece, "TCP.Socket.Send"});
                outstanding_ += piece;
            }
            if (error) {
                localEnded_ = true;
                // Answered like a send: a refused shutdown leaves the remote
                // side waiting for more, so the connection ends instead of
                // hanging.
                sends_.push_back(PendingSend{server_.client.do_send_async<SocketWire::Shutdown>({*socket_}), 0,
                                             "TCP.Socket.Shutdown"});
            }
            if (idle && !sends_.empty()) {
                awaiting(sends_.front().command);
            }
        } catch (...) {
            sendRefused();
            endWhenDone();
            server_.kick();
            return;
        }
        if (error) {
            endWhenDone();
        } else if (outstanding_ < TCPTunnelServer::kSendWindowBytes) {
            readLocal();
        } else {
            readPaused_ = true;
        }
        server_.kick();
    }

    void endWhenDone()
    {
        if (stage_ != Stage::Relaying || writing_ || !toWrite_.empty()) {
            return;
        }
        if (remoteBroken_ || refused_) {
            const bool remoteDone = remoteBroken_ || remoteEnded_;
            if (remoteDone || Clock::now() - lastRemoteNews_ >= kRefusedDrainQuiet) {
                // What was written reaches the local side before the reset.
                endAs(LocalEnd::ResetOnceDelivered);
            }
            return;
        }
        if (localEnded_ && remoteEnded_ && sends_.empty()) {
            endAs(LocalEnd::Close);
        }
    }

    // From now on the connection waits for the server's answer to `command`
    // ("": none).
    void awaiting(const char* command)
    {
        awaited_ = command;
        awaitedSince_ = Clock::now();
    }

    // Whether the server has left what the connection waits on (a set-up
    // step, the oldest send or shutdown, the socket's destroy) unanswered for
    // the connection's time limit. A receive is not counted: it waits for the
    // remote side, for as long as that takes.
    bool serverSilent() const
    {
        const bool waits = stage_ == Stage::Relaying ? !sends_.empty()
                           : stage_ == Stage::Ending ? destroying_.valid()
                                                     : stage_ != Stage::Ended;
        return waits && Clock::now() - awaitedSince_ >= server_.client.timeLimit();
    }

    // The server left a request unanswered for too long: a set-up step ends
    // the connection as a failed set-up, a send or shutdown as a refused one,
    // and after a destroy the local side is to be reset, the socket forgotten
    // (its answer goes to a future nobody reads). The local connection never
    // waits on the server longer than that, nor holds a place below the limit.
    void gaveUpWaiting()
    {
        const std::string reason = std::string("the server did not answer ") + awaited_ + " within " +
                                   std::to_string(server_.client.timeLimit().count()) + " s";
        if (stage_ != Stage::Relaying && stage_ != Stage::Ending) {
            setUpFailed(reason);
            return;
        }
        LogWarning([&](std::ostream& out) {
            out << "the connection to " << Korbalux::Logging::EscapeForLog(server_.settings.remoteAddress) << ":"
                << server_.settings.remotePort << " is reset: " << reason << ".";
        });
        if (stage_ == Stage::Relaying) {
            sendRefused();
            endWhenDone();
            return;
        }
        destroying_ = Future<void>();
        if (localEnd_ == LocalEnd::Close) {
            // Nobody knows the server socket gone: no clean end.
            localEnd_ = LocalEnd::ResetOnceDelivered;
        }
    }

    // Destroys the server socket, then ends the local connection as `how`
    // says once the server answered (endLocalWhenDue): whoever sees the local
    // connection end finds the server socket gone, not only told to go.
    void endAs(LocalEnd how)
    {
        destroyRemote();
        stage_ = Stage::Ending;
        localEnd_ = how;
        endLocalWhenDue();
    }

    void endLocalWhenDue()
    {
        if (destroying_.valid() && !destroying_.ready()) {
            if (!serverSilent()) {
                return;
            }
            gaveUpWaiting();
        }
        // Refused or not, the socket is gone for this connection.
        destroying_ = Future<void>();
        switch (localEnd_) {
        case LocalEnd::Close:
            closeLocal();
            break;
        case LocalEnd::ResetOnceDelivered:
            resetOnceDelivered();
            break;
        case LocalEnd::Reset:
            resetLocal();
            break;
        }
    }

    // Resets the local connection once the system has delivered what was
    // written to it: a reset drops whatever it still holds.
    void resetOnceDelivered()
    {
        int unsent = 0;
        if (local_.is_open() && ioctl(local_.native_handle(), SIOCOUTQ, &unsent) == 0 && unsent > 0) {
            return;
        }
        resetLocal();
    }

    // Sends the server socket's destroy; its answer is kept in destroying_
    // for whoever waits for it (endAs).
    void destroyRemote() noexcept
    {
        if (socket_ && !destroyed_) {
            destroyed_ = true;
            try {
                destroying_ = server_.client.do_send_async<SocketWire::Destroy>(*socket_);
                awaiting("TCP.Socket.Destroy");
            } catch (...) {
                // Not handed over (out of memory): once more, answer unread.
                server_.client.send_no_return<SocketWire::Destroy>(*socket_);
            }
        }
        // Replies still pending go to futures nobody reads.
        receiving_ = Future<std::string>();
        step_ = Future<void>();
        sends_.clear();
    }

    // Ends the local stream after every byte written to it.
    void closeLocal()
    {
        stage_ = Stage::Ended;
        boost::system::error_code ignored;
        local_.shutdown(tcp::socket::shutdown_send, ignored);
        local_.close(ignored);
    }

    // Closes the local connection with a reset (RST), not an end of stream.
    void resetLocal()
    {
        stage_ = Stage::Ended;
        boost::system::error_code ignored;
        local_.set_option(boost::asio::socket_base::linger(true, 0), ignored);
        local_.close(ignored);
    }

    TCPTunnelServer::Impl& server_;
    tcp::socket local_;
    std::unique_ptr<std::array<char, kReadBufferBytes>> buffer_;
    Stage stage_ = Stage::Creating;
    Future<RemoteId> created_;
    std::optional<RemoteId> socket_;
    bool destroyed_ = false;
    // The answer to the server socket's destroy, while it is awaited.
    Future<void> destroying_;
    LocalEnd localEnd_ = LocalEnd::Reset;
    Future<void> step_;
    // The one receive in flight, and the bytes of its answer being written.
    Future<std::string> receiving_;
    std::string toWrite_;
    bool localShut_ = false;
    std::deque<PendingSend> sends_;
    std::size_t outstanding_ = 0;
    bool readPaused_ = false;
    bool writing_ = false;
    bool localEnded_ = false;
    bool remoteEnded_ = false;
    bool remoteBroken_ = false;
    bool refused_ = false;
    // The last answer of the server on the remote side's stream, or the refusal.
    Clock::time_point lastRemoteNews_;
    // What the connection waits for the server to answer (serverSilent), and
    // since when.
    const char* awaited_ = "";
    Clock::time_point awaitedSince_;
};

// ---- The server ------------------------------------------------------------------

TCPTunnelServer::Impl::~Impl()
{
    loop.stop();
    if (thread.joinable()) {
        thread.join();
    }
    boost::system::error_code ignored;
    acceptor.close(ignored);
    for (const std::shared_ptr<TCPTunnelSession>& session : sessions) {
        session->abandon();
    }
    sessions.clear();
}

void TCPTunnelServer::Impl::open()
{
    boost::system::error_code error;
    const boost::asio::ip::address address = boost::asio::ip::make_address(settings.localAddress, error);
    if (error) {
        throw PrivateExceptions::InvalidConfig(settings.localAddress);
    }
    const tcp::endpoint endpoint(address, static_cast<unsigned short>(settings.localPort));
    const auto step = [](const char* name, const boost::system::error_code& failure) {
        if (failure) {
            throw PrivateExceptions::SystemError(std::string(name) + ": " + failure.message());
        }
    };
    acceptor.open(endpoint.protocol(), error);
    step("open", error);
    acceptor.set_option(tcp::acceptor::reuse_address(true), error);
    step("set_option", error);
    acceptor.bind(endpoint, error);
    step("bind", error);
    acceptor.listen(kListenBacklog, error);
    step("listen", error);
    if (!address.is_loopback()) {
        LogWarning([&](std::ostream& out) {
            out << "listening on " << address.to_string() << " port " << settings.localPort
                << ", which other machines may reach.";
        });
    }
}

void TCPTunnelServer::Impl::run()
{
    // The polls are short waits: the system's default slack (50 us) would
    // double the shortest of them.
    prctl(PR_SET_TIMERSLACK, kTimerSlackNs, 0, 0, 0);
    try {
        doAccept();
        loop.run();
    } catch (const std::exception& error) {
        LogWarning([&](std::ostream& out) {
            out << "failed to start TCP Tunneling server. Reason: " << Korbalux::Logging::EscapeForLog(error.what());
        });
    } catch (...) {
        LogWarning([](std::ostream& out) { out << "failed to start TCP Tunneling server."; });
    }
    ended.store(true, std::memory_order_release);
}

void TCPTunnelServer::Impl::doAccept()
{
    if (accepting || static_cast<int>(sessions.size()) >= settings.sessionLimit) {
        return;
    }
    accepting = true;
    acceptor.async_accept(
        [this](const boost::system::error_code& error, tcp::socket socket) { accepted(error, std::move(socket)); });
}

void TCPTunnelServer::Impl::accepted(const boost::system::error_code& error, tcp::socket socket)
{
    accepting = false;
    if (error) {
        if (!acceptor.is_open()) {
            return;
        }
        // Out of descriptors, a connection aborted before it was taken: the
        // listener itself is fine, so it goes on after a pause.
        LogWarning([&](std::ostream& out) {
            out << "accepting a connection failed, trying again. Reason: " << error.message();
        });
        retryTimer.expires_after(kAcceptRetryDelay);
        retryTimer.async_wait([this](const boost::system::error_code& cancelled) {
            if (!cancelled) {
                doAccept();
            }
        });
        return;
    }
    auto session = std::make_shared<TCPTunnelSession>(*this, std::move(socket));
    try {
        session->start();
        sessions.push_back(std::move(session));
    } catch (...) {
        const std::string reason = CurrentReason();
        LogWarning([&](std::ostream& out) {
            out << "failed to create a connection to " << Korbalux::Logging::EscapeForLog(settings.remoteAddress) << ":"
                << settings.remotePort << ". Reason: " << Korbalux::Logging::EscapeForLog(reason);
        });
    }
    doAccept();
    kick();
}

void TCPTunnelServer::Impl::pump()
{
    bool progressed = false;
    // A poll ends at most its own session; none is added meanwhile.
    for (const std::shared_ptr<TCPTunnelSession>& session : sessions) {
        progressed = session->poll() || progressed;
    }
    std::erase_if(sessions, [](const std::shared_ptr<TCPTunnelSession>& session) { return session->ended(); });
    doAccept();
    if (sessions.empty()) {
        return;
    }
    interval = progressed ? kMinPollInterval : std::min(interval * 2, std::chrono::microseconds(kMaxPollInterval));
    arm(Clock::now() + interval);
}

void TCPTunnelServer::Impl::kick()
{
    interval = kMinPollInterval;
    const Clock::time_point soon = Clock::now() + interval;
    if (!pollArmed || pollAt > soon) {
        arm(soon);
    }
}

void TCPTunnelServer::Impl::arm(Clock::time_point when)
{
    pollArmed = true;
    pollAt = when;
    const std::uint64_t generation = ++pollGeneration;
    pollTimer.expires_at(when);
    pollTimer.async_wait([this, generation](const boost::system::error_code& error) {
        if (error || generation != pollGeneration) {
            return;
        }
        pollArmed = false;
        pump();
    });
}

TCPTunnelServer::TCPTunnelServer(BurstmillPort& port, TCPTunnelSettings settings)
    : impl_(std::make_unique<Impl>(port, std::move(settings)))
{
    impl_->open();
    try {
        impl_->thread = std::thread([impl = impl_.get()] { impl->run(); });
    } catch (const std::exception& error) {
        throw TechnicalError(std::string(error.what()));
    }
}

TCPTunnelServer::~TCPTunnelServer() = default;

bool TCPTunnelServer::running() const { return !impl_->ended.load(std::memory_order_acquire); }

} // namespace API
