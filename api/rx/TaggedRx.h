#pragma once

// What a port's analysers that read a frame tag share (the latency analysers
// read the time stamp, the out-of-sequence analyser the sequence number): their
// tag settings (FrameTagGet, FrameTagSet, FrameTagDefaultSet), which live on
// the server.
//
// Its tag settings live on the server: each of the nine tag operations is one
// blocking remote call of the concrete analyser, and a server refusal
// propagates as the translated API exception. FrameTagRx is the script's view
// of these settings and forwards to these operations.
//
// The receiver owns its receive tag (a child in the object tree), made on first
// use and kept until Finalize; pointers handed out stay valid until then.
//
// Threads: the API thread only.

#include <memory>
#include <string>

#include "api/frame/FrameTagType.h"
#include "api/rx/Rx.h"
#include "communication/FrameTagRecords.h"

namespace API {

class FrameTagRx;
class FrameTagTx;

class TaggedRx : public Rx {
public:
    // Sends nothing; the receive tag comes with the first FrameTagGet.
    TaggedRx(AbstractObject& parent, const std::string& name, FrameTagType type);
    ~TaggedRx() override;

    bool Initialize() override = 0;
    // Finalises the receive tag (if any), then the Rx part.
    bool Finalize() override = 0;

    // Sends the receive tag's format and waits.
    virtual void SetTagFormat(const packet::TagFormat& format) = 0;
    // Sends the receive tag's metrics (length and alignment) and waits.
    virtual void SetTagMetrics(const packet::TagMetrics& metrics) = 0;
    // Sends where the receive tag starts, in bytes from the end of the frame,
    // and waits.
    virtual void SetTagPosition(unsigned int position) = 0;
    // Lets the server restore its default tag format (metrics, position), and
    // waits.
    virtual void SetDefaultTagFormat() = 0;
    virtual void SetDefaultTagMetrics() = 0;
    virtual void SetDefaultTagPosition() = 0;
    // The server's current tag format (metrics, position), asked every time.
    virtual packet::TagFormat GetTagFormat() const = 0;
    virtual packet::TagMetrics GetTagMetrics() const = 0;
    virtual unsigned int GetTagPosition() const = 0;

    // Whether the analyser reads a time-stamp or a sequence-number tag; sends
    // nothing.
    FrameTagType TagTypeGet() const;

    // The receive tag, made on the first call (sends nothing itself); a failure
    // keeps nothing and the next call tries again.
    FrameTagRx* FrameTagGet();
    // Takes over format, metrics and position of a transmit tag of the same
    // type: all three are read first (a failing read changes nothing), then
    // applied in that order (a failing step keeps the earlier ones).
    // PrivateExceptions::InvalidArgumentException "FrameTag is of incorrect
    // Type", with nothing read or made, when the types differ.
    void FrameTagSet(FrameTagTx& tag);
    // Restores the server's default format, metrics and position, in that order.
    void FrameTagDefaultSet();

private:
    struct Impl;

    // Present from construction until Finalize.
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
