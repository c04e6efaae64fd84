#include "api/icmp/ICMPv6EchoSession.h"

#include <limits>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/icmp/ICMPv6EchoSessionInfo.h"
#include "api/icmp/ICMPv6Protocol.h"
#include "api/port/BurstmillPort.h"
#include "common/IPv6Address.h"
#include "communication/commands/ICMPv6.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::ICMPv6;

Korbalux::RPC::RemoteId CreateOnServer(const ICMPv6Protocol& protocol, std::int32_t identifier)
{
    const BurstmillPort& port = *protocol.PortGet();
    return port.getClient().send<Wire::CreateSession>(port.getRemoteId(), identifier);
}

} // namespace

class ICMPv6EchoSession::Impl {
public:
    Impl(ICMPv6Protocol& protocol, std::int32_t identifier) : protocol(protocol), identifier(identifier) {}

    ICMPv6Protocol& protocol;
    std::int32_t identifier;
    std::string remoteAddress;
    int dataSize = 56;
    long long echoLoopInterval = 1000000000;
    long long echoLoopCount = std::numeric_limits<long long>::max();
    int hopLimit = 128;
    int trafficClass = 0;
    // Declared last: goes first, before the session's destroy command.
    LazyChild<ICMPv6EchoSessionInfo> sessionInfo;
};

ICMPv6EchoSession::ICMPv6EchoSession(ICMPv6Protocol& protocol, std::int32_t identifier)
    : AbstractObject(protocol, "ICMPv6EchoSession"),
      Korbalux::RPC::ClientObject<ICMPv6EchoSession>(protocol.PortGet()->getClient(),
                                                     CreateOnServer(protocol, identifier)),
      fImpl(std::make_unique<Impl>(protocol, identifier))
{
}

ICMPv6EchoSession::~ICMPv6EchoSession() = default;

bool ICMPv6EchoSession::Initialize()
{
    DataSizeSet(fImpl->dataSize);
    EchoLoopCountSet(fImpl->echoLoopCount);
    EchoLoopIntervalSet(fImpl->echoLoopInterval);
    HopLimitSet(fImpl->hopLimit);
    return AbstractObject::Initialize();
}

const AttributeTable& ICMPv6EchoSession::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<ICMPv6EchoSession>({
        {"PacketSize", &ICMPv6EchoSession::DataSizeGet},
        {"Remote Address", &ICMPv6EchoSession::RemoteAddressGet},
    });
    return table;
}

bool ICMPv6EchoSession::Finalize()
{
    fImpl.reset();
    getClient().send<Wire::DestroySession>(getRemoteId());
    return AbstractObject::Finalize();
}

std::string ICMPv6EchoSession::RemoteAddressGet() const { return fImpl->remoteAddress; }

int ICMPv6EchoSession::HopLimitGet() const { return fImpl->hopLimit; }

int ICMPv6EchoSession::TrafficClassGet() const { return fImpl->trafficClass; }

int ICMPv6EchoSession::IdentifierGet() const { return fImpl->identifier; }

int ICMPv6EchoSession::DataSizeGet() const { return fImpl->dataSize; }

long long ICMPv6EchoSession::EchoLoopIntervalGet() const { return fImpl->echoLoopInterval; }

long long ICMPv6EchoSession::EchoLoopCountGet() const { return fImpl->echoLoopCount; }

ICMPv6Protocol* ICMPv6EchoSession::GetICMPv6Protocol() { return &fImpl->protocol; }

const ICMPv6Protocol* ICMPv6EchoSession::GetICMPv6Protocol() const { return &fImpl->protocol; }

void ICMPv6EchoSession::RemoteAddressSet(const std::string& ipv6Address)
{
    if (!Korbalux::IPv6Address::IsValidAddress(ipv6Address)) {
        throw PrivateExceptions::BadIPAddress(ipv6Address);
    }
    getClient().send<Wire::SetDestinationIP>(getRemoteId(), ipv6Address);
    fImpl->remoteAddress = ipv6Address;
}

void ICMPv6EchoSession::HopLimitSet(int hopLimit)
{
    getClient().send<Wire::SetHopLimit>(getRemoteId(), hopLimit);
    fImpl->hopLimit = hopLimit;
}

void ICMPv6EchoSession::TrafficClassSet(int trafficClass)
{
    getClient().send<Wire::SetTrafficClass>(getRemoteId(), trafficClass);
    fImpl->trafficClass = trafficClass;
}

void ICMPv6EchoSession::DataSizeSet(int dataSize)
{
    getClient().send<Wire::SetDataSize>(getRemoteId(), dataSize);
    fImpl->dataSize = dataSize;
}

void ICMPv6EchoSession::EchoLoopIntervalSet(long long loopInterval)
{
    getClient().send<Wire::SetEchoLoopInterval>(getRemoteId(), loopInterval);
    fImpl->echoLoopInterval = loopInterval;
}

void ICMPv6EchoSession::EchoLoopCountSet(long long packetCount)
{
    getClient().send<Wire::SetEchoLoopCount>(getRemoteId(), packetCount);
    fImpl->echoLoopCount = packetCount;
}

void ICMPv6EchoSession::EchoRequestSend() { getClient().send<Wire::SendEchoRequest>(getRemoteId()); }

void ICMPv6EchoSession::EchoLoopStart() { getClient().send<Wire::StartEchoLoop>(getRemoteId()); }

void ICMPv6EchoSession::EchoLoopStop() { getClient().send<Wire::StopEchoLoop>(getRemoteId()); }

void ICMPv6EchoSession::EchoStatisticsClear() { getClient().send<Wire::ClearStats>(getRemoteId()); }

ICMPv6EchoSessionInfo* ICMPv6EchoSession::SessionInfoGet()
{
    return fImpl->sessionInfo.Get([this] { return MakeChildObject<ICMPv6EchoSessionInfo>(*this); });
}

} // namespace API
