#pragma once

// A raw packet capture of one port: while running, every frame that arrives at
// the port and passes the filter is kept (at most the snapshot length of its
// bytes) with its arrival time, until cleared: the streams' packets and the
// frames the control-plane families send it (sim/traffic/FrameTap.h), in time
// order. Clients fetch the frames by index, in parts. A child of its port,
// going with it.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

#include "communication/commands/Capture.h"
#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/rx/PacketFilter.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

class CaptureObject : public SimObject {
public:
    static constexpr std::string_view kKind = "capture";
    // Bytes kept of each frame.
    static constexpr std::size_t kSnapshotLengthBytes = 65535;

    CaptureObject(TrafficEngine& traffic, Korbalux::RPC::RemoteId port);
    ~CaptureObject() override;

    // Throws RefusedFilter (BadFilter) and keeps the previous filter.
    void setFilter(const std::string& text);
    // Starting a running capture or stopping a stopped one changes nothing.
    void start(long long nowNs);
    void stop(long long nowNs);
    void clear(long long nowNs);

    Korbalux::Communication::Capture::Status status(long long nowNs) const;
    // At most `count` frames from index `first`; fewer past the end.
    std::vector<Korbalux::Communication::Capture::FrameInfo> frames(long long first, long long count) const;

private:
    void arrived(const TappedFrame& frame);

    TrafficEngine& traffic_;
    const Korbalux::RPC::RemoteId port_;
    PacketFilter filter_{""};
    std::vector<Korbalux::Communication::Capture::FrameInfo> frames_;
    long long byteCount_ = 0;
    // Run time before the current run, and when the current run began.
    long long earlierRunsNs_ = 0;
    std::optional<long long> runningSinceNs_;
    std::optional<std::uint64_t> subscription_;
};

} // namespace sim
