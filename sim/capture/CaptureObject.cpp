/*
 * Subscribes to the frames arriving at one port and stores those that pass the filter, for clients
 * to read by index. start() sets the run's begin time and the subscription together and stop()
 * resets both, so either one tells whether the capture runs. Frames and totals outlast a stop;
 * clear() is what empties them.
 */
#include "sim/capture/CaptureObject.h"

#include <algorithm>

namespace sim {

namespace Wire = Korbalux::Communication::Capture;

CaptureObject::CaptureObject(TrafficEngine& traffic, Korbalux::RPC::RemoteId port)
    : traffic_(traffic), port_(std::move(port))
{
}

CaptureObject::~CaptureObject()
{
    // The subscribed callback holds this object's address, so it must not outlive the object.
    if (subscription_) {
        traffic_.unwatchFrames(*subscription_);
    }
}

// arrived() reads the filter for each frame, so a change during a run applies from the next frame
// on; frames already kept stay.
void CaptureObject::setFilter(const std::string& text) { filter_ = PacketFilter(text); }

void CaptureObject::start(long long nowNs)
{
    // A second subscription would overwrite the first one's id, which could then no longer be
    // ended.
    if (runningSinceNs_) {
        return;
    }
    runningSinceNs_ = nowNs;
    subscription_ = traffic_.watchFrames({port_}, {.received = true, .sent = false},
                                         [this](const TappedFrame& frame) { arrived(frame); });
}

void CaptureObject::stop(long long nowNs)
{
    if (!runningSinceNs_) {
        return;
    }
    earlierRunsNs_ += nowNs - *runningSinceNs_;
    runningSinceNs_.reset();
    traffic_.unwatchFrames(*subscription_);
    subscription_.reset();
}

void CaptureObject::clear(long long nowNs)
{
    frames_.clear();
    byteCount_ = 0;
    earlierRunsNs_ = 0;
    // A running capture keeps its subscription and goes on; its duration counts again from now.
    if (runningSinceNs_) {
        runningSinceNs_ = nowNs;
    }
}

void CaptureObject::arrived(const TappedFrame& frame)
{
    const std::vector<std::uint8_t>& bytes = *frame.bytes;
    // The filter sees the whole frame, before it is cut to the snapshot length.
    if (!filter_.matches(bytes)) {
        return;
    }
    const std::size_t kept = std::min(bytes.size(), kSnapshotLengthBytes);
    frames_.push_back(
        {frame.atNs, std::vector<unsigned char>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(kept))});
    // Counts the full length, not the kept one: a frame of 70000 bytes adds 70000 though 65535 are
    // stored.
    byteCount_ += static_cast<long long>(bytes.size());
}

Wire::Status CaptureObject::status(long long nowNs) const
{
    Wire::Status status;
    status[Wire::StatusInfoId::PacketCount] = static_cast<long long>(frames_.size());
    status[Wire::StatusInfoId::ByteCount] = byteCount_;
    // Frames leave simulated senders intact.
    status[Wire::StatusInfoId::ErrorCount] = 0;
    // A run from 1000 to 4000 and a second one begun at 6000 give 3000 + 500 when asked at 6500.
    status[Wire::StatusInfoId::Duration] = earlierRunsNs_ + (runningSinceNs_ ? nowNs - *runningSinceNs_ : 0);
    status[Wire::StatusInfoId::State] =
        static_cast<long long>(runningSinceNs_ ? Wire::State::Active : Wire::State::Inactive);
    return status;
}

std::vector<Wire::FrameInfo> CaptureObject::frames(long long first, long long count) const
{
    std::vector<Wire::FrameInfo> out;
    const auto size = static_cast<long long>(frames_.size());
    // Counted from `first` rather than compared with first + count, which a
    // huge count would overflow.
    for (long long index = std::max(first, 0LL); index < size && index - first < count; ++index) {
        out.push_back(frames_[static_cast<std::size_t>(index)]);
    }
    return out;
}

} // namespace sim
