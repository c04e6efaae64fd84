/*
 * Drives one echo session on the server and mirrors its settings locally. Construction creates the
 * remote session and hands its id to the client base; Initialize then pushes the mirrored defaults
 * through the same setters that callers use. Each setter sends its command and updates its field
 * in State by way of SendThenKeep, while the getters of settings just read State. Finalize drops
 * State before it sends the destroy command, so neither getters nor setters may be called
 * afterwards.
 */
#pragma once

// The members of EchoSessionCore, for the one source of each family that
// instantiates it (`template class EchoSessionCore<ItsFamily>;`), where the
// family's protocol, session and information classes are complete.

#include <limits>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/icmp/EchoSessionCore.h"
#include "api/port/BurstmillPort.h"
#include "rpc/Client.h"

namespace API {

namespace Detail {

// Sends "<area>.CreateSession" on the port's connection; the new session's id.
template <typename Family>
Korbalux::RPC::RemoteId CreateEchoSession(const typename Family::Protocol& protocol, std::int32_t identifier)
{
    // Runs while the session's base classes are still being built, so the port comes from the
    // protocol and not from the session.
    const BurstmillPort& port = *protocol.PortGet();
    return port.getClient().template send<typename Family::Wire::Create>(port.getRemoteId(), identifier);
}

} // namespace Detail

template <typename Family>
struct EchoSessionCore<Family>::State {
    State(Protocol& protocol, std::int32_t identifier) : protocol(protocol), identifier(identifier) {}

    Protocol& protocol;
    std::int32_t identifier;
    std::string remoteAddress;
    // The initial values from here to the hop limit are what Initialize sends, so changing one
    // changes what each new session is set to.
    int dataSize = 56;
    long long echoLoopInterval = 1000000000;
    long long echoLoopCount = std::numeric_limits<long long>::max();
    int hopLimit = Family::Session::kRules.hopLimit;
    // Like the remote address, not sent by Initialize: the 0 is only the local starting value
    // until a setter call succeeds.
    int trafficClass = 0;
    // Declared last: goes first, before the session's destroy command.
    LazyChild<Info> sessionInfo;
};

// The base classes are built before fState, so the create command has already succeeded when State
// is allocated; a refusal leaves through the base initialiser and no object comes into being.
template <typename Family>
EchoSessionCore<Family>::EchoSessionCore(Protocol& protocol, std::int32_t identifier)
    : AbstractObject(protocol, Family::Session::kRules.name),
      Korbalux::RPC::ClientObject<typename Family::Session>(protocol.PortGet()->getClient(),
                                                            Detail::CreateEchoSession<Family>(protocol, identifier)),
      fState(std::make_unique<State>(protocol, identifier))
{
}

template <typename Family>
EchoSessionCore<Family>::~EchoSessionCore() = default;

template <typename Family>
bool EchoSessionCore<Family>::Initialize()
{
    // Each of these calls passes a field's own value back in, so an accepted send changes nothing
    // locally and only brings the server in line.
    DataSizeSet(fState->dataSize);
    EchoLoopCountSet(fState->echoLoopCount);
    EchoLoopIntervalSet(fState->echoLoopInterval);
    SendHopLimit(fState->hopLimit);
    return AbstractObject::Initialize();
}

template <typename Family>
const AttributeTable& EchoSessionCore<Family>::DescriptionAttributes() const
{
    using Session = typename Family::Session;
    // A function-local static: each family's instantiation builds its own table once, on the first
    // call, and the returned reference stays valid afterwards.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().template With<Session>({
        {"PacketSize", &Session::DataSizeGet},
        {Session::kRules.destination, &Session::RemoteAddressGet},
    });
    return table;
}

template <typename Family>
bool EchoSessionCore<Family>::Finalize()
{
    // The session information holds a reference to this session, so it goes while the remote
    // session still exists. fState is null from here on; the lines below need only the client and
    // the id, which live in the base class.
    fState.reset();
    // Chosen at compile time from the family's rules: ICMPv6 sets destroyAwaited to true and takes
    // the first branch, ICMPv4 sets it to false and takes the second. A refusal in the first
    // branch leaves the function before the base class finalises.
    if constexpr (Family::Session::kRules.destroyAwaited) {
        SendForRemoval<typename Family::Wire::Destroy>(this->getClient(), this->getRemoteId());
    } else {
        this->getClient().template send_no_return<typename Family::Wire::Destroy>(this->getRemoteId());
    }
    return AbstractObject::Finalize();
}

