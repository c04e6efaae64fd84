#pragma once

// The download of a capture's frames ("Capture.GetFrames", at most
// MaxFramesPerRequest per request), apart from what keeps them, so that its
// bounds hold for any caller (CaptureResultSnapshot's refresh, alone or in a
// batch). Used on the calling thread; waits for the replies in order.

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "communication/commands/Capture.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"

namespace API::Detail {

struct FetchedFrames {
    long long frames = 0;
    long long bytes = 0;
    // The last reply's; nothing when no request was sent.
    bool replied = false;
    long long refreshTimestampNs = 0;
    // Stopped at `limitBytes` while frames up to `totalFrames` were still missing.
    bool limited = false;
};

inline constexpr long long MaxFramesPerRequest = 1000;
// Requests a download keeps outstanding, so that the server prepares the next
// frames while the client takes the last ones.
inline constexpr std::size_t RequestsInFlight = 4;
// How often a download asks whether it was interrupted, milliseconds: well
// within the time a Ctrl-C may take to be seen, rarely enough that asking
// (which takes the interpreter's lock back) costs the download nothing.
inline constexpr int InterruptionPollMs = 20;

// Raises TechnicalError naming `command` when a reply brought more frames
// than `askedFrames`.
void RefuseFramesBeyondAsked(const std::string& command, std::size_t receivedFrames, long long askedFrames);

// Asks for the frames from index `heldFrames` up to `totalFrames`, handing each
// to `take` in order (its bytes to keep), until one reply comes without frames or the frames taken
// reach `limitBytes` (the reply that crosses it is still taken whole). Up to
// RequestsInFlight requests are outstanding, but only while the frames they ask
// for cannot take the download past `limitBytes`; what is taken, and what is
// asked for as long as every reply is full, is what asking one by one gives. A reply
// with more frames than asked for raises TechnicalError naming the command,
// before any of its frames is taken; so does what `check` throws, which sees
// each reply's frames before any is taken. The interruption check
// (rpc/ReplyWait.h) is asked between replies, at most every
// InterruptionPollMs, also while replies come at once: when it reports one,
// WaitInterrupted ends the download, the frames taken before staying taken.
FetchedFrames FetchCapturedFrames(
    const Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& capture, long long heldFrames,
    long long totalFrames, long long limitBytes,
    const std::function<void(Korbalux::Communication::Capture::FrameInfo&&)>& take,
    const std::function<void(const std::vector<Korbalux::Communication::Capture::FrameInfo>&)>& check = {});

} // namespace API::Detail
