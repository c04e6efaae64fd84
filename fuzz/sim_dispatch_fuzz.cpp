// Requests into the simulator's real dispatch and handlers, over one loopback
// connection per input. Byte 0 picks the port (bit 0: the Hubstead port, else
// the traffic port); the rest is a sequence of requests, each two bytes
// picking a command of that port's catalogue, two bytes of length and that many bytes of
// argument tree (ids are small numbers, so one request can reach an object an
// earlier one created). Every request must be answered; the connection's
// objects go when it closes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "communication/commands/Catalogue.h"
#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/MessageFraming.h"
#include "rpc/Serialization.h"
#include "sim/SimServer.h"

namespace {

using namespace Korbalux::RPC;

template <typename Catalogue>
std::vector<std::string> CatalogueNames()
{
    std::vector<std::string> names;
    Korbalux::Communication::ForEachCommand(
        Catalogue{}, [&]<typename Cmd>() { names.push_back(Korbalux::Communication::GetTypeName<Cmd>()); });
    return names;
}

// A connect that libFuzzer's own timers interrupt goes on in the background:
// wait until it is done and take its outcome.
bool Connected(int fd, const sockaddr_in& address)
{
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
        return true;
    }
    if (errno != EINTR) {
        return false;
    }
    pollfd entry{fd, POLLOUT, 0};
    while (::poll(&entry, 1, -1) < 0) {
        if (errno != EINTR) {
            return false;
        }
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) {
        return false;
    }
    errno = error;
    return error == 0;
}

int Connect(std::uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || !Connected(fd, address)) {
        std::fprintf(stderr, "cannot connect to the simulator: %s\n", std::strerror(errno));
        std::abort();
    }
    // Closed with a reset: a connection per input would otherwise leave tens of
    // thousands of ports waiting out TIME_WAIT until none is left.
    const linger reset{1, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    return fd;
}

void ReadExactly(int fd, char* into, std::size_t size)
{
    for (std::size_t done = 0; done < size;) {
        const ssize_t n = ::read(fd, into + done, size - done);
        if (n < 0 && errno == EINTR) { // libFuzzer's own timers
            continue;
        }
        if (n <= 0) {
            std::fprintf(stderr, "the simulator dropped the connection: %s\n",
                         n == 0 ? "end of stream" : std::strerror(errno));
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
}

// Sends one request and waits for its answer.
void Call(int fd, const std::string& name, const RecursiveAttribute& arguments)
{
    const MessageProtocol::Message request(Serialize(Pack(std::make_tuple(name, arguments))));
    for (std::size_t done = 0; done < request.data.size();) {
        const ssize_t n = ::write(fd, request.data.data() + done, request.data.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            std::fprintf(stderr, "cannot send to the simulator: %s\n", std::strerror(errno));
            std::abort();
        }
        done += static_cast<std::size_t>(n);
    }
    MessageProtocol::Message reply;
    ReadExactly(fd, reply.data.data(), MessageProtocol::kHeaderBytes);
    if (!reply.decode_header()) {
        std::fprintf(stderr, "the simulator answered %s with a bad frame header\n", name.c_str());
        std::abort();
    }
    ReadExactly(fd, reply.data.data() + MessageProtocol::kHeaderBytes,
                reply.data.size() - MessageProtocol::kHeaderBytes);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const std::vector<std::string> trafficNames = CatalogueNames<Korbalux::Communication::Catalogue>();
    static const std::vector<std::string> hubsteadNames = CatalogueNames<Korbalux::Communication::HubsteadCatalogue>();
    static sim::SimServer* server = [] {
        sim::SimConfig config;
        config.hubsteadPort = 0;
        return new sim::SimServer(config); // lives for the whole run
    }();
    if (size == 0) {
        return 0;
    }
    const bool hubstead = (data[0] & 1) != 0;
    const std::vector<std::string>& names = hubstead ? hubsteadNames : trafficNames;
    const int fd = Connect(hubstead ? *server->hubsteadPort() : server->port());
    for (std::size_t at = 1; at + 4 <= size;) {
        const std::string& name = names[(std::size_t{data[at]} << 8 | data[at + 1]) % names.size()];
        const std::size_t length = std::min<std::size_t>(std::size_t{data[at + 2]} << 8 | data[at + 3], size - at - 4);
        RecursiveAttribute arguments;
        try {
            Deserialize(std::string(reinterpret_cast<const char*>(data) + at + 4, length), arguments);
        } catch (const std::runtime_error&) {
            break;
        }
        Call(fd, name, arguments);
        at += 4 + length;
    }
    ::close(fd);
    return 0;
}
