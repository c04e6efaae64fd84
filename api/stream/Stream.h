#pragma once

// A transmit stream of a port, as BurstmillPort.TxStreamAdd makes it: between
// Start and Stop, the traffic server sends the stream's frames (FrameAdd), one
// inter-frame gap apart, a number of times (or until stopped), after an initial
// wait. Its counters are ResultGet and ResultHistoryGet; a stream can also join
// a schedule group.
//
// The client-side mirror of one stream object on the traffic server.
//
// The three settings are a client-side copy: "Stream.Create" carries none, so
// the copy starts at the server's defaults (100 frames, 10 ms, 0 ns); a setter
// sends, waits, and only then stores. Getters and the description send nothing.
//
// Owned by its port (BurstmillPort::TxStreamAdd / TxStreamRemove) through a
// ChildObject<Stream>. The stream owns its frames, its runtime status (made on
// first use and kept) and at most one timing and one stream-wide size modifier;
// the pointers it hands out stay valid until that child is dropped or replaced,
// or the stream goes.
//
// Teardown (Finalize): the runtime status, the timing modifier, the size
// modifier, then the frames from first to last (each frame sends its
// "Frame.Destroy"), then "Stream.Destroy"; nothing is awaited. A stream that is
// a schedule-group member leaves the group when it is destroyed.
//
// Errors: awaited commands raise the server's error as the connection
// translates it (a reply that cannot be decoded, an unexpected result code
// among them, as TechnicalError), or the connection's error; the stream's
// state is then unchanged.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/GroupSchedulableObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/stream/AbstractStream.h"
#include "rpc/ClientObject.h"

namespace API {

class AbstractModifier;
class BurstmillPort;
class Frame;
class MultipleBurstModifier;
class NormalDistributionTimingModifier;
class StreamGrowingSizeModifier;
class StreamRandomSizeModifier;
class StreamResultHistory;
class StreamResultSnapshot;
class StreamRuntimeStatus;

class Stream : public AbstractStream,
               public AbstractObject,
               public GroupSchedulableObject,
               public Owner,
               public Korbalux::RPC::ClientObject<Stream>,
               public proxy::Proxiable<Stream> {
public:
    // Sends "Stream.Create" with the port's id on the port's connection and
    // waits; a failure propagates and nothing is created.
    explicit Stream(BurstmillPort& port);
    // Without a Finalize before, drops the children (their own destroy commands
    // go out) but sends no "Stream.Destroy".
    ~Stream() override;

    bool Initialize() override;
    // Description attributes: "NumberOfFrames", "InterPacketGap", "InitialTimeToWait".
    const AttributeTable& DescriptionAttributes() const override;
    // Teardown as above. No operation may be called afterwards.
    bool Finalize() override;

    // The count of frames sent per start (-1: until stopped), as last
    // accepted by the server; sends nothing.
    long long NumberOfFramesGet() const override;
    // Sends "Stream.SetNumberOfFrames" and waits, then keeps the value; the
    // value is the server's to judge.
    void NumberOfFramesSet(long long count) override;
    // The gap between the starts of consecutive frames, in nanoseconds, as
    // last accepted by the server; sends nothing.
    long long InterFrameGapGet() const override;
    // Sends "Stream.SetInterFrameGap" (nanoseconds) and waits, then keeps the
    // value.
    void InterFrameGapSet(long long gapNs) override;
    // How long the stream waits between its start and its first frame, in
    // nanoseconds, as last accepted by the server; sends nothing.
    long long InitialTimeToWaitGet() const override;
    // Sends "Stream.SetInitialTimeToWait" (nanoseconds) and waits, then keeps
    // the value.
    void InitialTimeToWaitSet(long long waitNs) override;

    // Has the server start sending the stream ("Stream.Start") and waits for
    // its answer, not for the frames; the client keeps no running state
    // (StatusGet tells).
    void Start();
    // Has the server stop sending the stream ("Stream.Stop") and waits for
    // its answer; the client keeps no running state (StatusGet tells).
    void Stop();
    // Sends "Stream.ClearCounters" and waits; once the server cleared, the
    // snapshot and the history (where they exist) forget their counters.
    void ResultClear() override;

    // The cumulative counters and the sampled history: each made (and
    // refreshed once) on its first call, the same object afterwards, never
    // refreshed by these calls; a failed first refresh keeps nothing.
    StreamResultSnapshot* ResultGet() override;
    StreamResultHistory* ResultHistoryGet() override;

    // Creates a frame ("Frame.Create") and appends it; a failure adds nothing.
    Frame* FrameAdd();
    // The frames in creation order; a copy. Sends nothing.
    std::vector<Frame*> FrameGet();
    // Destroys the frame if this stream holds it ("Frame.Destroy", not
    // awaited); anything else is ignored.
    void FrameDestroy(Frame& frame);

    // The port the stream belongs to; sends nothing.
    BurstmillPort* PortGet();
    const BurstmillPort* PortGet() const;

    // The runtime status: made (and fetched once) on the first call, the same
    // object afterwards; a failed first fetch keeps nothing.
    StreamRuntimeStatus* StatusGet();

    // Timing modifier: a new multiple-burst (normal-distribution) one
    // configures the server, then replaces the held one (which sends nothing
    // when dropped). A failure keeps the held one.
    MultipleBurstModifier* MultipleBurstModifierAdd();
    NormalDistributionTimingModifier* NormalDistributionTimingModifierAdd();
    // The held timing modifier; TechnicalError "Stream id <id> has no timing
    // modifier" when none. Sends nothing.
    AbstractModifier* ModifierTimingGet();
    // Drops the held timing modifier, if any; sends nothing.
    void ModifierTimingDestroy();

    // Stream-wide size modifier (the older interface; frames have their own):
    // a new growing (random) one applies its defaults to every frame held now,
    // then replaces the held one. A failure keeps the held one.
    StreamGrowingSizeModifier* GrowingSizeModifierAdd();
    StreamRandomSizeModifier* RandomSizeModifierAdd();
    // The held size modifier, or None; sends nothing.
    AbstractModifier* ModifierFrameGet();
    // Drops the held size modifier, if any; sends nothing, and every frame keeps
    // its own size modifier.
    void ModifierFrameDestroy();

private:
    struct Impl;

    // As the owner of its results: the stream itself, and its history (made
    // on the first call).
    AbstractObject& NodeGet() override;
    const SampledHistory* SampledHistoryGet() override;

    // Present from construction until Finalize.
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
