#pragma once

// The frame of a Roamling's stream, as StreamMobile.FrameAdd makes it: the UDP
// payload the device sends in each frame (PayloadSet); the device builds the
// headers from the stream's address and ports. A stream takes one frame.
//
// The client-side mirror of a frame the Hubstead makes under the stream.
//
// The payload is a client-side copy: it starts as 60 zero bytes (not sent)
// and follows PayloadSet once the server accepted the new bytes. The frame
// owns its cumulative counters, their history and its time-stamp tag, each
// made on first use and kept.
//
// Owned by its stream (StreamMobile::FrameAdd / FrameDestroy). Finalize sends
// "Frame.Destroy" without waiting; the children go afterwards, with the frame.
//
// Errors: awaited commands raise the server's error as the Hubstead
// connection translates it (a second frame on a stream: ConfigError, "Only one
// frame per stream is supported on a mobile device"). Threads: the
// interpreter's thread only; no lock.

#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class FrameResultHistory;
class FrameResultSnapshot;
class FrameTagTx;
class StreamMobile;

class FrameMobile : public AbstractObject,
                    public Owner,
                    public Korbalux::RPC::ClientObject<FrameMobile>,
                    public proxy::Proxiable<FrameMobile> {
public:
    // Sends "Frame.Create" with the stream's id on its connection and waits; a
    // failure propagates and nothing is created.
    explicit FrameMobile(StreamMobile& stream);
    ~FrameMobile() override;

    // Sends nothing.
    bool Initialize() override;
    // "Payload".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Frame.Destroy" without waiting.
    bool Finalize() override;

    // The payload as kept: two lower-case hexadecimal digits per byte, no
    // separator; sends nothing.
    std::string PayloadGet() const;
    // Takes hexadecimal text ("0x01 0x02", "0102", "01 02": blanks, tabs and
    // lower-case "0x" are skipped) and sends the bytes ("Frame.SetPayload");
    // the copy follows once the server accepted them. An odd number of digits
    // or a character that is no digit raises ConfigError quoting the text;
    // nothing is sent then.
    void PayloadSet(const std::string& bytes);

    // The stream the frame belongs to.
    StreamMobile* StreamGet() const;

    // The cumulative transmit counters ("Frame.GetCumulativeSnapshot"), made
    // and fetched once on the first call, then the same object unrefreshed.
    FrameResultSnapshot* ResultGet();
    // The sampled history, likewise.
    FrameResultHistory* ResultHistoryGet();
    // The time-stamp tag, made disabled on the first call ("Frame.EnableTag"),
    // then the same object.
    FrameTagTx* FrameTagTimeGet();
    // Sends "Frame.ClearCounters" and waits; once the server cleared, the
    // history and the snapshot (where they exist) forget their counters.
    void ResultClear();

private:
    // As the owner of its results and transmit tags: the frame itself, and
    // its history (made on the first call).
    AbstractObject& NodeGet() override;
    const SampledHistory* SampledHistoryGet() override;

    struct Impl;

    std::unique_ptr<Impl> fImpl;
};

} // namespace API
