#include "api/icmp/ICMPEchoSession.h"

#include <limits>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/icmp/ICMPEchoSessionInfo.h"
#include "api/icmp/ICMPProtocol.h"
#include "api/port/BurstmillPort.h"
#include "common/IPv4Address.h"
#include "communication/commands/ICMP.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::ICMPv4;

class ICMPEchoSession::Impl {
public:
    Impl(ICMPProtocol& protocol, int identifier) : protocol(protocol), identifier(identifier) {}

    ICMPProtocol& protocol;
    int identifier;
    std::string remoteAddress;
    int dataSize = 56;
    long long echoLoopInterval = 1000000000;
    long long echoLoopCount = std::numeric_limits<long long>::max();
    int ttl = 255;
    int typeOfService = 0;
    // Declared last: goes first, before the session's destroy command.
    LazyChild<ICMPEchoSessionInfo> sessionInfo;
};

ICMPEchoSession::ICMPEchoSession(ICMPProtocol& protocol, const Korbalux::RPC::RemoteId& id, int identifier)
    : AbstractObject(protocol, "ICMPSession"),
      Korbalux::RPC::ClientObject<ICMPEchoSession>(protocol.PortGet()->getClient(), id),
      fImpl(std::make_unique<Impl>(protocol, identifier))
{
}

ICMPEchoSession::~ICMPEchoSession() = default;

bool ICMPEchoSession::Initialize()
{
    DataSizeSet(fImpl->dataSize);
    EchoLoopCountSet(fImpl->echoLoopCount);
    EchoLoopIntervalSet(fImpl->echoLoopInterval);
    TtlSet(fImpl->ttl);
    return AbstractObject::Initialize();
}

const AttributeTable& ICMPEchoSession::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<ICMPEchoSession>({
        {"PacketSize", &ICMPEchoSession::DataSizeGet},
        {"DestinationIP", &ICMPEchoSession::RemoteAddressGet},
    });
    return table;
}

bool ICMPEchoSession::Finalize()
{
    fImpl.reset();
    getClient().send_no_return<Wire::DestroySession>(getRemoteId());
    return AbstractObject::Finalize();
}

std::string ICMPEchoSession::RemoteAddressGet() const { return fImpl->remoteAddress; }

int ICMPEchoSession::TtlGet() const { return fImpl->ttl; }

int ICMPEchoSession::TypeOfServiceGet() const { return fImpl->typeOfService; }

int ICMPEchoSession::IdentifierGet() const { return fImpl->identifier; }

int ICMPEchoSession::DataSizeGet() const { return fImpl->dataSize; }

long long ICMPEchoSession::EchoLoopIntervalGet() const { return fImpl->echoLoopInterval; }

long long ICMPEchoSession::EchoLoopCountGet() const { return fImpl->echoLoopCount; }

ICMPProtocol* ICMPEchoSession::GetICMPProtocol() { return &fImpl->protocol; }

void ICMPEchoSession::RemoteAddressSet(const std::string& ipv4Address)
{
    if (!Korbalux::IPv4Address::IsValidAddress(ipv4Address)) {
        throw PrivateExceptions::BadIPAddress(ipv4Address);
    }
    getClient().send<Wire::SetDestinationIP>(getRemoteId(), ipv4Address);
    fImpl->remoteAddress = ipv4Address;
}

void ICMPEchoSession::TtlSet(int ttl)
{
    getClient().send<Wire::SetTTL>(getRemoteId(), ttl);
    fImpl->ttl = ttl;
}

void ICMPEchoSession::TypeOfServiceSet(int value) const
{
    getClient().send<Wire::SetTypeOfService>(getRemoteId(), value);
    fImpl->typeOfService = value;
}

void ICMPEchoSession::DataSizeSet(int dataSize)
{
    fImpl->dataSize = dataSize;
    getClient().send<Wire::SetDataSize>(getRemoteId(), dataSize);
}

void ICMPEchoSession::EchoLoopIntervalSet(long long loopInterval)
{
    getClient().send<Wire::SetEchoLoopInterval>(getRemoteId(), loopInterval);
    fImpl->echoLoopInterval = loopInterval;
}

void ICMPEchoSession::EchoLoopCountSet(long long packetCount)
{
    getClient().send<Wire::SetEchoLoopCount>(getRemoteId(), packetCount);
    fImpl->echoLoopCount = packetCount;
}

void ICMPEchoSession::EchoRequestSend() { getClient().send<Wire::SendEchoRequest>(getRemoteId()); }

void ICMPEchoSession::EchoLoopStart() { getClient().send<Wire::StartEchoLoop>(getRemoteId()); }

void ICMPEchoSession::EchoLoopStop() { getClient().send<Wire::StopEchoLoop>(getRemoteId()); }

void ICMPEchoSession::EchoStatsClear() { getClient().send<Wire::ClearStats>(getRemoteId()); }

ICMPEchoSessionInfo* ICMPEchoSession::SessionInfoGet()
{
    return fImpl->sessionInfo.Get([this] { return MakeChildObject<ICMPEchoSessionInfo>(*this); });
}

} // namespace API
