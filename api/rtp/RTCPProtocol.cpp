/*
 * Runs the client side of an RTCP endpoint: construction creates the server's counterpart, and the
 * remote id that comes back addresses the commands that follow. Most setters pass a command, a
 * field of Impl and the new value to SendThenKeep, and the getters and the description read those
 * fields back. Secrets, pads and sequence numbers go through RemoteSet, which has no field to
 * fill. Results come through a session information child that is replaced as a whole, and captures
 * are made on the port and remembered by handle. Finalize drops Impl, so the other methods need it
 * not to have run yet.
 */
#include "api/rtp/RTCPProtocol.h"

#include <algorithm>
#include <utility>

#include "api/capture/CaptureRawPacket.h"
#include "api/core/ChildObject.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPort.h"
#include "api/rtp/RTCPSessionInfo.h"
#include "api/rtp/RTPProtocol.h"
#include "communication/commands/RTCP.h"
#include "rpc/Client.h"

namespace API {

namespace RtcpWire = Korbalux::Communication::RTCP;

namespace {

// A free function taking the port, because the constructor needs the new id for its ClientObject
// base, before the endpoint has a remote id of its own to send with.
Korbalux::RPC::RemoteId CreateRtcpOnServer(const BurstmillPort& port)
{
    return port.getClient().send<RtcpWire::Create>(port.getRemoteId());
}

// The remembered capture while the port still holds it; null once the port
// removed it, by whatever way (the handle then falls null, or another capture
// may since live at its address: the port's list decides).
CaptureRawPacket* StillOnPort(BurstmillPort& port, const proxy::Proxy<CaptureRawPacket>& remembered)
{
    CaptureRawPacket* capture = remembered.TryGet();
    if (capture == nullptr) {
        return nullptr;
    }
    // The search compares addresses and never reads through the remembered pointer, so a capture
    // the port no longer lists is not touched.
    const std::vector<CaptureRawPacket*> current = port.RxCaptureBasicGet();
    return std::find(current.begin(), current.end(), capture) != current.end() ? capture : nullptr;
}

} // namespace

// What the server accepted last, or the initial value: never the keys, pads
// or sequence numbers.
struct RTCPProtocol::Impl {
    explicit Impl(BurstmillPort& port) : port(port) {}

