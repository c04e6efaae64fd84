#pragma once

// The base of a port's captures: a receive object that records the frames its
// port receives and hands them out through a result snapshot. Holds no state.

#include <string>

#include "api/rx/Rx.h"

namespace API {

class CaptureResultSnapshot;

class Capture : public Rx {
public:
    Capture(AbstractObject& parent, const std::string& name) : Rx(parent, name) {}
    ~Capture() override = default;

    // The name of the capture's file on the server ("Capture_<id>.out").
    virtual std::string FileNameRemoteGet() = 0;
    virtual void Start() = 0;
    virtual void Stop() = 0;
    virtual CaptureResultSnapshot* ResultGet() = 0;
};

} // namespace API
