#pragma once

// The ICMP layer of a port's IPv4 configuration, as
// IPv4Configuration.ProtocolIcmpGet returns it: it makes, lists and destroys
// the port's echo (ping) sessions (SessionAdd, SessionGet, SessionDestroy).
//
// It has no server object of its own; each session has one.
//
// Created only by IPv4Configuration::ProtocolIcmpGet and owned there. Owns its
// sessions: destroying one, or this object, finalises them (oldest first),
// which removes them on the server.
//
// Errors: a refused session creation arrives as the API exception of the
// connection's translation; nothing is added then.
//
// Everything but ServerGet is the echo layer's of every family
// (EchoProtocolCore.h): SessionAdd() takes the next identifier of the
// process-wide ICMP sequence, SessionAdd(identifier) the one given (sent
// unchecked; the server decides), each sending "ICMPv4.CreateSession", then
// the session's default settings (when those fail the session is removed
// again and the error propagates); SessionGet, SessionDestroy, PortGet.
//
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/icmp/EchoProtocolCore.h"
#include "api/icmp/ICMPEchoFamily.h"

namespace API {

class BurstmillServer;

extern template class EchoProtocolCore<ICMPEchoFamily>;

class ICMPProtocol : public EchoProtocolCore<ICMPEchoFamily>, public proxy::Proxiable<ICMPProtocol> {
public:
    static constexpr const char* kObjectName = "ICMPProtocol";

    // Sends nothing.
    using EchoProtocolCore::EchoProtocolCore;

    // The traffic server of the protocol's port; sends nothing.
    BurstmillServer* ServerGet() const;
};

} // namespace API
