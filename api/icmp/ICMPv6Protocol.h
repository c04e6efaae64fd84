#pragma once

// The ICMPv6 layer of a port's IPv6 configuration, as
// IPv6Configuration.ProtocolIcmpGet returns it: it makes, lists and destroys
// the port's echo (ping) sessions (SessionAdd, SessionGet, SessionDestroy).
//
// It has no server object of its own; each session has one.
//
// Created only by IPv6Configuration::ProtocolIcmpGet and owned there. Owns its
// sessions: destroying one, or this object, finalises them (oldest first),
// which removes them on the server.
//
// Errors: a refused session creation arrives as the API exception of the
// connection's translation; nothing is added then.
//
// All of it is the echo layer's of every family (EchoProtocolCore.h):
// SessionAdd() takes the next identifier of the process-wide ICMPv6 sequence
// (separate from the IPv4 one), SessionAdd(identifier) the one given (sent
// unchecked; the server decides), each sending "ICMPv6.CreateSession", then
// the session's default settings (when those fail the session is removed
// again and the error propagates); SessionGet, SessionDestroy, PortGet.
//
// Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/icmp/EchoProtocolCore.h"
#include "api/icmp/ICMPv6EchoFamily.h"

namespace API {

extern template class EchoProtocolCore<ICMPv6EchoFamily>;

class ICMPv6Protocol : public EchoProtocolCore<ICMPv6EchoFamily>, public proxy::Proxiable<ICMPv6Protocol> {
public:
    static constexpr const char* kObjectName = "ICMPv6Protocol";

    // Sends nothing.
    using EchoProtocolCore::EchoProtocolCore;
};

} // namespace API
