#pragma once

// What an RTP endpoint's server counted: one inbound result per source the
// session receives from (its reception state), and the sender's outbound
// result. No server counterpart of its own: it reads through its endpoint's
// connection and id, "RTP.GetInboundResults" and "RTP.GetOutboundResult".
//
// Made by the endpoint's Initialize, one per endpoint, and owned by it. A
// Refresh (or DescriptionGet) of it or an ancestor fetches the inbound results
// anew and then refreshes the outbound result, when it exists.
//
// Errors: the server's refusal as the connection translates it; a reply that
// cannot be read (a counter map whose id and value lists differ in length
// among them) is a TechnicalError naming the command. Threads: the
// interpreter's thread only.

#include <memory>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class RTPProtocol;
class RTPInboundResult;
class RTPOutboundResult;

class RTPSessionInfo : public AbstractObject, public proxy::Proxiable<RTPSessionInfo> {
public:
    // Sends nothing.
    explicit RTPSessionInfo(RTPProtocol& protocol);
    ~RTPSessionInfo() override;

    // Sends nothing: the base's.
    bool Initialize() override;
    // Drops the inbound results, then the outbound result; sends nothing.
    bool Finalize() override;
    // Fetches the inbound results anew (InboundResultGet).
    void RefreshImpl() override;

    // The endpoint it belongs to.
    RTPProtocol* GetRTPProtocol() const;

    // Sends "RTP.GetInboundResults" and returns one new result per source, in
    // the server's order; a reply holding a negative count is refused as
    // malformed (TechnicalError). The results of the previous call are
    // destroyed first, whatever the outcome: pointers it returned are invalid
    // after.
    std::vector<RTPInboundResult*> InboundResultGet();
    // The sender's counters, fetched once when made on the first call; the
    // same object afterwards (its Refresh fetches them again). A failed first
    // fetch keeps nothing and the next call tries again.
    RTPOutboundResult* OutboundResultGet();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
