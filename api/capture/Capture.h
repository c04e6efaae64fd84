#pragma once

// What a port's captures share: they record the frames their port receives, and
// ResultGet gives the snapshot through which a script downloads and saves them.
// CaptureRawPacket is the one kind.
//
// Holds no state.

#include <string>

#include "api/rx/Rx.h"

namespace API {

class CaptureResultSnapshot;

class Capture : public Rx {
public:
    Capture(AbstractObject& parent, const std::string& name) : Rx(parent, name) {}
    ~Capture() override = default;

    // The name of the capture's file on the server ("Capture_<id>.out"), made
    // from the capture's server id; sends nothing.
    virtual std::string FileNameRemoteGet() = 0;
    // Has the server start recording the frames the port receives that pass
    // the filter, and waits for its answer.
    virtual void Start() = 0;
    // Has the server stop recording, and waits for its answer; the frames
    // recorded stay on the server for ResultGet.
    virtual void Stop() = 0;
    // The snapshot that downloads the recorded frames.
    virtual CaptureResultSnapshot* ResultGet() = 0;
};

} // namespace API
