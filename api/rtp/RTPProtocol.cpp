/*
 * Drives one RTP session on the server through commands and mirrors the settings the server took.
 * The constructor creates the session and obtains its id, and Initialize then makes the session
 * information. Setters take one of two paths: SendThenKeep sends a value and updates its field in
 * Impl, while RemoteSet only sends. The getters of settings read the mirror, whereas received
 * packets are requested at each call. Finalize drops Impl, so the methods that read it must not be
 * called afterwards.
 */
#include "api/rtp/RTPProtocol.h"

#include <cstdint>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "api/rtp/RTPSessionInfo.h"
#include "communication/commands/RTP.h"
#include "rpc/Client.h"

namespace API {

namespace RtpWire = Korbalux::Communication::RTP;

namespace {

// Runs while the base classes are being built, before fImpl exists, so it works from the port
// alone. The id it returns becomes this endpoint's own, through the ClientObject base.
Korbalux::RPC::RemoteId CreateRtpOnServer(const BurstmillPort& port)
{
    return port.getClient().send<RtpWire::Create>(port.getRemoteId());
}

} // namespace

// What the server accepted last, or the initial value: never the keys, pads
// or payload blocks.
struct RTPProtocol::Impl {
    explicit Impl(BurstmillPort& port) : port(port) {}

    // Not owned: the port owns this endpoint and has to outlive the reference.
    BurstmillPort& port;
    // Declared first, released last: after everything it could describe.
    ChildObject<RTPSessionInfo> sessionInfo;
    // Follows only this endpoint's own start and stop calls; it is not read back from the server.
    bool inboundStarted = false;
    // Kept in 64 bits so that an SSRC from 2147483648 up stays positive here and in the command.
    long long localSSRC = 0;
    int localPort = 0;
    int remotePort = 0;
    std::string remoteAddress;
    long long outboundInterPacketGap = 0;
    int outboundMinimumPacketSize = 0;
    EncryptionProtocol outboundEncryption = EncryptionProtocol{0};
    AuthenticationProtocol outboundAuthentication = AuthenticationProtocol{0};
    double outboundLossFraction = 0.0;
    std::vector<long long> contributingSources;
    long long outboundInitialTimeStamp = 0;
    bool outboundForceWrongMac = false;
    double inboundTimeStampUnits = 0.0;
    EncryptionProtocol inboundEncryption = EncryptionProtocol{0};
    AuthenticationProtocol inboundAuthentication = AuthenticationProtocol{0};
    int inboundPayloadBufferSize = 0;
};

// The bases come first, then Impl. If the server refuses the creation, the exception leaves before
// Impl is made and the AbstractObject part already built is undone.
RTPProtocol::RTPProtocol(BurstmillPort& port)
    : AbstractObject(port, "RTPProtocol"),
      Korbalux::RPC::ClientObject<RTPProtocol>(port.getClient(), CreateRtpOnServer(port)),
      fImpl(std::make_unique<Impl>(port))
{
}

RTPProtocol::~RTPProtocol() = default;

bool RTPProtocol::Initialize()
{
    // The session information takes this endpoint as its parent and is in place before the base's
    // Initialize runs. Until this line the child is empty, so SessionInfo has nothing to return.
    fImpl->sessionInfo = MakeChildObject<RTPSessionInfo>(*this);
    return AbstractObject::Initialize();
}

const AttributeTable& RTPProtocol::DescriptionAttributes() const
{
    // Shared by all endpoints, since it holds getters and each description reads the mirror of the
    // object described. LocalSSRC therefore shows the value as a signed 32-bit number.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<RTPProtocol>({
        {"LocalPort", &RTPProtocol::LocalPortGet},
        {"RemoteAddress", &RTPProtocol::RemoteAddressGet},
        {"RemotePort", &RTPProtocol::RemotePortGet},
        {"LocalSSRC", &RTPProtocol::LocalSSRCGet},
    });
    return table;
}

bool RTPProtocol::Finalize()
{
    // Releases the session information, and through it the results, while this endpoint's own
    // bases are still whole. It has to come before the base's Finalize to keep that order.
    fImpl.reset();
    return AbstractObject::Finalize();
}

RTPSessionInfo* RTPProtocol::SessionInfo() { return fImpl->sessionInfo.Get(); }
BurstmillPort* RTPProtocol::PortGet() const { return &fImpl->port; }

void RTPProtocol::SessionCreate()
{
    // Starts are not counted: two SessionCreate calls followed by one SessionDestroy leave
    // reception stopped.
    if (fImpl->inboundStarted) {
        return;
    }
    // The command comes before the flag: if it throws, the flag stays false and the next
    // SessionCreate sends it again.
    RemoteSet<RtpWire::StartInbound>(*this);
    fImpl->inboundStarted = true;
}

