// Feeds arbitrary bytes to one connection of an RPC server (header, body,
// decompression, decoding, dispatch), then checks that the server still answers
// a well-formed request on a fresh connection. The connections are local socket
// pairs and the loop is driven on this thread, so no input waits on a network.

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <tuple>

#include "rpc/MessageFraming.h"
#include "rpc/Serialization.h"
#include "rpc/Server.h"

namespace Korbalux::Communication::Fuzz {

// Travels as "Fuzz.Add": a command whose arguments are unpacked into a tuple.
struct Add {
    using argument_type = std::tuple<int, int>;
    using result_type = int;
};

} // namespace Korbalux::Communication::Fuzz

namespace {

using namespace Korbalux::RPC;

Server& FuzzedServer()
{
    static Server* server = [] {
        auto* created = new Server; // lives for the whole run
        created->registerCommandImpl("Echo", [](ClientSession&, RecursiveAttribute arguments, CommandCompletion done) {
            done(Detail::MakeReadyFuture(std::move(arguments)));
        });
        created->registerCommandImpl(
            "Fail", [](ClientSession&, RecursiveAttribute, CommandCompletion) { throw std::runtime_error("fails"); });
        created->registerCommand<Korbalux::Communication::Fuzz::Add>(
            [](ClientSession&, int a, int b) { return a + b; });
        return created;
    }();
    return *server;
}

// A connection served by `server`; returns this end, non-blocking.
int Connect(Server& server)
{
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pair) != 0) {
        std::abort();
    }
    ::fcntl(pair[1], F_SETFL, O_NONBLOCK);
    server.adopt(pair[0]);
    return pair[1];
}

// Reads whatever the server sent so far, so that its writes never block.
std::string Drain(int fd)
{
    std::string received;
    char buffer[65536];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// Sends `bytes`, half-closes, and serves until the server has let the connection go.
std::string Exchange(Server& server, const std::uint8_t* bytes, std::size_t size)
{
    const std::size_t before = server.getNumberOfSessions();
    const int fd = Connect(server);
    std::string received;
    std::size_t sent = 0;
    while (sent < size) {
        const ssize_t n = ::write(fd, bytes + sent, size - sent);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        }
        server.poll();
        received += Drain(fd);
    }
    ::shutdown(fd, SHUT_WR);
    while (server.getNumberOfSessions() > before) {
        server.poll();
        received += Drain(fd);
    }
    ::close(fd);
    server.poll();
    return received;
}

// True when `reply` is exactly one success frame answering request `id`.
bool AnswersProbe(const std::string& reply, std::uint32_t id)
{
    MessageProtocol::Message frame;
    frame.data = reply.substr(0, MessageProtocol::kHeaderBytes);
    if (reply.size() < MessageProtocol::kHeaderBytes || !frame.decode_header() || frame.data.size() != reply.size()) {
        return false;
    }
    frame.data = reply;
    frame.decode_payload();
    const RecursiveAttribute tree = Deserialize(std::string(frame.payload()));
    int code = 0;
    Unpack(tree.values<RecursiveAttribute>().at(0), code);
    return frame.id() == id && code == Server::kResultSuccess;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Server& server = FuzzedServer();
    Exchange(server, data, size);

    MessageProtocol::Message probe(
        Serialize(Pack(std::make_tuple(std::string("RPC.Server.GetCommands"), RecursiveAttribute()))));
    const std::string reply =
        Exchange(server, reinterpret_cast<const std::uint8_t*>(probe.data.data()), probe.data.size());
    if (!AnswersProbe(reply, probe.id())) {
        std::abort(); // the server stopped serving after that input
    }
    return 0;
}
