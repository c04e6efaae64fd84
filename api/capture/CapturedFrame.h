#pragma once

// One frame a capture received, as downloaded: the server's time stamp and
// the bytes without CRC. Never changes after construction and sends nothing.
// Made by the capture result snapshot, which owns it.

#include <cstddef>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class CapturedFrame : public AbstractObject, public proxy::Proxiable<CapturedFrame> {
public:
    CapturedFrame(AbstractObject& parent, long long timestampNs, std::vector<unsigned char> bytes);
    ~CapturedFrame() override;

    bool Initialize() override;
    // Described by "Length", "Timestamp" and "Bytes".
    const AttributeTable& DescriptionAttributes() const override;
    bool Finalize() override;

    // Nanoseconds, in the server's own epoch.
    long long TimestampGet() const { return fTimestampNs; }
    // The frame's bytes.
    const std::vector<unsigned char>& BufferGet() const { return fBytes; }
    std::size_t LengthGet() const { return fBytes.size(); }
    // Two lowercase hexadecimal digits per byte, nothing between.
    std::string BytesGet() const;

private:
    const long long fTimestampNs;
    const std::vector<unsigned char> fBytes;
};

} // namespace API
