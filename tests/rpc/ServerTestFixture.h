#pragma once

// Test plumbing for the RPC server: a server running on its own thread, a
// blocking client that speaks raw frames, and a log of events that tests wait on.

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "rpc/Compression.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "rpc/MessageFraming.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/Serialization.h"
#include "rpc/Server.h"
#include "tests/Patience.h"

namespace Korbalux::RPC::ServerTesting {

using BurstmillTesting::kPatience;
using BurstmillTesting::kPatienceSeconds;

// A server on its own loop thread, on a port the system picked. Commands are
// registered by `setup` before the loop starts.
class RunningServer {
public:
    explicit RunningServer(const std::function<void(Server&)>& setup = {})
    {
        if (setup) {
            setup(server);
        }
        port = server.open(0);
        thread_ = std::thread([this] { server.run(); });
    }
    ~RunningServer()
    {
        server.stop();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    RunningServer(const RunningServer&) = delete;
    RunningServer& operator=(const RunningServer&) = delete;

    // Waits until run() has returned (after stop()).
    void join() { thread_.join(); }

    Server server;
    std::uint16_t port = 0;

private:
    std::thread thread_;
};

struct Reply {
    std::uint32_t id = 0;
    std::uint8_t flags = 0;
    ResultCode code = 0;
    RecursiveAttribute value;
};

inline std::string EncodeRequest(const std::string& name, const RecursiveAttribute& arguments)
{
    return Serialize(Pack(std::make_tuple(name, arguments)));
}

// A whole frame for `payload`, compressed when the framing layer finds it worth it.
inline std::string Frame(std::uint32_t id, std::string payload)
{
    MessageProtocol::Message message(std::move(payload));
    message.setId(id);
    return message.data;
}

inline RecursiveAttribute NoArguments() { return RecursiveAttribute(std::vector<RecursiveAttribute>{}); }

// The server's own command, which lists every registered command.
inline const std::string kGetCommands = "RPC.Server.GetCommands";

inline std::string AsText(const RecursiveAttribute& tree)
{
    std::string text;
    Unpack(tree, text);
    return text;
}

// A blocking TCP client that reads and writes raw frames. Reads give up after
// kPatience, so that a missing reply fails the test instead of hanging it; a test
// whose replies are slow by design waits without a limit of its own instead.
class RawClient {
public:
    static constexpr std::chrono::seconds kNoReceiveLimit{0};

    explicit RawClient(std::uint16_t port, std::chrono::seconds receiveLimit = kPatience)
        : fd_(::socket(AF_INET, SOCK_STREAM, 0))
    {
        if (fd_ < 0) {
            throw std::runtime_error("socket");
        }
        limitReceives(receiveLimit);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd_);
            throw std::runtime_error("connect");
        }
    }
    struct Descriptor {
        int fd;
    };
    // Takes over a connected descriptor.
    explicit RawClient(Descriptor connected) : fd_(connected.fd) { limitReceives(kPatience); }
    ~RawClient() { close(); }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    void close()
    {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    void send(const std::string& bytes)
    {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) {
                throw std::runtime_error("send failed");
            }
            sent += static_cast<std::size_t>(n);
        }
    }

    void request(std::uint32_t id, const std::string& name, const RecursiveAttribute& arguments = NoArguments())
    {
        send(Frame(id, EncodeRequest(name, arguments)));
    }

    Reply readReply()
    {
        std::string header = readExactly(MessageProtocol::kHeaderBytes);
        MessageProtocol::Message frame;
        frame.data = header;
        if (!frame.decode_header()) {
            throw std::runtime_error("bad reply header");
        }
        const std::string body = readExactly(frame.data.size() - MessageProtocol::kHeaderBytes);
        frame.data = header + body;
        Reply reply;
        reply.id = frame.id();
        reply.flags = frame.flags();
        frame.decode_payload();
        const RecursiveAttribute tree = Deserialize(std::string(frame.payload()));
        const std::vector<RecursiveAttribute>& children = tree.values<RecursiveAttribute>();
        Unpack(children.at(0), reply.code);
        reply.value = children.at(1);
        return reply;
    }

    Reply call(std::uint32_t id, const std::string& name, const RecursiveAttribute& arguments = NoArguments())
    {
        request(id, name, arguments);
        return readReply();
    }

    // True when the server closed the connection (end of stream or reset) before
    // sending anything more.
    bool closedByPeer()
    {
        char byte = 0;
        const ssize_t n = ::recv(fd_, &byte, 1, 0);
        return n == 0 || (n < 0 && (errno == ECONNRESET || errno == EPIPE));
    }

private:
    // A receive time-out of zero never expires.
    void limitReceives(std::chrono::seconds limit)
    {
        timeval timeout{};
        timeout.tv_sec = limit.count();
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    }

    std::string readExactly(std::size_t size)
    {
        std::string bytes(size, '\0');
        std::size_t got = 0;
        while (got < size) {
            const ssize_t n = ::recv(fd_, bytes.data() + got, size - got, 0);
            if (n <= 0) {
                throw std::runtime_error(n == 0 ? "connection closed by the server" : "no reply in time");
            }
            got += static_cast<std::size_t>(n);
        }
        return bytes;
    }

    int fd_;
};

inline std::vector<std::string> CommandList(const Reply& reply)
{
    std::vector<std::string> names;
    Unpack(reply.value, names);
    return names;
}

// The names and message of a code-101 reply.
inline Exception RemoteError(const Reply& reply)
{
    EXPECT_EQ(reply.code, Server::kResultRemoteException);
    return Extract<Exception>(reply.value);
}

// Events recorded on the loop thread (or any other) and awaited by the test.
class EventLog {
public:
    void record(std::string event)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            events_.push_back(std::move(event));
        }
        changed_.notify_all();
    }

    // Waits until `done` holds for the events recorded so far; false on timeout.
    bool waitUntil(const std::function<bool(const std::vector<std::string>&)>& done)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return done(events_); });
    }

    bool waitForCount(std::size_t count)
    {
        return waitUntil([count](const std::vector<std::string>& events) { return events.size() >= count; });
    }

    std::vector<std::string> events()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return events_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> events_;
};

} // namespace Korbalux::RPC::ServerTesting