    // A plain reference: the port must outlive the endpoint, which holds because the port owns it.
    BurstmillPort& port;
    // Holds one session information at a time and is empty until the first SessionInfo call or
    // refresh.
    ChildObject<RTCPSessionInfo> sessionInfo;
    std::string remoteAddress;
    // The zeros, false flags and empty texts from here on are the client's own starting values.
    // They mean that no set has been accepted yet, not that the server reported them.
    int localPort = 0;
    int remotePort = 0;
    long long localSSRC = 0;
    int packetizationPeriod = 0;
    int sessionBandwidth = 0;
    int timestampUnit = 0;
    double controlTrafficFrag = 0.0;
    std::string cname;
    std::string name;
    std::string email;
    std::string phone;
    std::string loc;
    std::string note;
    std::string tool;
    bool sendCName = false;
    bool sendName = false;
    bool sendEmail = false;
    bool sendPhone = false;
    bool sendLoc = false;
    bool sendNote = false;
    bool sendTool = false;
    EncryptionProtocol inboundEncryption{0};
    EncryptionProtocol outboundEncryption{0};
    AuthenticationProtocol inboundAuthentication{0};
    AuthenticationProtocol outboundAuthentication{0};
    int minRtcpPacketSize = 0;
    bool wrongRtcpMacBytes = false;
    bool disableRtcpReports = false;
    bool disableRtcpBye = false;
    bool enableRtcpXr = false;
    // A number the caller supplies through OutboundCaptureIdSet. It is not linked to
    // outboundCapture below: making that capture leaves this id as it was.
    long long outboundCaptureId = 0; // Owned by the port; remembered by checked handle.
    // Both handles are empty until the matching capture getter first runs, and CaptureRemove
    // empties them again.
    proxy::Proxy<CaptureRawPacket> inboundCapture;
    proxy::Proxy<CaptureRawPacket> outboundCapture;
};

// Bases are built in declaration order, so the create command goes out after AbstractObject is
// built and before Impl exists. If it throws, the base is unwound and this class's destructor does
// not run.
RTCPProtocol::RTCPProtocol(BurstmillPort& port)
    : AbstractObject(port, "RTCPProtocol"),
      Korbalux::RPC::ClientObject<RTCPProtocol>(port.getClient(), CreateRtcpOnServer(port)),
      fImpl(std::make_unique<Impl>(port))
{
}

// Defaulted here rather than in the header because unique_ptr can delete Impl only where the type
// is complete.
RTCPProtocol::~RTCPProtocol() = default;

bool RTCPProtocol::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& RTCPProtocol::DescriptionAttributes() const
{
    using R = RTCPProtocol;
    // Built once, on the first call, and shared by every endpoint. It holds getter pointers rather
    // than values, so one table serves them all and each description reads the current settings. A
    // new setting needs its own entry here to be described.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<R>({
        {"LocalPort", &R::LocalPortGet},
        {"RemotePort", &R::RemotePortGet},
        {"RemoteAddress", &R::RemoteAddressGet},
        {"LocalSSRC", &R::LocalSSRCGet},
        {"PacketizationPeriod", &R::PacketizationPeriodGet},
        {"SessionBandwidth", &R::SessionBandwidthGet},
        {"TimestampUnit", &R::TimestampUnitGet},
        {"ControlTrafficFrag", &R::ControlTrafficFragGet},
        {"SDESCCName", &R::SDESCNameGet},
        {"SDESCName", &R::SDESCNameGet},
        {"SDESName", &R::SDESNameGet},
        {"SDESEmail", &R::SDESEmailGet},
        {"SDESPhone", &R::SDESPhoneGet},
        {"SDESLoc", &R::SDESLocGet},
        {"SDESTool", &R::SDESToolGet},
        {"SDESNote", &R::SDESNoteGet},
        {"SDESSendCName", &R::SDESSendCNameGet},
        {"SDESSendName", &R::SDESSendNameGet},
        {"SDESSendEmail", &R::SDESSendEmailGet},
        {"SDESSendPhone", &R::SDESSendPhoneGet},
        {"SDESSendLoc", &R::SDESSendLocGet},
        {"SDESSendNote", &R::SDESSendNoteGet},
        {"SDESSendTool", &R::SDESSendToolGet},
        {"MinRtcpPacketSize", &R::MinRtcpPacketSizeGet},
        {"WrongRtcpMacBytes", &R::WrongRtcpMacBytesGet},
        {"DisableRtcpReports", &R::DisableRtcpReportsGet},
        {"DisableRtcpBye", &R::DisableRtcpByeGet},
        {"InboundCaptureId", &R::InboundCaptureIdGet},
        {"OutboundCaptureId", &R::OutboundCaptureIdGet},
        {"EnableRtcpXr", &R::EnableRtcpXrGet},
    });
    return table;
}

bool RTCPProtocol::Finalize()
{
    // Destroys the session information and its results before the base finalizes. The getters and
    // setters use fImpl without a null check, so none of them may be called after this.
    fImpl.reset();
    return AbstractObject::Finalize();
}

// The returned pointer is not needed, but the replacement matters to callers: a session
// information pointer obtained before a refresh is no longer valid after it.
void RTCPProtocol::RefreshImpl() { SessionInfo(); }

RTCPSessionInfo* RTCPProtocol::SessionInfo()
{
    // The new object fetches its results while it is being constructed. If that throws, the swap
    // below is never reached and the previous session information stays in place.
    ChildObject<RTCPSessionInfo> made = MakeChildObject<RTCPSessionInfo>(*this);
    // Taken before the swap, since `made` holds the previous object afterwards.
    RTCPSessionInfo* info = made.Get();
    // The new one in place first; the previous one goes as its handle is dropped here.
    std::swap(fImpl->sessionInfo, made);
    return info;
}

BurstmillPort* RTCPProtocol::PortGet() const { return &fImpl->port; }

void RTCPProtocol::SessionCreate() {}
void RTCPProtocol::SessionDestroy() {}

// The steps are not undone when a later one fails. With a kept port of 0, if the address is
// accepted and port 5005 is refused, RemoteAddressGet returns the new address, RemotePortGet still
// returns 0 and sending is not started.
void RTCPProtocol::SessionAddDestination(const std::string& address, int port)
{
    RemoteAddressSet(address);
    RemotePortSet(port);
    RemoteSet<RtcpWire::StartOutbound>(*this);
}

void RTCPProtocol::SessionWatchRtpSession(RTPProtocol& rtp)
{
    // Only the remote id of `rtp` is passed on; no pointer to it is kept, so this endpoint does
    // not depend on the object's lifetime.
    RemoteSet<RtcpWire::WatchRTPSession>(*this, rtp.getRemoteId());
}

