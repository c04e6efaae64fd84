#pragma once

// One ICMPv6 echo (ping) session on the IPv6 configuration of a port. The
// server sends the echo requests, to one destination, singly on request or in
// a timed loop, and counts requests and replies; the counters are read through
// SessionInfoGet. Every setting is kept here as last accepted by the server,
// so the getters send nothing; setters and actions wait for the server.
//
// Made only by ICMPv6Protocol::SessionAdd, which owns it. Unlike the IPv4
// session it makes its server object itself, and its removal is awaited.
//
// Errors: the server checks every number; its refusal arrives as the API
// exception of the connection's translation and leaves the setting as it was.
// The client checks only that the destination is an IPv6 address.
//
// Threads: the interpreter's thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class ICMPv6EchoSessionInfo;
class ICMPv6Protocol;

class ICMPv6EchoSession : public AbstractObject,
                          public Korbalux::RPC::ClientObject<ICMPv6EchoSession>,
                          public proxy::Proxiable<ICMPv6EchoSession> {
public:
    // Sends "ICMPv6.CreateSession" with the port's id and `identifier`
    // (unchecked); its refusal propagates and nothing is made.
    ICMPv6EchoSession(ICMPv6Protocol& protocol, std::int32_t identifier);
    ~ICMPv6EchoSession() override;

    // Sends the data size, loop count, loop interval and hop limit, in that
    // order; the first refusal stops it and propagates.
    bool Initialize() override;
    // Described by "PacketSize" and "Remote Address".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the session information, then sends "ICMPv6.DestroySession" and
    // waits: a refusal propagates (the owner's deleter logs it).
    bool Finalize() override;

    // "" until a destination was accepted; as the caller wrote it.
    std::string RemoteAddressGet() const;
    int HopLimitGet() const;
    int TrafficClassGet() const;
    int IdentifierGet() const;
    // Bytes after the ICMPv6 header; 56 at first.
    int DataSizeGet() const;
    // Nanoseconds; 1 s at first.
    long long EchoLoopIntervalGet() const;
    // The largest long long at first: the loop runs until stopped.
    long long EchoLoopCountGet() const;
    ICMPv6Protocol* GetICMPv6Protocol();
    const ICMPv6Protocol* GetICMPv6Protocol() const;

    // BadIPAddress with the text, nothing sent, unless an IPv6 address text;
    // sent and kept as written.
    void RemoteAddressSet(const std::string& ipv6Address);
    void HopLimitSet(int hopLimit);
    // The server refuses it while the port runs.
    void TrafficClassSet(int trafficClass);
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
    void EchoStatisticsClear();

    // Made on the first call (which fetches its counters once; a failure
    // leaves nothing and the next call tries again); owned here.
    ICMPv6EchoSessionInfo* SessionInfoGet();

private:
    class Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
