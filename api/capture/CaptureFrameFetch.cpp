#include "api/capture/CaptureFrameFetch.h"

#include <algorithm>
#include <sstream>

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
                                  const std::function<void(const Wire::FrameInfo&)>& take,
                                  const std::function<void(const std::vector<Wire::FrameInfo>&)>& check)
{
    FetchedFrames fetched;
    long long remaining = totalFrames - heldFrames;
    while (remaining > 0 && fetched.bytes < limitBytes) {
        const long long count = std::min(remaining, MaxFramesPerRequest);
        const Wire::CaptureResult reply = client.send<Wire::GetFrames>(capture, heldFrames + fetched.frames, count);
        const std::vector<Wire::FrameInfo>& received = reply.frames;
        RefuseFramesBeyondAsked(Korbalux::Communication::GetTypeName<Wire::GetFrames>(), received.size(), count);
        if (check) {
            check(received);
        }
        for (const Wire::FrameInfo& frame : received) {
            take(frame);
            ++fetched.frames;
            fetched.bytes += static_cast<long long>(frame.bytes.size());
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