void RTCPProtocol::RemoteAddressSet(const std::string& address)
{
    // The field is handed over along with the value so that it is written only after the server
    // accepts. If the kept value is A and B is refused, the exception passes through here and the
    // getter still returns A. The other SendThenKeep setters work the same way.
    SendThenKeep<RtcpWire::SetRemoteIP>(*this, fImpl->remoteAddress, address);
}
std::string RTCPProtocol::RemoteAddressGet() const { return fImpl->remoteAddress; }

void RTCPProtocol::LocalPortSet(int value) { SendThenKeep<RtcpWire::SetLocalPort>(*this, fImpl->localPort, value); }
int RTCPProtocol::LocalPortGet() const { return fImpl->localPort; }
void RTCPProtocol::RemotePortSet(int value) { SendThenKeep<RtcpWire::SetRemotePort>(*this, fImpl->remotePort, value); }
int RTCPProtocol::RemotePortGet() const { return fImpl->remotePort; }
// An SSRC is an unsigned 32-bit number, so values up to 4294967295 occur, which a 32-bit int can't
// hold; hence long long. The range is not checked before sending.
void RTCPProtocol::LocalSSRCSet(long long value)
{
    SendThenKeep<RtcpWire::SetLocalSSRC>(*this, fImpl->localSSRC, value);
}
long long RTCPProtocol::LocalSSRCGet() const { return fImpl->localSSRC; }
// Kept apart from the clock rate, and neither is derived from the other. At 8000 Hz and 20 ms a
// packet spans 160 timestamp units, so a caller who changes one may have to set the other too.
void RTCPProtocol::PacketizationPeriodSet(int value)
{
    SendThenKeep<RtcpWire::SetPacketizationPeriod>(*this, fImpl->packetizationPeriod, value);
}
int RTCPProtocol::PacketizationPeriodGet() const { return fImpl->packetizationPeriod; }
void RTCPProtocol::SessionBandwidthSet(int value)
{
    SendThenKeep<RtcpWire::SetSessionBandwidth>(*this, fImpl->sessionBandwidth, value);
}
int RTCPProtocol::SessionBandwidthGet() const { return fImpl->sessionBandwidth; }
void RTCPProtocol::TimestampUnitSet(int value)
{
    SendThenKeep<RtcpWire::SetTimestampUnit>(*this, fImpl->timestampUnit, value);
}
int RTCPProtocol::TimestampUnitGet() const { return fImpl->timestampUnit; }
void RTCPProtocol::ControlTrafficFragSet(double value)
{
    SendThenKeep<RtcpWire::SetControlTrafficFrag>(*this, fImpl->controlTrafficFrag, value);
}
double RTCPProtocol::ControlTrafficFragGet() const { return fImpl->controlTrafficFrag; }
// Setting the text does not touch the matching send flag; that is a separate command, for this
// item and the other six. An empty text is sent like any other, and the getter then can't tell it
// from one never set.
void RTCPProtocol::SDESCNameSet(const std::string& value)
{
    SendThenKeep<RtcpWire::SetSDESCName>(*this, fImpl->cname, value);
}
const std::string& RTCPProtocol::SDESCNameGet() const { return fImpl->cname; }
void RTCPProtocol::SDESNameSet(const std::string& value)
{
    SendThenKeep<RtcpWire::SetSDESName>(*this, fImpl->name, value);
}
const std::string& RTCPProtocol::SDESNameGet() const { return fImpl->name; }
void RTCPProtocol::SDESEmailSet(const std::string& value)
{
    SendThenKeep<RtcpWire::SetSDESEmail>(*this, fImpl->email, value);
}
const std::string& RTCPProtocol::SDESEmailGet() const { return fImpl->email; }
void RTCPProtocol::SDESPhoneSet(const std::string& value)
{
    SendThenKeep<RtcpWire::SetSDESPhone>(*this, fImpl->phone, value);
}
const std::string& RTCPProtocol::SDESPhoneGet() const { return fImpl->phone; }
void RTCPProtocol::SDESLocSet(const std::string& value)
{
    SendThenKeep<RtcpWire::SetSDESLoc>(*this, fImpl->loc, value);
}
const std::string& RTCPProtocol::SDESLocGet() const { return fImpl->loc; }
void RTCPProtocol::SDESNoteSet(const std::string& value)
{
    SendThenKeep<RtcpWire::SetSDESNote>(*this, fImpl->note, value);
}
const std::string& RTCPProtocol::SDESNoteGet() const { return fImpl->note; }
void RTCPProtocol::SDESToolSet(const std::string& value)
{
    SendThenKeep<RtcpWire::SetSDESTool>(*this, fImpl->tool, value);
}
const std::string& RTCPProtocol::SDESToolGet() const { return fImpl->tool; }
void RTCPProtocol::SDESSendCNameSet(bool value)
{
    SendThenKeep<RtcpWire::SetSDESSendCName>(*this, fImpl->sendCName, value);
}
bool RTCPProtocol::SDESSendCNameGet() const { return fImpl->sendCName; }
void RTCPProtocol::SDESSendNameSet(bool value)
{
    SendThenKeep<RtcpWire::SetSDESSendName>(*this, fImpl->sendName, value);
}
bool RTCPProtocol::SDESSendNameGet() const { return fImpl->sendName; }
void RTCPProtocol::SDESSendEmailSet(bool value)
{
    SendThenKeep<RtcpWire::SetSDESSendEmail>(*this, fImpl->sendEmail, value);
}
bool RTCPProtocol::SDESSendEmailGet() const { return fImpl->sendEmail; }
void RTCPProtocol::SDESSendPhoneSet(bool value)
{
    SendThenKeep<RtcpWire::SetSDESSendPhone>(*this, fImpl->sendPhone, value);
}
bool RTCPProtocol::SDESSendPhoneGet() const { return fImpl->sendPhone; }
void RTCPProtocol::SDESSendLocSet(bool value) { SendThenKeep<RtcpWire::SetSDESSendLoc>(*this, fImpl->sendLoc, value); }
bool RTCPProtocol::SDESSendLocGet() const { return fImpl->sendLoc; }
void RTCPProtocol::SDESSendNoteSet(bool value)
{
    SendThenKeep<RtcpWire::SetSDESSendNote>(*this, fImpl->sendNote, value);
}
bool RTCPProtocol::SDESSendNoteGet() const { return fImpl->sendNote; }
void RTCPProtocol::SDESSendToolSet(bool value)
{
    SendThenKeep<RtcpWire::SetSDESSendTool>(*this, fImpl->sendTool, value);
}
bool RTCPProtocol::SDESSendToolGet() const { return fImpl->sendTool; }
// Sends the choice of cipher only; the key and pad go in their own commands. Each direction is set
// separately, and nothing here compares the two or checks that a key was given.
void RTCPProtocol::InboundEncryptionProtocolSet(EncryptionProtocol value)
{
    SendThenKeep<RtcpWire::Security::SetInboundEncryption>(*this, fImpl->inboundEncryption, value);
}
RTCPProtocol::EncryptionProtocol RTCPProtocol::InboundEncryptionProtocolGet() const { return fImpl->inboundEncryption; }
void RTCPProtocol::OutboundEncryptionProtocolSet(EncryptionProtocol value)
{
    SendThenKeep<RtcpWire::Security::SetOutboundEncryption>(*this, fImpl->outboundEncryption, value);
}
RTCPProtocol::EncryptionProtocol RTCPProtocol::OutboundEncryptionProtocolGet() const
{
    return fImpl->outboundEncryption;
}
void RTCPProtocol::InboundAuthenticationProtocolSet(AuthenticationProtocol value)
{
    SendThenKeep<RtcpWire::Security::SetInboundAuthentication>(*this, fImpl->inboundAuthentication, value);
}
RTCPProtocol::AuthenticationProtocol RTCPProtocol::InboundAuthenticationProtocolGet() const
{
    return fImpl->inboundAuthentication;
}
void RTCPProtocol::OutboundAuthenticationProtocolSet(AuthenticationProtocol value)
{
    SendThenKeep<RtcpWire::Security::SetOutboundAuthentication>(*this, fImpl->outboundAuthentication, value);
}
RTCPProtocol::AuthenticationProtocol RTCPProtocol::OutboundAuthenticationProtocolGet() const
{
    return fImpl->outboundAuthentication;
}
void RTCPProtocol::MinRtcpPacketSizeSet(int value)
{
    SendThenKeep<RtcpWire::SetMinRtcpPacketSize>(*this, fImpl->minRtcpPacketSize, value);
}
int RTCPProtocol::MinRtcpPacketSizeGet() const { return fImpl->minRtcpPacketSize; }
void RTCPProtocol::WrongRtcpMacBytesSet(bool value)
{
    SendThenKeep<RtcpWire::SetWrongRtcpMacBytes>(*this, fImpl->wrongRtcpMacBytes, value);
}
bool RTCPProtocol::WrongRtcpMacBytesGet() const { return fImpl->wrongRtcpMacBytes; }
void RTCPProtocol::DisableRtcpReportsSet(bool value)
{
    SendThenKeep<RtcpWire::SetDisableRtcpReports>(*this, fImpl->disableRtcpReports, value);
}
bool RTCPProtocol::DisableRtcpReportsGet() const { return fImpl->disableRtcpReports; }
void RTCPProtocol::DisableRtcpByeSet(bool value)
{
    SendThenKeep<RtcpWire::SetDisableRtcpBye>(*this, fImpl->disableRtcpBye, value);
}
bool RTCPProtocol::DisableRtcpByeGet() const { return fImpl->disableRtcpBye; }
void RTCPProtocol::EnableRtcpXrSet(bool value)
{
    SendThenKeep<RtcpWire::SetEnableRtcpXr>(*this, fImpl->enableRtcpXr, value);
}
bool RTCPProtocol::EnableRtcpXrGet() const { return fImpl->enableRtcpXr; }
void RTCPProtocol::OutboundCaptureIdSet(long long value)
{
    SendThenKeep<RtcpWire::SetOutboundCaptureId>(*this, fImpl->outboundCaptureId, value);
}
long long RTCPProtocol::OutboundCaptureIdGet() const { return fImpl->outboundCaptureId; }
// Uses RemoteSet instead of SendThenKeep so that the bytes never enter Impl. There is no getter,
// so a caller who needs the secret again must hold its own copy.
void RTCPProtocol::InboundSecretSet(const std::vector<unsigned char>& secret)
{
    RemoteSet<RtcpWire::Security::SetInboundSecret>(*this, secret);
}
void RTCPProtocol::InboundPadSet(const std::vector<unsigned char>& pad)
{
    RemoteSet<RtcpWire::Security::SetInboundPad>(*this, pad);
}
void RTCPProtocol::OutboundSecretSet(const std::vector<unsigned char>& secret)
{
    RemoteSet<RtcpWire::Security::SetOutboundSecret>(*this, secret);
}
void RTCPProtocol::OutboundPadSet(const std::vector<unsigned char>& pad)
{
    RemoteSet<RtcpWire::Security::SetOutboundPad>(*this, pad);
}
void RTCPProtocol::RtcpSequenceNumbersSet(const std::vector<int>& numbers)
{
    RemoteSet<RtcpWire::SetSequenceNumbers>(*this, numbers);
}

