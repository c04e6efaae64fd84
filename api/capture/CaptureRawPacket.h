#pragma once

// A raw packet capture of a port, as BurstmillPort.RxCaptureBasicAdd makes it:
// between Start and Stop the server records the frames the port receives that
// pass a BPF filter text (FilterSet); ResultGet gives the snapshot that
// downloads them.
//
// This object sets the filter, starts and stops the recording, and owns the
// result snapshot that downloads the frames.
//
// Set-up costs two requests: "Capture.Add", then "Capture.SetFilter" with the
// empty text. The client keeps no run state: Start and Stop are always sent.
//
// Owned by its port (BurstmillPort::RxCaptureBasicAdd / ...Remove) through a
// ChildObject<CaptureRawPacket>. Errors: awaited commands raise the server's
// error as the connection translates it (a filter it cannot compile:
// BadFilter), or the connection's error.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <string>

#include "api/capture/Capture.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;

class CaptureRawPacket : public Capture,
                         public Korbalux::RPC::ClientObject<CaptureRawPacket>,
                         public proxy::Proxiable<CaptureRawPacket> {
public:
    // Sends "Capture.Add" with the port's id and waits; a failure propagates.
    explicit CaptureRawPacket(BurstmillPort& port);
    // Without a Finalize before, sends nothing.
    ~CaptureRawPacket() override;

    // Installs the empty filter (Rx::Initialize).
    bool Initialize() override;
    // Described by "Filter".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops the snapshot (which clears the capture on the server and waits),
    // then sends "Capture.Destroy" without waiting.
    bool Finalize() override;

    // Sent unchanged; kept once accepted. A refused filter keeps the previous.
    // The getter sends nothing.
    void FilterSet(const std::string& filter) override;
    std::string FilterGet() const override;

    std::string FileNameRemoteGet() override;
    // Sends "Capture.Start" and waits for the server to start recording; then
    // clears the snapshot, if there is one, on the server too ("Capture.Clear",
    // awaited), so that a new run does not mix with the frames of the last.
    void Start() override;
    // Sends "Capture.Stop" and waits for the server to stop recording; the
    // recorded frames stay there for the snapshot's next refresh.
    void Stop() override;
    // Made and refreshed on the first call; later calls return the same one.
    // A first refresh the refresh limit stopped short still makes it, then
    // raises DomainError saying how many frames it holds (once: the next call
    // returns it).
    CaptureResultSnapshot* ResultGet() override;

    // The most frame bytes one refresh of the result downloads, in bytes;
    // 1 GiB (1073741824 bytes) until set. Sends nothing.
    long long RefreshLimitGet() const;
    // Applies from the next refresh on. ConfigError (OutOfRange) for a limit
    // below 1 byte; sends nothing.
    void RefreshLimitSet(long long limitBytes);

private:
    struct Impl;

    // Present from construction until Finalize.
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