template <typename Family>
std::string EchoSessionCore<Family>::RemoteAddressGet() const
{
    return fState->remoteAddress;
}

template <typename Family>
int EchoSessionCore<Family>::IdentifierGet() const
{
    return fState->identifier;
}

template <typename Family>
int EchoSessionCore<Family>::DataSizeGet() const
{
    return fState->dataSize;
}

template <typename Family>
long long EchoSessionCore<Family>::EchoLoopIntervalGet() const
{
    return fState->echoLoopInterval;
}

template <typename Family>
long long EchoSessionCore<Family>::EchoLoopCountGet() const
{
    return fState->echoLoopCount;
}

template <typename Family>
void EchoSessionCore<Family>::RemoteAddressSet(const std::string& address)
{
    // An IPv6 text such as ::1 given to an ICMPv4 session stops here, and the stored address stays
    // as it was.
    if (!Family::Wire::Address::IsValidAddress(address)) {
        throw PrivateExceptions::BadIPAddress(address);
    }
    // The field is handed over as the place to keep the value, written only after the server
    // accepts, so a failed send leaves the old address readable.
    SendThenKeep<typename Family::Wire::SetDestination>(*this, fState->remoteAddress, address);
}

template <typename Family>
void EchoSessionCore<Family>::DataSizeSet(int dataSize)
{
    SendThenKeep<typename Family::Wire::SetSize>(*this, fState->dataSize, dataSize);
}

template <typename Family>
void EchoSessionCore<Family>::EchoLoopIntervalSet(long long loopInterval)
{
    // Nanoseconds, sent without a local range check: 500000000 asks for two requests per second.
    SendThenKeep<typename Family::Wire::SetLoopInterval>(*this, fState->echoLoopInterval, loopInterval);
}

template <typename Family>
void EchoSessionCore<Family>::EchoLoopCountSet(long long packetCount)
{
    SendThenKeep<typename Family::Wire::SetLoopCount>(*this, fState->echoLoopCount, packetCount);
}

template <typename Family>
void EchoSessionCore<Family>::EchoRequestSend()
{
    // Changes nothing locally; the effect shows in the session information only after its next
    // refresh.
    this->getClient().template send<typename Family::Wire::Send>(this->getRemoteId());
}

template <typename Family>
void EchoSessionCore<Family>::EchoLoopStart()
{
    // The command carries only the session's id, so the interval and count are those the server
    // already holds from their setters.
    this->getClient().template send<typename Family::Wire::Start>(this->getRemoteId());
}

template <typename Family>
void EchoSessionCore<Family>::EchoLoopStop()
{
    this->getClient().template send<typename Family::Wire::Stop>(this->getRemoteId());
}

template <typename Family>
auto EchoSessionCore<Family>::SessionInfoGet() -> Info*
{
    auto& session = static_cast<typename Family::Session&>(*this);
    // The lambda runs only while no information object exists. Its capture by reference relies on
    // Get calling it before returning.
    return fState->sessionInfo.Get([&session] { return MakeChildObject<Info>(session); });
}

template <typename Family>
int EchoSessionCore<Family>::HopLimit() const
{
    return fState->hopLimit;
}

template <typename Family>
void EchoSessionCore<Family>::SendHopLimit(int hopLimit)
{
    // Serves both the IPv4 time to live and the IPv6 hop limit; Initialize comes through here too,
    // with 255 for ICMPv4 and 128 for ICMPv6.
    SendThenKeep<typename Family::Wire::SetHopLimitCommand>(*this, fState->hopLimit, hopLimit);
}

template <typename Family>
int EchoSessionCore<Family>::TrafficClass() const
{
    return fState->trafficClass;
}

template <typename Family>
void EchoSessionCore<Family>::SendTrafficClass(int trafficClass) const
{
    // Can be const because constness of the fState pointer does not extend to the State it points
    // to; the const TypeOfServiceSet of ICMPEchoSession depends on this.
    SendThenKeep<typename Family::Wire::SetTrafficClassCommand>(*this, fState->trafficClass, trafficClass);
}

template <typename Family>
void EchoSessionCore<Family>::ClearCounters()
{
    // Clears the server's side only: a snapshot already fetched keeps its old numbers until the
    // next refresh.
    this->getClient().template send<typename Family::Wire::Clear>(this->getRemoteId());
}

template <typename Family>
auto EchoSessionCore<Family>::ProtocolGet() const -> Protocol&
{
    return fState->protocol;
}

} // namespace API
