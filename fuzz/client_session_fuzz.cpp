// The client's side of a connection, against a hostile server played by the
// input. A real RPC client connects over loopback (with the API's own error
// translation installed) and makes one request of a kind the input picks:
//   0  a plain call of any command of either catalogue, its reply decoded;
//   1  a batched refresh (the records read and checked as result objects take
//      them, by the real batched-refresh reader);
//   2  a capture download (requests of up to 1000 frames until done);
//   3  two requests sent at once without waiting, their replies read later.
// A thread of this target plays the server: it answers the command-list request
// (unless the input answers that too), then follows the input's steps: reply
// frames to the requests it has read (any payload, compressed or not, flagged
// compressed over bytes that are no zlib, or under a wrong message id), raw
// bytes (headers, lengths and truncated frames of any kind), or an end of the
// connection midway, by reset or by a half-close. At the end of the input it
// half-closes the connection and closes it once the client did.
//
// Every request must end in a result or an error the API raises (or the
// client's own connection error while it is being built): never a crash, a
// hang, a leak or another exception. No step waits on a clock: the server waits
// only for a request the client must still send (every request read so far was
// answered with a well-framed reply under its id), and stops waiting once the
// client has finished or closed.
//
// Input: byte 0 the kind (bits 0-1) and whether the input answers the
// command-list request itself (bit 2); bytes 1-2 and 3-4 pick the commands
// (both catalogues); byte 5 the batch's object count (0-3) or the number of
// frames to download; then the server's steps, each a byte, then (for replies
// and raw bytes) a two-byte big-endian length and that many bytes:
//   step & 3 == 0  a reply frame; bit 2: zlib-compressed here; bit 3: flagged
//                  compressed, sent as given; bit 4: under a wrong message id
//   step & 3 == 1  raw bytes
//   step & 3 == 2  reset the connection now
//   step & 3 == 3  half-close now, then wait until the client closes
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "api/capture/CaptureFrameFetch.h"
#include "api/core/RemoteException.h"
#include "api/server/ServerErrorTranslation.h"
#include "fuzz/ClientSessionRequests.h"
#include "fuzz/FuzzCommands.h"
#include "rpc/Client.h"
#include "rpc/Compression.h"
#include "rpc/MessageClient.h"
#include "rpc/MessageFraming.h"
#include "rpc/ReplyEncoding.h"

namespace {

namespace Comm = Korbalux::Communication;
namespace RPC = Korbalux::RPC;
using RPC::MessageProtocol::kHeaderBytes;

using FuzzCommands::Catalogue;

// ---- The input --------------------------------------------------------------

struct Input {
    const std::uint8_t* at;
    const std::uint8_t* end;

    bool empty() const { return at == end; }
    std::uint8_t byte() { return at == end ? 0 : *at++; }
    // Two bytes, big-endian.
    std::size_t number()
    {
        const std::size_t high = byte();
        return high << 8 | byte();
    }
    // A two-byte length, then up to that many bytes (fewer at the end).
    std::string block()
    {
        const std::size_t wanted = number();
        const std::size_t length = std::min<std::size_t>(wanted, static_cast<std::size_t>(end - at));
        std::string bytes(reinterpret_cast<const char*>(at), length);
        at += length;
        return bytes;
    }
};

// ---- The server -------------------------------------------------------------

std::uint32_t ReadBigEndian32(const std::string& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        value = value << 8 | static_cast<std::uint8_t>(bytes[offset + i]);
    }
    return value;
}

void AppendBigEndian32(std::string& bytes, std::uint32_t value)
{
    for (int shift = 24; shift >= 0; shift -= 8) {
        bytes.push_back(static_cast<char>(value >> shift & 0xff));
    }
}

std::string Frame(std::uint8_t flags, std::uint32_t id, const std::string& payload)
{
    std::string frame{static_cast<char>(RPC::MessageProtocol::kVersion), static_cast<char>(flags), 0, 0};
    AppendBigEndian32(frame, id);
    AppendBigEndian32(frame, static_cast<std::uint32_t>(kHeaderBytes + payload.size()));
    return frame + payload;
}

// What a server announces: every command of both catalogues, and the batched
// form of each batched one.
const std::string& CommandListReply()
{
    static const std::string reply = [] {
        std::vector<std::string> names;
        Comm::ForEachCommand(Catalogue{}, [&]<typename Cmd>() {
            names.push_back(Comm::GetTypeName<Cmd>());
            if constexpr (Cmd::batched) {
                names.push_back(Comm::GetTypeName<Comm::Batch<Comm::Bound<Cmd>>>());
            }
        });
        return RPC::EncodeReply(RPC::Client::kResultSuccess, RPC::Pack(names));
    }();
    return reply;
}

