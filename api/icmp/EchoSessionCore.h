#pragma once

// One echo (ping) session of a port's layer-3 configuration, for one family
// (see EchoFamily.h). The server sends the echo requests, to one
// destination, singly on request or in a timed loop, and counts requests and
// replies; the counters are read through SessionInfoGet. Every setting is
// kept here as last accepted by the server, so the getters send nothing;
// setters and actions wait for the server.
//
// Made only by the family's protocol (SessionAdd), which owns it. The
// family's session class derives from it, publishes the hop limit and the
// traffic class under the family's names, and states its rules
// (Family::Session::kRules, EchoSessionRules below).
//
// Errors: the server checks every number; its refusal arrives as the API
// exception of the connection's translation and leaves the setting as it was
// (except the data size where the rules say so). The client checks only that
// the destination is an address of the family.
//
// Threads: the interpreter's thread only.

#include <cstdint>
#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/icmp/EchoFamily.h"
#include "rpc/ClientObject.h"

namespace API {

// What sets one family's session apart.
struct EchoSessionRules {
    // The object's name in descriptions.
    const char* name;
    // The description attribute of the destination.
    const char* destination;
    // The TTL or hop limit a new session sends.
    int hopLimit;
    // Finalize waits for the destroy command, and its refusal propagates (the
    // owner's deleter logs it); otherwise it is sent without waiting.
    bool destroyAwaited;
};

template <typename Family>
class EchoSessionCore : public AbstractObject, public Korbalux::RPC::ClientObject<typename Family::Session> {
public:
    using Protocol = typename Family::Protocol;
    using Info = typename Family::Info;

    // Sends "<area>.CreateSession" with the port's id and `identifier`
    // (unchecked); its refusal propagates and nothing is made.
    EchoSessionCore(Protocol& protocol, std::int32_t identifier);
    ~EchoSessionCore() override;

    // Sends the data size, loop count, loop interval and hop limit (TTL), in
    // that order; the first refusal stops it and propagates.
    bool Initialize() override;
    // Description attributes: "PacketSize" and the destination (its name is
    // the family's).
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the session information, then sends "<area>.DestroySession"
    // (awaited or not: see EchoSessionRules).
    bool Finalize() override;

    // The address the echo requests go to, as the caller wrote it; "" until
    // one was accepted. Sends nothing.
    std::string RemoteAddressGet() const;
    // The identifier the session's echo requests carry, as given at creation;
    // sends nothing.
    int IdentifierGet() const;
    // The bytes of data after the ICMP or ICMPv6 header of each echo request
    // (56 at first), as last accepted by the server; sends nothing.
    int DataSizeGet() const;
    // The time between two echo requests of a loop, in nanoseconds (1 s at
    // first), as last accepted by the server; sends nothing.
    long long EchoLoopIntervalGet() const;
    // How many echo requests a loop sends (9223372036854775807, the largest
    // it takes, at first: the loop runs until stopped), as last accepted by
    // the server; sends nothing.
    long long EchoLoopCountGet() const;

    // Sends the address the echo requests go to and waits, keeping it as
    // written once accepted; BadIPAddress with the text, nothing sent, unless
    // an address text of the family.
    void RemoteAddressSet(const std::string& address);
    // Sends the bytes of data after the ICMP or ICMPv6 header and waits,
    // keeping the value once accepted.
    void DataSizeSet(int dataSize);
    // Sends the time between two echo requests of a loop (nanoseconds) and
    // waits, keeping the value once accepted.
    void EchoLoopIntervalSet(long long loopInterval);
    // Sends how many echo requests a loop sends and waits, keeping the value
    // once accepted.
    void EchoLoopCountSet(long long packetCount);

    // Has the server send one echo request now, and waits for its answer (not
    // for the echo reply).
    void EchoRequestSend();
    // Has the server send an echo request every loop interval until the loop
    // count is reached or the loop is stopped, and waits for its answer (not
    // for the loop to end); whether a loop runs is known only to the server.
    void EchoLoopStart();
    // Has the server stop the running echo loop, and waits for its answer.
    void EchoLoopStop();

    // Made on the first call (which fetches its counters once; a failure
    // leaves nothing and the next call tries again); owned here.
    Info* SessionInfoGet();

protected:
    // Published by the family's class under its own names: the TTL or hop
    // limit, the type of service or traffic class, and the clearing of the
    // session's counters on the server.
    int HopLimit() const;
    void SendHopLimit(int hopLimit);
    int TrafficClass() const;
    void SendTrafficClass(int trafficClass) const;
    void ClearCounters();
    Protocol& ProtocolGet() const;

private:
    struct State;
    std::unique_ptr<State> fState;
};

} // namespace API