void RTPProtocol::SessionDestroy()
{
    if (!fImpl->inboundStarted) {
        return;
    }
    // A refused stop leaves the flag true, so a later SessionDestroy tries again instead of
    // returning early.
    RemoteSet<RtpWire::StopInbound>(*this);
    fImpl->inboundStarted = false;
}

void RTPProtocol::SessionAddDestination(const std::string& address, int port)
{
    // The destination is set before the start, so that sending begins towards it. The steps are
    // separate commands with no rollback: if the port is refused, the new address stays in force
    // beside the old port and StartOutbound is not sent. No flag guards the start, so each
    // complete call sends it, and a second call replaces the kept address and port.
    RemoteAddressSet(address);
    RemotePortSet(port);
    RemoteSet<RtpWire::StartOutbound>(*this);
}

void RTPProtocol::LocalPortSet(int port) { SendThenKeep<RtpWire::SetLocalPort>(*this, fImpl->localPort, port); }
int RTPProtocol::LocalPortGet() const { return fImpl->localPort; }
void RTPProtocol::RemotePortSet(int port) { SendThenKeep<RtpWire::SetRemotePort>(*this, fImpl->remotePort, port); }
int RTPProtocol::RemotePortGet() const { return fImpl->remotePort; }
void RTPProtocol::RemoteAddressSet(const std::string& address)
{
    SendThenKeep<RtpWire::SetRemoteAddress>(*this, fImpl->remoteAddress, address);
}
std::string RTPProtocol::RemoteAddressGet() const { return fImpl->remoteAddress; }
void RTPProtocol::LocalSSRCSet(unsigned int ssrc)
{
    SendThenKeep<RtpWire::SetLocalSSRC>(*this, fImpl->localSSRC, static_cast<long long>(ssrc));
}
// Goes through uint32 so that the bit pattern survives; casting the result back to unsigned int
// gives the SSRC that was set.
int RTPProtocol::LocalSSRCGet() const { return static_cast<int>(static_cast<std::uint32_t>(fImpl->localSSRC)); }

void RTPProtocol::OutboundInterPacketGapSet(long long gap)
{
    SendThenKeep<RtpWire::SetOutboundInterPacketGap>(*this, fImpl->outboundInterPacketGap, gap);
}
long long RTPProtocol::OutboundInterPacketGapGet() const { return fImpl->outboundInterPacketGap; }
void RTPProtocol::OutboundMinimumPacketSizeSet(int size)
{
    SendThenKeep<RtpWire::SetOutboundMinimumPacketSize>(*this, fImpl->outboundMinimumPacketSize, size);
}
int RTPProtocol::OutboundMinimumPacketSizeGet() const { return fImpl->outboundMinimumPacketSize; }
void RTPProtocol::OutboundEncryptionProtocolSet(EncryptionProtocol protocol)
{
    SendThenKeep<RtpWire::Security::SetOutboundEncryption>(*this, fImpl->outboundEncryption, protocol);
}
RTPProtocol::EncryptionProtocol RTPProtocol::OutboundEncryptionProtocolGet() const { return fImpl->outboundEncryption; }
void RTPProtocol::OutboundAuthenticationProtocolSet(AuthenticationProtocol protocol)
{
    SendThenKeep<RtpWire::Security::SetOutboundAuthentication>(*this, fImpl->outboundAuthentication, protocol);
}
RTPProtocol::AuthenticationProtocol RTPProtocol::OutboundAuthenticationProtocolGet() const
{
    return fImpl->outboundAuthentication;
}
void RTPProtocol::OutboundLossFractionSet(double fraction)
{
    SendThenKeep<RtpWire::SetOutboundLossFraction>(*this, fImpl->outboundLossFraction, fraction);
}
double RTPProtocol::OutboundLossFractionGet() const { return fImpl->outboundLossFraction; }
void RTPProtocol::OutboundInitialTimeStampSet(long long timestamp)
{
    SendThenKeep<RtpWire::SetOutboundInitialTimeStamp>(*this, fImpl->outboundInitialTimeStamp, timestamp);
}
unsigned int RTPProtocol::OutboundInitialTimeStampGet() const
{
    // Only the reading is cut; the kept value is the one that was sent. After setting 4294967296
    // this returns 0.
    return static_cast<std::uint32_t>(fImpl->outboundInitialTimeStamp);
}
void RTPProtocol::OutboundForceWrongMacSet(bool wrong)
{
    SendThenKeep<RtpWire::SetOutboundForceWrongMac>(*this, fImpl->outboundForceWrongMac, wrong);
}
bool RTPProtocol::OutboundForceWrongMacGet() const { return fImpl->outboundForceWrongMac; }

