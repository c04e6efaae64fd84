#include "api/core/CommunicationCompatibility.h"

#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <new>
#include <string>

namespace API {

namespace {

std::atomic<int> gServer1xPort{CommunicationCompatibility::kServer1xPort};

struct AddrInfoDeleter {
    void operator()(addrinfo* list) const noexcept { freeaddrinfo(list); }
};

} // namespace

bool CommunicationCompatibility::CheckServer(const std::string& host, int port)
{
    // Outside the TCP range there is nothing to connect to; a wrapped number would
    // probe some other port.
    if (port < 0 || port > 65535) {
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    hints.ai_flags = AI_ADDRCONFIG;
    addrinfo* found = nullptr;
    const int status = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
    if (status == EAI_MEMORY) {
        throw std::bad_alloc();
    }
    if (status != 0 || found == nullptr) {
        return false;
    }
    const std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);

    // Only the first address: the question is whether the host as the client
    // would reach it answers, not whether any of its addresses does.
    const int fd = ::socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
    if (fd < 0) {
        return false;
    }
    const int result = ::connect(fd, found->ai_addr, found->ai_addrlen);
    ::close(fd);
    return result == 0;
}

bool CommunicationCompatibility::CheckServer1x(const std::string& host)
{
    return CheckServer(host, gServer1xPort.load());
}

bool CommunicationCompatibility::CheckServer2x(const std::string& host) { return CheckServer(host, kServer2xPort); }

namespace Detail {

ScopedServer1xPort::ScopedServer1xPort(int port) : previous_(gServer1xPort.exchange(port)) {}

ScopedServer1xPort::~ScopedServer1xPort() { gServer1xPort.store(previous_); }

} // namespace Detail

} // namespace API
