// A session whose handler paused its reading: it hands over nothing more,
// whether the next request sits in its read buffer or is read into a frame of
// its own, notices the peer's end only once it reads again, and after a resume
// hands over the rest in order.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/post.hpp>

#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "rpc/MessageServer.h"
#include "rpc/MessageSession.h"
#include "rpc/ReplyEncoding.h"
#include "tests/rpc/ServerTestFixture.h"

namespace Korbalux::RPC {
namespace {

using namespace ServerTesting;
using MessageProtocol::AbstractMessageSession;

// Records what it is handed (a large payload by its first bytes) and the end of
// a session it paused; pauses its session after each request whose payload
// starts with 'P'; answers the others.
class PausingHandler final : public AbstractMessageSession::MessageHandler {
public:
    void handleRequest(AbstractMessageSession& session, const std::string& payload,
                       MessageProtocol::ReplyFunction reply) override
    {
        log.record(payload.substr(0, 8));
        if (payload.front() == 'P') {
            paused = session.weak_from_this();
            pausedId = session.getId();
            session.pauseReading();
            return;
        }
        reply(EncodeReply(kReplySuccess, Pack(std::make_tuple(std::string("pong")))));
    }
    void notifySessionClosed(AbstractMessageSession& session) override
    {
        if (pausedId == session.getId()) {
            log.record("closed");
        }
    }
    void notifySessionCreated(AbstractMessageSession&) override {}

    EventLog log;
    // The loop thread alone touches these.
    std::weak_ptr<AbstractMessageSession> paused;
    std::optional<std::uint64_t> pausedId;
};

class PausingServer {
public:
    PausingServer() : gate_(std::make_shared<MessageProtocol::LoopGate>(loop_)), server_(loop_, handler, gate_)
    {
        port = server_.open("127.0.0.1", 0);
        server_.start_accept();
        thread_ = std::thread([this] { loop_.run(); });
    }
    ~PausingServer()
    {
        boost::asio::post(loop_, [this] {
            server_.closeAcceptor();
            server_.closeAll();
        });
        work_.reset();
        thread_.join();
        gate_->close();
    }
    PausingServer(const PausingServer&) = delete;
    PausingServer& operator=(const PausingServer&) = delete;

    void resumePaused()
    {
        boost::asio::post(loop_, [this] {
            if (const std::shared_ptr<AbstractMessageSession> session = handler.paused.lock()) {
                session->resumeReading();
            }
        });
    }

    // Every request the loop had read before this one was handed over first.
    void passBarrier()
    {
        RawClient other(port);
        other.send(Frame(1, "ping"));
        EXPECT_EQ(other.readReply().code, kReplySuccess);
    }

    PausingHandler handler;
    std::uint16_t port = 0;

private:
    boost::asio::io_context loop_;
    std::optional<boost::asio::executor_work_guard<boost::asio::io_context::executor_type>> work_{loop_.get_executor()};
    std::shared_ptr<MessageProtocol::LoopGate> gate_;
    MessageProtocol::MessageServer server_;
    std::thread thread_;
};

TEST(ServerSessionPause, APausedSessionHandsOverNothingUntilResumedThenTheRestInOrder)
{
    PausingServer running;
    const std::string large = "P-large:" + std::string(300 * 1024, 'x');
    {
        RawClient client(running.port);
        client.send(Frame(1, "P-first") + Frame(2, large) + Frame(3, "third"));
    }
    running.passBarrier();
    EXPECT_EQ(running.handler.log.events(), (std::vector<std::string>{"P-first", "ping"}));

    running.resumePaused();
    ASSERT_TRUE(running.handler.log.waitForCount(3));
    running.passBarrier();
    EXPECT_EQ(running.handler.log.events(), (std::vector<std::string>{"P-first", "ping", "P-large:", "ping"}));

    running.resumePaused();
    ASSERT_TRUE(running.handler.log.waitForCount(6));
    EXPECT_EQ(running.handler.log.events(),
              (std::vector<std::string>{"P-first", "ping", "P-large:", "ping", "third", "closed"}));
}

} // namespace
} // namespace Korbalux::RPC
