#pragma once

// The ICMPv6 layer of a port's IPv6 configuration: it makes, lists and
// destroys the port's echo (ping) sessions. It has no server object of its
// own; each session has one, which the session creates itself.
//
// Created only by IPv6Configuration::ProtocolIcmpGet and owned there. Owns its
// sessions: destroying one, or this object, finalises them (oldest first),
// which removes them on the server.
//
// Errors: a refused session creation arrives as the API exception of the
// connection's translation; nothing is added then.
//
// Threads: the interpreter's thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class BurstmillPort;
class ICMPv6EchoSession;
class IPv6Configuration;

class ICMPv6Protocol : public AbstractObject, public proxy::Proxiable<ICMPv6Protocol> {
public:
    // Sends nothing.
    explicit ICMPv6Protocol(IPv6Configuration& configuration);
    ~ICMPv6Protocol() override;

    bool Initialize() override;
    // Finalises every session, oldest first; sends nothing of its own.
    bool Finalize() override;

    // A new session with the next identifier of the process-wide ICMPv6
    // sequence (separate from the IPv4 one), or with `identifier` as given
    // (sent unchecked; the server decides). The session sends
    // "ICMPv6.CreateSession", then its default settings; when those fail it
    // is removed again and the error propagates.
    ICMPv6EchoSession* SessionAdd();
    ICMPv6EchoSession* SessionAdd(std::int32_t identifier);
    // The sessions in order of addition; a copy, borrowed pointers.
    std::vector<ICMPv6EchoSession*> SessionGet() const;
    // Finalises and deletes the session; one not made here is ignored.
    void SessionDestroy(ICMPv6EchoSession& session);

    BurstmillPort* PortGet() const;

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