void RTPProtocol::InboundTimeStampUnitsSet(double units)
{
    SendThenKeep<RtpWire::SetInboundTimeStampUnits>(*this, fImpl->inboundTimeStampUnits, units);
}
double RTPProtocol::InboundTimeStampUnitsGet() const { return fImpl->inboundTimeStampUnits; }
void RTPProtocol::InboundEncryptionProtocolSet(EncryptionProtocol protocol)
{
    SendThenKeep<RtpWire::Security::SetInboundEncryption>(*this, fImpl->inboundEncryption, protocol);
}
RTPProtocol::EncryptionProtocol RTPProtocol::InboundEncryptionProtocolGet() const { return fImpl->inboundEncryption; }
void RTPProtocol::InboundAuthenticationProtocolSet(AuthenticationProtocol protocol)
{
    SendThenKeep<RtpWire::Security::SetInboundAuthentication>(*this, fImpl->inboundAuthentication, protocol);
}
RTPProtocol::AuthenticationProtocol RTPProtocol::InboundAuthenticationProtocolGet() const
{
    return fImpl->inboundAuthentication;
}
void RTPProtocol::InboundPayloadBufferSizeSet(int size)
{
    SendThenKeep<RtpWire::SetInboundPayloadBufferSize>(*this, fImpl->inboundPayloadBufferSize, size);
}

void RTPProtocol::OutboundSecretSet(const std::vector<unsigned char>& secret)
{
    // RemoteSet and not SendThenKeep, here and in the three setters below: the latter needs a
    // field, which would hold the key bytes beyond the call.
    RemoteSet<RtpWire::Security::SetOutboundSecret>(*this, secret);
}
void RTPProtocol::OutboundPadSet(const std::vector<unsigned char>& pad)
{
    RemoteSet<RtpWire::Security::SetOutboundPad>(*this, pad);
}
void RTPProtocol::InboundSecretSet(const std::vector<unsigned char>& secret)
{
    RemoteSet<RtpWire::Security::SetInboundSecret>(*this, secret);
}
void RTPProtocol::InboundPadSet(const std::vector<unsigned char>& pad)
{
    RemoteSet<RtpWire::Security::SetInboundPad>(*this, pad);
}

void RTPProtocol::OutboundContribSourceAdd(long long source)
{
    // Changes a copy because the command may throw, and the kept list must go on matching what the
    // server took. With {5} kept, adding 7 sends {5, 7}, and the member becomes {5, 7} only after
    // that.
    std::vector<long long> sources = fImpl->contributingSources;
    // As -1 means clear, it can't be a source itself. Other values are appended as they come,
    // duplicates included.
    if (source == -1) {
        sources.clear();
    } else {
        sources.push_back(source);
    }
    RemoteSet<RtpWire::SetOutboundContributingSources>(*this, sources);
    fImpl->contributingSources = std::move(sources);
}

std::vector<long long> RTPProtocol::OutboundContribSourceGet() const { return fImpl->contributingSources; }

void RTPProtocol::OutboundPayloadBlockSet(const std::vector<RTPPayloadBlock>& blocks)
{
    std::vector<RtpWire::PayloadBlock> records;
    records.reserve(blocks.size());
    for (const RTPPayloadBlock& block : blocks) {
        // The initializer is positional, and the wire record has the data last where
        // RTPPayloadBlock has it first. A field added or moved in either type needs this list
        // changed with it.
        records.push_back(
            {block.payloadType, block.marker, block.timestampIncrement, block.reserved1, block.reserved2, block.data});
    }
    RemoteSet<RtpWire::SetOutboundPayloadBlock>(*this, records);
}

std::vector<RTPProtocol::PacketInfo> RTPProtocol::InboundGetLastPackets(int count)
{
    return RemoteGet<RtpWire::GetLastPackets>(*this, count);
}

std::vector<std::vector<unsigned char>> RTPProtocol::InboundGetLastPayload(int count)
{
    std::vector<PacketInfo> packets = InboundGetLastPackets(count);
    std::vector<std::vector<unsigned char>> payloads;
    payloads.reserve(packets.size());
    for (PacketInfo& packet : packets) {
        // The packets are a local copy of the reply, so their payloads can be moved out instead of
        // copied. The result has one entry per packet in the reply, whatever the count asked for.
        payloads.push_back(std::move(packet.payload));
    }
    return payloads;
}

} // namespace API
