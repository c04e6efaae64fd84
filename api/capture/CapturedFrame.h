#pragma once

// One frame a capture received, as CaptureResultSnapshot.FramesGet returns it:
// the server's time stamp and the frame's bytes without CRC. A script may also
// make one itself, from a time stamp and bytes.
//
// Never changes after construction and sends nothing. Made by the capture
// result snapshot, which owns it, or by a script, whose object owns it: such a
// frame is a description child of the parent it was given, which lists it
// without owning it (a parent that goes first leaves it without one).

#include <cstddef>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class CapturedFrame : public AbstractObject, public proxy::Proxiable<CapturedFrame> {
public:
    // A frame below `parent` (listed among its children in descriptions), with
    // its time stamp in nanoseconds and its bytes (any bytes-like object in
    // Python), kept as they are. Sends nothing.
    CapturedFrame(AbstractObject& parent, long long timestampNs, std::vector<unsigned char> bytes);
    ~CapturedFrame() override;

    bool Initialize() override;
    // Described by "Length", "Timestamp" and "Bytes".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // When the server received the frame, in nanoseconds of the server's own
    // epoch; sends nothing.
    long long TimestampGet() const { return fTimestampNs; }
    // The frame's bytes, without CRC; sends nothing.
    const std::vector<unsigned char>& BufferGet() const { return fBytes; }
    // The number of the frame's bytes, without CRC; sends nothing.
    std::size_t LengthGet() const { return fBytes.size(); }
    // The frame's bytes as text: two lowercase hexadecimal digits per byte,
    // nothing between; sends nothing.
    std::string BytesGet() const;

private:
    const long long fTimestampNs;
    const std::vector<unsigned char> fBytes;
};

} // namespace API
