#pragma once

// A snapshot of what an RTCP endpoint heard and sent: one inbound result per
// remote source (with its report blocks as receiver details) and one outbound
// result. No server counterpart of its own: it reads through its endpoint's
// connection and id, "RTCP.GetInboundResults" then "RTCP.GetOutboundResult",
// when made and at each refresh, and rebuilds its children from the replies.
//
// Made only by RTCPProtocol::SessionInfo, which replaces the previous one.
// Errors: the server's refusal as the connection translates it; a reply that
// cannot be read is a TechnicalError naming the command. A failure while made
// leaves nothing; during a later refresh the inbound results may be gone or
// partly rebuilt and the outbound result keeps its previous values.
// Threads: the interpreter's thread only.

#include <memory>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class RTCPProtocol;
class RTCPInboundResult;
class RTCPOutboundResult;

class RTCPSessionInfo : public AbstractObject, public proxy::Proxiable<RTCPSessionInfo> {
public:
    // Fetches both results before it is complete; their failure propagates.
    explicit RTCPSessionInfo(RTCPProtocol& protocol);
    ~RTCPSessionInfo() override;

    // Sends nothing: the base's.
    bool Initialize() override;
    // Drops the outbound result, then the inbound results; sends nothing.
    bool Finalize() override;
    // Drops the inbound results, fetches both anew and rebuilds them.
    void RefreshImpl() override;

    // The current inbound results in the server's order; a new vector; no request.
    std::vector<RTCPInboundResult*> InboundResultsGet() const;
    // The current outbound result; no request.
    RTCPOutboundResult* OutboundResultsGet() const;
    // The endpoint it belongs to.
    RTCPProtocol* GetRTCPProtocol();
    const RTCPProtocol* GetRTCPProtocol() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
