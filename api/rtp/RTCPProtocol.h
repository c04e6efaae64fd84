#pragma once

// An RTCP endpoint: the client-side object of one RTCP session a server runs
// on a port. The server sends the compound reports (sender or receiver report
// and source description) and keeps what it hears; the endpoint creates its
// server counterpart, sends each setting, starts sending to a destination,
// names the RTP endpoint its reports describe, and reads the results through
// a session information made anew at each SessionInfo call and each refresh.
//
// Every setter sends its command, waits, and only then keeps the value, so a
// getter (and the description) returns the last value the server accepted,
// or the initial one, and never asks the server; only the inbound capture id
// is asked each time. Keys, pads and sequence numbers are sent and never
// kept, logged or described.
//
// The endpoint may make two raw packet captures on its port, an inbound and
// an outbound one, which the port owns; it remembers them by checked handle
// and hands one out again only while the port still holds it.
//
// Made only by its port (BurstmillPort::ProtocolRtcpAdd), which owns it; the
// port's destroy command removes it on the server, so it sends no destroy
// command. Errors: no setter checks its argument; the server's refusal
// arrives as the API exception of the connection's translation and leaves the
// kept value as it was. Threads: the interpreter's thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "communication/RTCPRecords.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class CaptureRawPacket;
class RTCPSessionInfo;
class RTPProtocol;

