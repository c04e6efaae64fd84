#pragma once

// A scripted server for the client tests that need a peer the real server would
// never be: one that answers out of order, with unknown ids, with hand-made
// frames, or not at all. It listens on an ephemeral loopback port, accepts one
// connection and runs the test's script on its own thread with blocking I/O.
// Destroying it wakes a script blocked on the socket and joins its thread.
//
// Also a log capture for the tests that check the connection's log lines.

#include <sys/socket.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/read.hpp>
#include <boost/asio/write.hpp>

#include "common/Logger.h"
#include "rpc/Compression.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/Serialization.h"

namespace Korbalux::RPC::Testing {

using boost::asio::ip::tcp;

struct Request {
    std::uint32_t id = 0;
    std::string name;
    RecursiveAttribute arguments;
    // The frame's compression flag.
    bool compressed = false;
};

// A frame built by hand, so that a test controls every header byte.
inline std::string Frame(std::uint32_t id, const std::string& payload, std::uint8_t flags = 0)
{
    const std::uint32_t total = static_cast<std::uint32_t>(payload.size() + 12);
    std::string frame{static_cast<char>(1), static_cast<char>(flags), 0, 0};
    for (std::uint32_t field : {id, total}) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            frame.push_back(static_cast<char>(field >> shift));
        }
    }
    return frame + payload;
}

inline std::string ReplyPayload(int code, RecursiveAttribute value)
{
    return Serialize(RecursiveAttribute(std::vector<RecursiveAttribute>{Pack(code), std::move(value)}));
}

class PeerConnection {
public:
    // Frames written back to back leave at once, as the real server's do.
    explicit PeerConnection(tcp::socket socket) : socket_(std::move(socket))
    {
        socket_.set_option(tcp::no_delay(true));
    }

    // Throws boost::system::system_error when the client has gone.
    Request readRequest()
    {
        std::string header(12, '\0');
        boost::asio::read(socket_, boost::asio::buffer(header));
        auto field = [&](std::size_t at) {
            std::uint32_t value = 0;
            for (std::size_t i = at; i < at + 4; ++i) {
                value = value << 8 | static_cast<unsigned char>(header[i]);
            }
            return value;
        };
        std::string payload(field(8) - 12, '\0');
        boost::asio::read(socket_, boost::asio::buffer(payload));
        if (header[1] & 1) {
            payload = Uncompress(payload);
        }
        const RecursiveAttribute tree = Deserialize(payload);
        const std::vector<RecursiveAttribute>& request = tree.values<RecursiveAttribute>();
        Request result;
        result.id = field(4);
        result.compressed = (header[1] & 1) != 0;
        Unpack(request.at(0), result.name);
        result.arguments = request.at(1);
        return result;
    }

    void writeRaw(const std::string& bytes) { boost::asio::write(socket_, boost::asio::buffer(bytes)); }

    void reply(const Request& request, RecursiveAttribute value, int code = 100)
    {
        writeRaw(Frame(request.id, ReplyPayload(code, std::move(value))));
    }

    // Reads the discovery request and answers it with `commands`.
    void answerDiscovery(const std::vector<std::string>& commands)
    {
        Request request = readRequest();
        if (request.name != "RPC.Server.GetCommands") {
            throw std::runtime_error("expected discovery, got " + request.name);
        }
        reply(request, Pack(commands));
    }

    // Reads and drops everything until the client closes; true at its end of stream.
    bool waitForClose()
    {
        char sink[4096];
        boost::system::error_code error;
        while (!error) {
            socket_.read_some(boost::asio::buffer(sink), error);
        }
        return error == boost::asio::error::eof;
    }

    void close()
    {
        boost::system::error_code ignored;
        socket_.shutdown(tcp::socket::shutdown_both, ignored);
        socket_.close(ignored);
    }

    int nativeHandle() { return socket_.native_handle(); }

private:
    tcp::socket socket_;
};

class ScriptedPeer {
public:
    using Script = std::function<void(PeerConnection&)>;

    explicit ScriptedPeer(Script script) : acceptor_(io_, tcp::endpoint(boost::asio::ip::address_v4::loopback(), 0))
    {
        thread_ = std::thread([this, script = std::move(script)] {
            try {
                PeerConnection connection(acceptor_.accept());
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    connectionHandle_ = connection.nativeHandle();
                }
                try {
                    script(connection);
                } catch (...) {
                    // The client went away, or the test ended first.
                }
                std::lock_guard<std::mutex> lock(mutex_);
                connectionHandle_ = -1;
            } catch (...) {
                // Never accepted: the test is over.
            }
        });
    }

    ~ScriptedPeer()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (connectionHandle_ >= 0) {
                ::shutdown(connectionHandle_, SHUT_RDWR);
            }
        }
        ::shutdown(acceptor_.native_handle(), SHUT_RDWR);
        thread_.join();
    }

    ScriptedPeer(const ScriptedPeer&) = delete;
    ScriptedPeer& operator=(const ScriptedPeer&) = delete;

    std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
    boost::asio::io_context io_;
    tcp::acceptor acceptor_;
    std::mutex mutex_;
    int connectionHandle_ = -1;
    std::thread thread_;
};

// Collects the log lines of the test's lifetime at `threshold` and above.
class LogCapture {
public:
    explicit LogCapture(Logging::LogLevel threshold = Logging::TRACE)
        : previousThreshold_(Logging::Detail::GetTreshold())
    {
        Logging::Logger::Instance().setFlushFunction([this](const Logging::LogMessage& message) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.push_back(message);
        });
        Logging::Detail::SetTreshold(threshold);
    }
    ~LogCapture()
    {
        Logging::Detail::SetTreshold(previousThreshold_);
        Logging::Logger::Instance().setFlushFunction({});
    }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Logging::LogMessage> lines() const
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }

    bool contains(Logging::LogLevel level, const std::string& prefix) const
    {
        for (const Logging::LogMessage& line : lines()) {
            if (line.first == level && line.second.rfind(prefix, 0) == 0) {
                return true;
            }
        }
        return false;
    }

private:
    Logging::LogLevel previousThreshold_;
    mutable std::mutex mutex_;
    std::vector<Logging::LogMessage> lines_;
};

} // namespace Korbalux::RPC::Testing
