#pragma once

// One ICMP echo (ping) session on the IPv4 configuration of a port. The
// server sends the echo requests, to one destination, singly on request or in
// a timed loop, and counts requests and replies; the counters are read through
// SessionInfoGet. Every setting is kept here as last accepted by the server,
// so the getters send nothing; setters and actions wait for the server.
//
// Made only by ICMPProtocol::SessionAdd, which owns it. Finalize removes the
// session on the server ("ICMPv4.DestroySession", not awaited).
//
// Errors: the server checks every number; its refusal arrives as the API
// exception of the connection's translation and leaves the setting as it was
// (except the data size, see DataSizeSet). The client checks only that the
// destination is an IPv4 address.
//
// Threads: the interpreter's thread only.

#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"
#include "rpc/RemoteId.h"

namespace API {

class ICMPEchoSessionInfo;
class ICMPProtocol;

class ICMPEchoSession : public AbstractObject,
                        public Korbalux::RPC::ClientObject<ICMPEchoSession>,
                        public proxy::Proxiable<ICMPEchoSession> {
public:
    // Binds to the session `id` already made on the port's server; sends nothing.
    ICMPEchoSession(ICMPProtocol& protocol, const Korbalux::RPC::RemoteId& id, int identifier);
    ~ICMPEchoSession() override;

    // Sends the data size, loop count, loop interval and TTL, in that order;
    // the first refusal stops it and propagates.
    bool Initialize() override;
    // Description attributes: "PacketSize", "DestinationIP".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the session information, then sends "ICMPv4.DestroySession"
    // without waiting; never fails because of the connection.
    bool Finalize() override;

    // "" until a destination was accepted.
    std::string RemoteAddressGet() const;
    int TtlGet() const;
    int TypeOfServiceGet() const;
    int IdentifierGet() const;
    // Bytes after the ICMP header; 56 at first.
    int DataSizeGet() const;
    // Nanoseconds; 1 s at first.
    long long EchoLoopIntervalGet() const;
    // The largest long long at first: the loop runs until stopped.
    long long EchoLoopCountGet() const;
    ICMPProtocol* GetICMPProtocol();

    // BadIPAddress with the text, nothing sent, unless an IPv4 address text;
    // sent as written.
    void RemoteAddressSet(const std::string& ipv4Address);
    void TtlSet(int ttl);
    void TypeOfServiceSet(int value) const;
    // Kept before it is sent, so a size the server refuses still reads back.
    void DataSizeSet(int dataSize);
    void EchoLoopIntervalSet(long long loopInterval);
    void EchoLoopCountSet(long long packetCount);

    // One echo request now.
    void EchoRequestSend();
    // Requests every loop interval until the loop count is reached or the
    // loop is stopped; whether a loop runs is known only to the server.
    void EchoLoopStart();
    void EchoLoopStop();
    // Sets the session's counters on the server to zero.
    void EchoStatsClear();

    // Made on the first call (which fetches its counters once; a failure
    // leaves nothing and the next call tries again); owned here.
    ICMPEchoSessionInfo* SessionInfoGet();

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
