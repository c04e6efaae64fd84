#pragma once

// The base of the stream-wide size modifiers (growing, random): the older
// interface that makes every frame of a stream vary in size. It has no server
// object: it keeps the settings, checks the frame sizes against the port, and
// copies the settings into the frame-level size modifier of each frame of the
// stream (api/frame/Frame.h), which talks to the server.
//
// Threads: the interpreter's thread only.

#include <string>

#include "api/stream/AbstractModifier.h"

namespace API {

class SizeModifier : public AbstractModifier {
public:
    // Frame-level size modifiers take 32-bit values: a stored setting outside
    // that range could only reach the frames truncated.
    static constexpr long long kSmallestValue = -2147483648LL;
    static constexpr long long kLargestValue = 2147483647LL;

    SizeModifier(Stream& stream, const std::string& objectName, ModifierType type);

    bool Initialize() override;
    bool Finalize() override;

    // Below 60 bytes (negative included): PrivateExceptions::FrameTooSmall,
    // nothing sent. Otherwise asks the port's largest MDL (one request, every
    // call): above it, PrivateExceptions::FrameSizeExceedsMDL. Both carry the
    // size.
    void checkSize(long long size) const;

protected:
    // PrivateExceptions::OutOfRange carrying the value when it does not fit the
    // frames' 32-bit setting; sends nothing.
    static void checkRange(long long value);
};

} // namespace API
