#pragma once

// A receive analyser that reads a frame tag written by the transmit side (the
// latency analysers read the time stamp, the out-of-sequence analyser the
// sequence number). Its tag settings live on the server: each of the nine tag
// operations is one blocking remote call of the concrete analyser, and a server
// refusal propagates as the translated API exception. FrameTagRx is the
// script's view of these settings and forwards to these operations.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"
#include "communication/FrameTagRecords.h"

namespace API {

class TaggedRx : public AbstractObject {
public:
    TaggedRx(AbstractObject& parent, const std::string& objectName) : AbstractObject(parent, objectName) {}

    virtual void SetTagFormat(const packet::TagFormat& format) = 0;
    virtual void SetTagMetrics(const packet::TagMetrics& metrics) = 0;
    // Bytes from the end of the frame.
    virtual void SetTagPosition(unsigned int position) = 0;
    // Let the server restore its defaults.
    virtual void SetDefaultTagFormat() = 0;
    virtual void SetDefaultTagMetrics() = 0;
    virtual void SetDefaultTagPosition() = 0;
    // The server's current values.
    virtual packet::TagFormat GetTagFormat() const = 0;
    virtual packet::TagMetrics GetTagMetrics() const = 0;
    virtual unsigned int GetTagPosition() const = 0;
};

} // namespace API
