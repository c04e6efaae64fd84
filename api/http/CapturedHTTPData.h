#pragma once

// The HTTP data the traffic server captured for an HTTP client's request,
// header and payload together, as HTTPClient.CaptureGet returns it once capture
// is on (HTTPClient.CaptureEnable). A copy taken once: a fresh copy needs a
// fresh CaptureGet.
//
// Copied whole from the server ("HTTP.Client.GetCapture") when the object is
// made; it never changes afterwards and Refresh fetches nothing.
//
// Made and owned by its HTTPClient (CaptureGet; CaptureClear and the next
// CaptureGet drop it). It has no server object: nothing is sent when it goes.
// Threads: the interpreter's thread only; no lock.

#include <cstddef>
#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class HTTPClient;

class CapturedHTTPData : public AbstractObject, public proxy::Proxiable<CapturedHTTPData> {
public:
    // Fetches the capture and waits; the server's or the connection's error
    // propagates and nothing is made.
    explicit CapturedHTTPData(HTTPClient& client);
    ~CapturedHTTPData() override;

    bool Initialize() override;
    // "Size": the captured bytes as a data size.
    const AttributeTable& DescriptionAttributes() const override;
    // Releases the bytes; sends nothing.
    bool Finalize() override;

    // Bytes held, header and payload.
    std::size_t HttpSizeGet() const;
    // The captured bytes exactly as the server sent them (any byte values); in
    // Python a text decoded as UTF-8 with the 'surrogateescape' error handler,
    // so every byte survives.
    const std::string& HttpBytesGet() const;
    // Writes exactly the captured bytes to `fileName`, replacing what it held;
    // the file is readable and writable by its owner only. A file that
    // cannot be written raises ConfigError naming it and the system's reason,
    // and leaves the name as it was.
    void HttpBytesSave(const std::string& fileName) const;

private:
    std::unique_ptr<std::string> fBytes;
};

} // namespace API