class RTCPProtocol : public AbstractObject,
                     public Korbalux::RPC::ClientObject<RTCPProtocol>,
                     public proxy::Proxiable<RTCPProtocol> {
public:
    using EncryptionProtocol = Korbalux::Communication::RTCP::EncryptionProtocol;
    using AuthenticationProtocol = Korbalux::Communication::RTCP::AuthenticationProtocol;

    // Sends "RTCP.Create" with the port's id on the port's connection and
    // waits; the server's refusal propagates and nothing is made.
    explicit RTCPProtocol(BurstmillPort& port);
    ~RTCPProtocol() override;

    // Sends nothing: the base's.
    bool Initialize() override;
    // The kept settings (the CNAME under "SDESCCName" and "SDESCName"), and
    // "InboundCaptureId", which asks the server.
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the session information; the captures stay with the port. Sends nothing.
    bool Finalize() override;
    // Makes a new session information (SessionInfo).
    void RefreshImpl() override;

    // A new session information, fetched once ("RTCP.GetInboundResults" then
    // "RTCP.GetOutboundResult"), in place of the previous one, which is then
    // destroyed with its results. A failure keeps the previous one.
    RTCPSessionInfo* SessionInfo();
    // The port that made it and owns it.
    BurstmillPort* PortGet() const;

    // Nothing to do: the server's endpoint receives from its creation. Sends
    // nothing.
    void SessionCreate();
    // Nothing to do: the endpoint goes with its port. Sends nothing.
    void SessionDestroy();
    // RemoteAddressSet, RemotePortSet, then "RTCP.StartOutbound"; the first
    // refusal stops it (what was accepted before stays kept).
    void SessionAddDestination(const std::string& address, int port);
    // Names `rtp` to the server as the RTP session the reports describe.
    void SessionWatchRtpSession(RTPProtocol& rtp);

    // The UDP port the endpoint receives on; 0 until set. Sent as set, kept once
    // accepted; the getter sends nothing.
    void LocalPortSet(int port);
    int LocalPortGet() const;
    // The UDP port the reports go to; 0 until set. Sent as set, kept once
    // accepted; the getter sends nothing.
    void RemotePortSet(int port);
    int RemotePortGet() const;
    // The destination's IP address as a text, sent unchanged ("RTCP.SetRemoteIP").
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    // The SSRC the reports are sent with.
    void LocalSSRCSet(long long ssrc);
    long long LocalSSRCGet() const;
    // Milliseconds of media per RTP packet.
    void PacketizationPeriodSet(int period);
    int PacketizationPeriodGet() const;
    // The session bandwidth, kilobits per second.
    void SessionBandwidthSet(int bandwidth);
    int SessionBandwidthGet() const;
    // The RTP clock rate, Hz.
    void TimestampUnitSet(int unit);
    int TimestampUnitGet() const;
    // The share of the session bandwidth for reports.
    void ControlTrafficFragSet(double fraction);
    double ControlTrafficFragGet() const;

    // The CNAME source-description item; the getter returns the kept text, valid
    // until Finalize and showing later accepted sets.
    void SDESCNameSet(const std::string& item);
    const std::string& SDESCNameGet() const;
    // The NAME source-description item; the getter returns the kept text.
    void SDESNameSet(const std::string& item);
    const std::string& SDESNameGet() const;
    // The EMAIL source-description item; the getter returns the kept text.
    void SDESEmailSet(const std::string& item);
    const std::string& SDESEmailGet() const;
    // The PHONE source-description item; the getter returns the kept text.
    void SDESPhoneSet(const std::string& item);
    const std::string& SDESPhoneGet() const;
    // The LOC (location) source-description item; the getter returns the kept
    // text.
    void SDESLocSet(const std::string& item);
    const std::string& SDESLocGet() const;
    // The NOTE source-description item; the getter returns the kept text.
    void SDESNoteSet(const std::string& item);
    const std::string& SDESNoteGet() const;
    // The TOOL source-description item; the getter returns the kept text.
    void SDESToolSet(const std::string& item);
    const std::string& SDESToolGet() const;
    // Whether the CNAME item goes into the reports.
    void SDESSendCNameSet(bool send);
    bool SDESSendCNameGet() const;
    // Whether the NAME item goes into the reports (send name).
    void SDESSendNameSet(bool send);
    bool SDESSendNameGet() const;
    // Whether the EMAIL item goes into the reports.
    void SDESSendEmailSet(bool send);
    bool SDESSendEmailGet() const;
    // Whether the PHONE item goes into the reports.
    void SDESSendPhoneSet(bool send);
    bool SDESSendPhoneGet() const;
    // Whether the LOC (location) item goes into the reports.
    void SDESSendLocSet(bool send);
    bool SDESSendLocGet() const;
    // Whether the NOTE item goes into the reports.
    void SDESSendNoteSet(bool send);
    bool SDESSendNoteGet() const;
    // Whether the TOOL item goes into the reports.
    void SDESSendToolSet(bool send);
    bool SDESSendToolGet() const;

    // The cipher of the reports received, as the server numbers it (0: none).
    void InboundEncryptionProtocolSet(EncryptionProtocol protocol);
    EncryptionProtocol InboundEncryptionProtocolGet() const;
    // The cipher of the reports sent, as the server numbers it (0: none).
    void OutboundEncryptionProtocolSet(EncryptionProtocol protocol);
    EncryptionProtocol OutboundEncryptionProtocolGet() const;
    // The authentication of the reports received, as the server numbers it (0:
    // none).
    void InboundAuthenticationProtocolSet(AuthenticationProtocol protocol);
    AuthenticationProtocol InboundAuthenticationProtocolGet() const;
    // The authentication of the reports sent, as the server numbers it (0: none).
    void OutboundAuthenticationProtocolSet(AuthenticationProtocol protocol);
    AuthenticationProtocol OutboundAuthenticationProtocolGet() const;

    // Bytes below which a compound report is padded.
    void MinRtcpPacketSizeSet(int size);
    int MinRtcpPacketSizeGet() const;
    // Reports go out with an authentication tag that does not match
    // ("RTCP.SetWrongRtcpMacBytes").
    void WrongRtcpMacBytesSet(bool wrong);
    bool WrongRtcpMacBytesGet() const;
    // Whether the endpoint sends no reports at all (disable).
    void DisableRtcpReportsSet(bool disable);
    bool DisableRtcpReportsGet() const;
    // Whether the endpoint sends no BYE packet when it ends (disable).
    void DisableRtcpByeSet(bool disable);
    bool DisableRtcpByeGet() const;
    // Whether the reports carry extended report (XR) blocks (enable).
    void EnableRtcpXrSet(bool enable);
    bool EnableRtcpXrGet() const;

    // The key for the reports received: sent, never kept, logged or described.
    void InboundSecretSet(const std::vector<unsigned char>& secret);
    // The pad for the reports received: sent, never kept, logged or described.
    void InboundPadSet(const std::vector<unsigned char>& pad);
    // The key for the reports sent: sent, never kept, logged or described.
    void OutboundSecretSet(const std::vector<unsigned char>& secret);
    // The pad for the reports sent: sent, never kept, logged or described.
    void OutboundPadSet(const std::vector<unsigned char>& pad);
    // The SRTCP sequence numbers (RTCP sequence numbers): sent, never kept, logged
    // or described.
    void RtcpSequenceNumbersSet(const std::vector<int>& numbers);

    // The server's capture ids for the reports sent and received. The
    // inbound one is asked of the server at every call ("RTCP.GetInboundCaptureId").
    void OutboundCaptureIdSet(long long id);
    long long OutboundCaptureIdGet() const;
    long long InboundCaptureIdGet() const;

    // The endpoint's inbound (outbound) capture: the one it made before while
    // the port still holds it, else a new one made on the port
    // (BurstmillPort::RxCaptureBasicAdd, whose failure propagates). Owned by the port.
    CaptureRawPacket* InboundCaptureGet();
    CaptureRawPacket* OutboundCaptureGet();
    // Removes `capture` from the port (ignored when the port lacks it) and
    // forgets it when it is the inbound or outbound one.
    void CaptureRemove(CaptureRawPacket& capture);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