int Listener()
{
    static const int fd = [] {
        const int listening = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (listening < 0 || ::bind(listening, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listening, 16) != 0) {
            std::fprintf(stderr, "cannot listen on loopback: %s\n", std::strerror(errno));
            std::abort();
        }
        return listening;
    }();
    return fd;
}

std::uint16_t ListenerPort()
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    ::getsockname(Listener(), reinterpret_cast<sockaddr*>(&address), &length);
    return ntohs(address.sin_port);
}

class HostileServer {
public:
    HostileServer(Input steps, bool answerCommandList, int finished)
        : steps_(steps), answerCommandList_(answerCommandList), finished_(finished)
    {
    }

    void run()
    {
        if (!waitReadable(Listener())) {
            return;
        }
        connection_ = ::accept(Listener(), nullptr, nullptr);
        if (connection_ < 0) {
            return;
        }
        if (answerCommandList_) {
            reply(0, false, CommandListReply());
        }
        while (!steps_.empty() && step()) {
        }
        if (connection_ >= 0) {
            // The end of the input ends the connection as a server does: what
            // was sent is read first. A reset would take it away unread.
            halfCloseAndWait();
            ::close(connection_);
        }
    }

private:
    // False once the connection is over.
    bool step()
    {
        const std::uint8_t kind = steps_.byte();
        switch (kind & 3) {
        case 0: {
            std::string payload = steps_.block();
            std::uint8_t flags = 0;
            if (kind & 4) {
                payload = RPC::Compress(payload);
                flags = RPC::MessageProtocol::kFlagCompressed;
            }
            if (kind & 8) {
                flags = RPC::MessageProtocol::kFlagCompressed;
            }
            return reply(flags, (kind & 16) != 0, payload);
        }
        case 1:
            // The client's framing may be anywhere now: never again wait for it.
            framed_ = false;
            return send(steps_.block());
        case 2: {
            // Unread replies may go with it: a lost connection, as it comes.
            const linger reset{1, 0};
            ::setsockopt(connection_, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            ::close(connection_);
            connection_ = -1;
            return false;
        }
        default:
            halfCloseAndWait();
            return false;
        }
    }

    // Sends the end of the stream and waits until the client closed or finished.
    void halfCloseAndWait()
    {
        ::shutdown(connection_, SHUT_WR);
        while (!peerClosed_ && readRequests(true)) {
        }
    }

    // Answers the first request not yet answered (waiting for the next one when
    // all are and the client must still send one).
    bool reply(std::uint8_t flags, bool wrongId, const std::string& payload)
    {
        readRequests(false);
        while (answered_ == requests_.size()) {
            if (!framed_ || peerClosed_ || !readRequests(true)) {
                return false;
            }
        }
        const std::uint32_t id = requests_[answered_];
        if (!wrongId && flags == 0) {
            ++answered_;
        } else if (!wrongId) {
            // Whether a compressed body reads is the client's to find out: it
            // may have failed the connection.
            framed_ = (flags & RPC::MessageProtocol::kFlagCompressed) == 0 || canInflate(payload);
            ++answered_;
        }
        return send(Frame(flags, wrongId ? id ^ 0x80000000u : id, payload));
    }

    static bool canInflate(const std::string& payload)
    {
        try {
            RPC::Uncompress(payload);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }

    bool send(const std::string& bytes)
    {
        for (std::size_t done = 0; done < bytes.size();) {
            const ssize_t n = ::send(connection_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) { // libFuzzer's own timers
                continue;
            }
            if (n <= 0) {
                return false;
            }
            done += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Waits until `fd` is readable or the client has finished; false for the latter.
    bool waitReadable(int fd)
    {
        pollfd entries[2] = {{fd, POLLIN, 0}, {finished_, POLLIN, 0}};
        for (;;) {
            if (::poll(entries, 2, -1) < 0) {
                if (errno == EINTR) {
                    continue;
                }
                return false;
            }
            return entries[0].revents != 0;
        }
    }

    // Reads what the client sent and notes the id of each whole request; with
    // `wait`, first waits for something to read. False once the client finished
    // or closed.
    bool readRequests(bool wait)
    {
        if (wait && !waitReadable(connection_)) {
            return false;
        }
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::recv(connection_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                peerClosed_ = true;
                return false;
            }
            if (n < 0) {
                return true;
            }
            inbox_.append(buffer, static_cast<std::size_t>(n));
            while (inbox_.size() >= kHeaderBytes && inbox_.size() >= ReadBigEndian32(inbox_, 8)) {
                const std::uint32_t length = std::max<std::uint32_t>(ReadBigEndian32(inbox_, 8), kHeaderBytes);
                requests_.push_back(ReadBigEndian32(inbox_, 4));
                inbox_.erase(0, length);
            }
        }
    }

    Input steps_;
    const bool answerCommandList_;
    const int finished_;
    int connection_ = -1;
    std::string inbox_;
    std::vector<std::uint32_t> requests_;
    std::size_t answered_ = 0;
    // The client reads frames where this side wrote them.
    bool framed_ = true;
    bool peerClosed_ = false;
};

// ---- The client -------------------------------------------------------------
// The requests themselves, one kind per command, are in slices of the catalogue
// (ClientSessionRequests.h).

// Calls each.template operator()<S>() for S = 0, 1, ... until one returns true.
template <typename Each>
bool UntilOneTakes(Each&& each)
{
    return [&]<std::size_t... S>(std::index_sequence<S...>) { return (each.template operator()<S>() || ...); }
    (std::make_index_sequence<ClientSession::kSlices>{});
}

// `picked` counts every command, modulo their number.
void Call(const RPC::Client& client, std::size_t picked)
{
    const std::size_t index = picked % Catalogue::size;
    UntilOneTakes([&]<std::size_t S>() { return ClientSession::SliceRequests<S>::call(client, index); });
}

std::function<void()> Start(const RPC::Client& client, std::size_t picked)
{
    const std::size_t index = picked % Catalogue::size;
    std::function<void()> read;
    UntilOneTakes([&]<std::size_t S>() { return ClientSession::SliceRequests<S>::start(client, index, read); });
    return read;
}

// `picked` counts the batched commands only, modulo their number.
void RefreshBatch(const RPC::Client& client, std::size_t picked, std::size_t objects)
{
    static const std::vector<std::size_t> batched = [] {
        std::vector<std::size_t> indexes;
        std::size_t index = 0;
        Comm::ForEachCommand(Catalogue{}, [&]<typename Cmd>() {
            if (Cmd::batched) {
                indexes.push_back(index);
            }
            ++index;
        });
        return indexes;
    }();
    const std::size_t index = batched[picked % batched.size()];
    UntilOneTakes([&]<std::size_t S>() { return ClientSession::SliceRequests<S>::refresh(client, index, objects); });
}

bool IsHubsteadCommand(std::size_t picked) { return picked % Catalogue::size >= Comm::Catalogue::size; }

// Reads one pending reply; the errors the API raises end only this read.
void Read(const std::function<void()>& read)
{
    try {
        read();
    } catch (const RemoteException&) {
    }
}

void Request(const RPC::Client& client, std::uint8_t kind, std::size_t first, std::size_t second,
             std::uint8_t parameter)
{
    switch (kind & 3) {
    case 0:
        Call(client, first);
        break;
    case 1:
        RefreshBatch(client, first, parameter % 4);
        break;
    case 2:
        API::Detail::FetchCapturedFrames(
            client, RPC::RemoteId(1LL), 0, 1 + std::int64_t{parameter} * 8, 1 << 20, [](Comm::Capture::FrameInfo&&) {},
            [](const std::vector<Comm::Capture::FrameInfo>&) {});
        break;
    default: {
        const std::function<void()> firstRead = Start(client, first);
        const std::function<void()> secondRead = Start(client, second);
        Read(parameter & 1 ? secondRead : firstRead);
        Read(parameter & 1 ? firstRead : secondRead);
    }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Input input{data, data + size};
    const std::uint8_t kind = input.byte();
    const std::size_t first = input.number();
    const std::size_t second = input.number();
    const std::uint8_t parameter = input.byte();
    static const std::uint16_t port = ListenerPort();

    const int finished = ::eventfd(0, EFD_CLOEXEC);
    HostileServer server(input, (kind & 4) == 0, finished);
    std::thread serving([&server] { server.run(); });
    try {
        const RPC::Client client("127.0.0.1", port, 60);
        using Peer = API::ServerErrorTranslation::Peer;
        const Peer peer = IsHubsteadCommand(first) ? Peer::Hubstead : Peer::TrafficServer;
        client.setExceptionMapper(
            API::ServerErrorTranslation::MakeMapper(std::make_shared<API::ServerErrorTranslation>("localhost", peer)));
        Request(client, kind, first, second, parameter);
    } catch (const RemoteException&) {
        // What the API raises for a lost connection, a refused or unreadable reply.
    } catch (const RPC::Exception&) {
        // The command list refused or unreadable while the client is being built.
    } catch (const RPC::MessageProtocol::MessageClient::ConnectionError&) {
        // The connection lost while the client is being built.
    }
    const std::uint64_t one = 1;
    if (::write(finished, &one, sizeof one) != sizeof one) {
        std::abort();
    }
    serving.join();
    ::close(finished);
    return 0;
}
