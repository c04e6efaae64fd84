#pragma once

// Turns the RPC errors of one connection into API exceptions, so that scripts
// see named, typed errors (ConfigError, BadIPv4Address, ...) rather than the
// wire-level Korbalux::RPC::Exception.
//
// A remote error carries its class chain as names, base first. The names are
// tried from the most derived to the base against one table holding every
// server error class (same name on both sides) plus two errors of the client's
// own: "ConnectionError" (a request on a dead connection), which becomes
// BurstmillServerUnreachable or HubsteadUnreachable, and "MalformedReply" (a
// reply that cannot be decoded, a bad result code among them), which becomes
// TechnicalError naming the command and the fault. A class the table lacks
// thus becomes its nearest known base; an error none of whose names is known,
// or that carries no name at all, becomes TechnicalError "<name> (<message>)"
// after a WARNING log line. Every translated error carries the connection's host
// text as its server and the remote message as its info.
//
// Threads: immutable after construction; any thread may translate at once. The
// mapper runs on the thread that sends or waits, and on the input/output one for
// a call whose connection is lost.

#include <memory>
#include <string>

#include "rpc/Client.h"
#include "rpc/Exception.h"

namespace API {

class ServerErrorTranslation {
public:
    // Who is behind the connection: decides what a lost connection becomes.
    enum class Peer { TrafficServer, Hubstead };

    explicit ServerErrorTranslation(std::string host, Peer peer = Peer::TrafficServer);

    // Always throws the translated API exception (std::bad_alloc aside).
    [[noreturn]] void Rethrow(const Korbalux::RPC::Exception& error) const;

    // The client's exception mapper: translates a Korbalux::RPC::Exception being
    // handled and rethrows anything else unchanged. Call inside a catch block.
    // Keeps the translation alive for as long as a request holds the mapper.
    static Korbalux::RPC::ExceptionMapper MakeMapper(std::shared_ptr<const ServerErrorTranslation> translation);

    const std::string& HostGet() const noexcept { return host_; }

private:
    std::string host_;
    Peer peer_;
};

} // namespace API
