#pragma once

// The ICMP layer of a port's IPv4 configuration: it makes, lists and destroys
// the port's echo (ping) sessions. It has no server object of its own; each
// session has one.
//
// Created only by IPv4Configuration::ProtocolIcmpGet and owned there. Owns its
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
class BurstmillServer;
class ICMPEchoSession;
class IPv4Configuration;

class ICMPProtocol : public AbstractObject, public proxy::Proxiable<ICMPProtocol> {
public:
    // Sends nothing.
    explicit ICMPProtocol(IPv4Configuration& configuration);
    ~ICMPProtocol() override;

    bool Initialize() override;
    // Finalises every session, oldest first; sends nothing of its own.
    bool Finalize() override;

    // A new session with the next identifier of the process-wide sequence, or
    // with `identifier` as given (sent unchecked; the server decides). Sends
    // "ICMPv4.CreateSession", then the session's default settings; when those
    // fail the session is removed again and the error propagates.
    ICMPEchoSession* SessionAdd();
    ICMPEchoSession* SessionAdd(std::int32_t identifier);
    // The sessions in order of addition; a copy, borrowed pointers.
    std::vector<ICMPEchoSession*> SessionGet() const;
    // Finalises and deletes the session; one not made here is ignored.
    void SessionDestroy(ICMPEchoSession& session);

    BurstmillPort* PortGet() const;
    BurstmillServer* ServerGet() const;

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
