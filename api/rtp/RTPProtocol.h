#pragma once

// An RTP endpoint: the client-side object of one RTP session a server runs on
// a port. The server sends and receives the packets; the endpoint creates its
// server counterpart, sends each setting, starts and stops reception, starts
// sending to a destination and reads back what the server received.
//
// Every setter sends its command, waits, and only then keeps the value, so a
// getter (and the description) returns the last value the server accepted, or
// the initial one, and never asks the server. Keys and pads are sent and never
// kept, logged or described; nor are the payload blocks.
//
// Made only by its port (BurstmillPort::ProtocolRtpAdd), which owns it. The
// port's destroy command removes the session on the server: the endpoint sends
// no destroy command of its own.
//
// Errors: no setter checks its argument; the server's refusal arrives as the
// API exception of the connection's translation and leaves the kept value as
// it was. Threads: the interpreter's thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "communication/RTPRecords.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class RTPSessionInfo;

// One block of payload a sender cycles through (OutboundPayloadBlockSet): the
// data, then the RTP payload type (0-127), the marker bit (0 or 1), the
// timestamp increment to the next packet in RTP units (0: the time between
// the packets at the media clock), and two reserved values (0).
struct RTPPayloadBlock {
    std::vector<unsigned char> data;
    int payloadType = 0;
    int marker = 0;
    int timestampIncrement = 0;
    int reserved1 = 0;
    int reserved2 = 0;
};

class RTPProtocol : public AbstractObject,
                    public Korbalux::RPC::ClientObject<RTPProtocol>,
                    public proxy::Proxiable<RTPProtocol> {
public:
    using EncryptionProtocol = Korbalux::Communication::RTP::EncryptionProtocol;
    using AuthenticationProtocol = Korbalux::Communication::RTP::AuthenticationProtocol;
    using PacketInfo = Korbalux::Communication::RTP::PacketInfo;

    // Sends "RTP.Create" with the port's id on the port's connection and
    // waits; the server's refusal propagates and nothing is made.
    explicit RTPProtocol(BurstmillPort& port);
    ~RTPProtocol() override;

    // Makes the session information (no request).
    bool Initialize() override;
    // Description attributes: "LocalPort", "RemoteAddress", "RemotePort",
    // "LocalSSRC" (the kept values).
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the session information; sends nothing.
    bool Finalize() override;

    // The session's reception state and sender counters; owned here. Sends
    // nothing. std::runtime_error "...: value not set." before Initialize.
    RTPSessionInfo* SessionInfo();
    // The port that made it and owns it.
    BurstmillPort* PortGet() const;

    // Starts reception ("RTP.StartInbound") unless this endpoint already did;
    // the flag changes only once the server accepted.
    void SessionCreate();
    // Stops reception ("RTP.StopInbound") when it was started here.
    void SessionDestroy();
    // RemoteAddressSet, RemotePortSet, then "RTP.StartOutbound"; the first
    // refusal stops it (what was accepted before stays kept).
    void SessionAddDestination(const std::string& address, int port);

    // The UDP port the session receives on; 0 until set.
    void LocalPortSet(int port);
    int LocalPortGet() const;
    // The UDP port the session sends to; 0 until set.
    void RemotePortSet(int port);
    int RemotePortGet() const;
    // The destination's IP address as a text, sent unchanged.
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    // The SSRC this session sends with; sent zero-extended as 64 bits. The
    // getter returns the low 32 bits (so 4294967295 reads -1).
    void LocalSSRCSet(unsigned int ssrc);
    int LocalSSRCGet() const;

    // Nanoseconds between two packets sent.
    void OutboundInterPacketGapSet(long long gap);
    long long OutboundInterPacketGapGet() const;
    // Bytes of RTP packet (header and payload) below which the payload is padded.
    void OutboundMinimumPacketSizeSet(int size);
    int OutboundMinimumPacketSizeGet() const;
    // The cipher and the authentication of the packets sent, as the server
    // numbers them (0: none).
    void OutboundEncryptionProtocolSet(EncryptionProtocol protocol);
    EncryptionProtocol OutboundEncryptionProtocolGet() const;
    void OutboundAuthenticationProtocolSet(AuthenticationProtocol protocol);
    AuthenticationProtocol OutboundAuthenticationProtocolGet() const;
    // The share (0 to 1) of packets the sender leaves out on purpose; their
    // sequence numbers are used all the same.
    void OutboundLossFractionSet(double fraction);
    double OutboundLossFractionGet() const;
    // The first RTP timestamp; the getter returns the low 32 bits.
    void OutboundInitialTimeStampSet(long long timestamp);
    unsigned int OutboundInitialTimeStampGet() const;
    // Packets go out with an authentication tag that does not match.
    void OutboundForceWrongMacSet(bool wrong);
    bool OutboundForceWrongMacGet() const;

    // The receiver's RTP clock rate, Hz (0: the server's default).
    void InboundTimeStampUnitsSet(double units);
    double InboundTimeStampUnitsGet() const;
    // The cipher and the authentication the packets received must have.
    void InboundEncryptionProtocolSet(EncryptionProtocol protocol);
    EncryptionProtocol InboundEncryptionProtocolGet() const;
    void InboundAuthenticationProtocolSet(AuthenticationProtocol protocol);
    AuthenticationProtocol InboundAuthenticationProtocolGet() const;
    // Received packets the server keeps for InboundGetLastPackets. Not kept here.
    void InboundPayloadBufferSizeSet(int size);

    // Keys and pads, outbound and inbound: sent byte for byte, never kept,
    // logged or described.
    void OutboundSecretSet(const std::vector<unsigned char>& secret);
    void OutboundPadSet(const std::vector<unsigned char>& pad);
    void InboundSecretSet(const std::vector<unsigned char>& secret);
    void InboundPadSet(const std::vector<unsigned char>& pad);

    // Appends `source` to the contributing sources (-1 empties the list) and
    // sends the whole list; the list changes only once the server accepted.
    void OutboundContribSourceAdd(long long source);
    // A copy of the list.
    std::vector<long long> OutboundContribSourceGet() const;

    // The blocks the sender cycles through, in order; not kept here.
    void OutboundPayloadBlockSet(const std::vector<RTPPayloadBlock>& blocks);

    // The last `count` packets the server kept (sent unchanged), oldest first.
    std::vector<PacketInfo> InboundGetLastPackets(int count);
    // The payload of each of InboundGetLastPackets(count), in the same order.
    std::vector<std::vector<unsigned char>> InboundGetLastPayload(int count);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
