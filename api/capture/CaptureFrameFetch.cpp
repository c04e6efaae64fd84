#include "api/capture/CaptureFrameFetch.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <sstream>
#include <utility>

#include "api/core/PublicExceptions.h"
#include "rpc/CommandName.h"
#include "rpc/ReplyWait.h"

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
    struct Asked {
        Korbalux::RPC::Future<Wire::CaptureResult> reply;
        long long count;
    };
    FetchedFrames fetched;
    // The next frame to ask for, past those asked for already.
    long long next = heldFrames;
    long long framesInFlight = 0;
    std::size_t largestFrameBytes = 0;
    std::deque<Asked> inFlight;
    // Asking ahead stays within the limit even if every frame asked for is as
    // long as the longest one seen, so that no request goes out that the
    // one-by-one download would not have sent (the first is asked alone).
    const auto mayAsk = [&](long long count) {
        if (inFlight.empty()) {
            return fetched.bytes < limitBytes;
        }
        const auto largest = static_cast<long long>(largestFrameBytes);
        return largest > 0 && inFlight.size() < RequestsInFlight &&
               fetched.bytes + (framesInFlight + count) * largest < limitBytes;
    };
    // Replies that are there already are taken without a wait, and a wait is
    // where an interruption is seen: a fast download asks for it itself.
    const auto pollEvery = std::chrono::milliseconds(InterruptionPollMs);
    auto nextPoll = std::chrono::steady_clock::now() + pollEvery;
    for (;;) {
        while (next < totalFrames) {
            const long long count = std::min(totalFrames - next, MaxFramesPerRequest);
            if (!mayAsk(count)) {
                break;
            }
            inFlight.push_back(Asked{client.do_send_async<Wire::GetFrames>({capture, next, count}), count});
            next += count;
            framesInFlight += count;
        }
        if (inFlight.empty()) {
            break;
        }
        if (fetched.replied && std::chrono::steady_clock::now() >= nextPoll) {
            if (Korbalux::RPC::InterruptionRequested()) {
                throw Korbalux::RPC::WaitInterrupted();
            }
            nextPoll = std::chrono::steady_clock::now() + pollEvery;
        }
        Asked asked = std::move(inFlight.front());
        inFlight.pop_front();
        framesInFlight -= asked.count;
        Wire::CaptureResult reply = asked.reply.get();
        std::vector<Wire::FrameInfo>& received = reply.frames;
        RefuseFramesBeyondAsked(Korbalux::Communication::GetTypeName<Wire::GetFrames>(), received.size(), asked.count);
        if (check) {
            check(received);
        }
        for (Wire::FrameInfo& frame : received) {
            ++fetched.frames;
            fetched.bytes += static_cast<long long>(frame.bytes.size());
            largestFrameBytes = std::max(largestFrameBytes, frame.bytes.size());
            take(std::move(frame));
        }
        fetched.replied = true;
        fetched.refreshTimestampNs = reply.refreshTimestamp;
        if (received.empty()) {
            // The replies still to come answer questions the one-by-one
            // download would not have asked: dropped unread.
            break;
        }
        if (fetched.bytes >= limitBytes) {
            fetched.limited = heldFrames + fetched.frames < totalFrames;
            break;
        }
        if (static_cast<long long>(received.size()) < asked.count) {
            // The requests behind this one counted on a full reply: asked again
            // from where this one ended.
            inFlight.clear();
            framesInFlight = 0;
            next = heldFrames + fetched.frames;
        }
    }
    return fetched;
}

} // namespace API::Detail