// A round trip on every call that can throw like any other command. Reading the full description
// includes this call, so that can fail too.
long long RTCPProtocol::InboundCaptureIdGet() const { return RemoteGet<RtcpWire::GetInboundCaptureId>(*this); }

// May change state despite its name. A first call makes capture A and a second returns A; once A
// is removed from the port, the next call makes B.
CaptureRawPacket* RTCPProtocol::InboundCaptureGet()
{
    if (CaptureRawPacket* capture = StillOnPort(fImpl->port, fImpl->inboundCapture)) {
        return capture;
    }
    // Cleared before the add, so if the port fails to make a capture, the handle is left empty
    // rather than holding the stale one.
    fImpl->inboundCapture.Reset();
    CaptureRawPacket* capture = fImpl->port.RxCaptureBasicAdd();
    fImpl->inboundCapture = proxy::Proxy<CaptureRawPacket>(capture);
    return capture;
}

CaptureRawPacket* RTCPProtocol::OutboundCaptureGet()
{
    if (CaptureRawPacket* capture = StillOnPort(fImpl->port, fImpl->outboundCapture)) {
        return capture;
    }
    // Same steps as for the inbound capture. The port gets the same call for both, so only the
    // handle that remembers a capture marks it as outbound.
    fImpl->outboundCapture.Reset();
    CaptureRawPacket* capture = fImpl->port.RxCaptureBasicAdd();
    fImpl->outboundCapture = proxy::Proxy<CaptureRawPacket>(capture);
    return capture;
}

void RTCPProtocol::CaptureRemove(CaptureRawPacket& capture)
{
    // Compared before the port destroys it; a handle already null matches nothing.
    const bool inbound = fImpl->inboundCapture.TryGet() == &capture;
    const bool outbound = !inbound && fImpl->outboundCapture.TryGet() == &capture;
    // `capture` may refer to a destroyed object after this, so the code below uses only the two
    // flags. If the call throws, both handles stay as they were.
    fImpl->port.RxCaptureBasicRemove(capture);
    if (inbound) {
        fImpl->inboundCapture.Reset();
    } else if (outbound) {
        fImpl->outboundCapture.Reset();
    }
}

} // namespace API
