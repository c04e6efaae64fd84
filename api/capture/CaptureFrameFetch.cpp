#include "api/capture/CaptureFrameFetch.h"

#include <algorithm>
#include <sstream>
#include <utility>

#include "api/core/PublicExceptions.h"
#include "rpc/CommandName.h"

namespace API::Detail {

namespace Wire = Korbalux::Communication::Capture;

void RefuseFramesBeyondAsked(const std::string& command, std::size_t receivedFrames, long long askedFrames)
{
    if (static_cast<long long>(receivedFrames) > askedFrames) {
        std::ostringstream text;
        text << '"' << command << "\": the server sent " << receivedFrames << " frames, more than the " << askedFrames
             << " asked for";
        throw TechnicalError(text.str());
    }
}

FetchedFrames FetchCapturedFrames(const Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& capture,
                                  long long heldFrames, long long totalFrames, long long limitBytes,
                                  const std::function<void(Wire::FrameInfo&&)>& take,
                                  const std::function<void(const std::vector<Wire::FrameInfo>&)>& check)
{
    FetchedFrames fetched;
    long long remaining = totalFrames - heldFrames;
    while (remaining > 0 && fetched.bytes < limitBytes) {
        const long long count = std::min(remaining, MaxFramesPerRequest);
        Wire::CaptureResult reply = client.send<Wire::GetFrames>(capture, heldFrames + fetched.frames, count);
        std::vector<Wire::FrameInfo>& received = reply.frames;
        RefuseFramesBeyondAsked(Korbalux::Communication::GetTypeName<Wire::GetFrames>(), received.size(), count);
        if (check) {
            check(received);
        }
        for (Wire::FrameInfo& frame : received) {
            ++fetched.frames;
            fetched.bytes += static_cast<long long>(frame.bytes.size());
            take(std::move(frame));
        }
        fetched.replied = true;
        fetched.refreshTimestampNs = reply.refreshTimestamp;
        if (received.empty()) {
            break;
        }
        remaining -= static_cast<long long>(received.size());
    }
    return fetched;
}

} // namespace API::Detail
