#pragma once

// One frame of a transmit stream, as Stream.FrameAdd makes it: the bytes the
// stream sends for it (an Ethernet frame without its CRC, BytesSet), switches
// that make the server recompute header fields before each transmission, and
// what varies it: a field modifier, a size modifier, and the transmit tags (a
// time stamp, a sequence number) that receive analysers read.
//
// Every frame mirrors one server object created by "Frame.Create"; every call
// except the getters is a remote call through the stream's connection that
// blocks until the reply, and a server refusal arrives as the translated API
// exception. Contents and switches are cached on the client: the getters and
// the description send nothing.
//
// Owned by its stream (Stream::FrameAdd / FrameDestroy) through a
// ChildObject<Frame>. Children (modifiers, tags) are owned by the frame;
// the getters hand out non-owning pointers that stay valid until the child is
// dropped or replaced, or the frame goes.
//
// Threads: the API thread only; no lock.

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class Stream;
class FrameTagTx;
class FrameFieldModifier;
class FrameFieldModifierIncremental;
class FrameFieldModifierRandom;
class FrameResultHistory;
class FrameResultSnapshot;
class FrameSizeModifier;
class FrameSizeModifierGrowing;
class FrameSizeModifierRandom;

class Frame : public AbstractObject,
              public Owner,
              public Korbalux::RPC::ClientObject<Frame>,
              public proxy::Proxiable<Frame> {
public:
    // Sends "Frame.Create" on the stream's server and waits, then reads each
    // switch whose Get command the server lists (a switch the server does not
    // list starts false). A failure propagates; when the server object was
    // already created it is destroyed again ("Frame.Destroy", not awaited).
    // The new frame holds 60 zero bytes on the client; nothing is sent for them.
    explicit Frame(Stream& stream);
    ~Frame() override;

    // The stream the frame belongs to; sends nothing.
    Stream* StreamGet();
    const Stream* StreamGet() const;

    // Sends nothing.
    bool Initialize() override;
    // The frame's bytes and its switches, read from the cache.
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Frame.Destroy" without waiting; never throws. The children are
    // released afterwards, by the destructor, so a held field modifier's destroy
    // command follows the frame's.
    bool Finalize() override;

    // Hexadecimal text, blanks ignored, "0x" prefixes allowed ("0x0A 0b").
    // An odd digit count throws PrivateExceptions::InvalidArgumentException, a
    // non-hexadecimal character PrivateExceptions::OutOfRange; both send
    // nothing and keep the contents. Otherwise "Frame.SetBytes" is sent and
    // awaited; the cached contents change only once the server accepted, so a
    // refusal (FrameTooSmall, FrameSizeExceedsMDL, BadFrameLength, ...) or a
    // lost connection keeps the old contents.
    void BytesSet(const std::string& bytes);
    // The frame's bytes as last accepted by the server, as lower-case
    // hexadecimal without separators; sends nothing.
    std::string BytesGet() const;

    // Whether the server fills in the layer 3 checksum (the IPv4 header checksum)
    // of each frame it sends, from the frame's bytes as they go out.
    // SetL3AutoChecksum and L3AutoChecksumEnable are one call: it sends the switch
    // and waits, the cached switch changing only once the server accepted it.
    // IsL3AutoChecksumEnabled and L3AutoChecksumGet are one call too: the getter
    // sends nothing.
    void SetL3AutoChecksum(bool enable);
    void L3AutoChecksumEnable(bool enable);
    bool IsL3AutoChecksumEnabled() const;
    bool L3AutoChecksumGet() const;

    // Whether the server fills in the layer 3 length (the IPv4 total length or IPv6
    // payload length) of each frame it sends, from the frame's bytes as they go
    // out. SetL3AutoLength and L3AutoLengthEnable are one call: it sends the switch
    // and waits, the cached switch changing only once the server accepted it.
    // IsL3AutoLengthEnabled and L3AutoLengthGet are one call too: the getter sends
    // nothing.
    void SetL3AutoLength(bool enable);
    void L3AutoLengthEnable(bool enable);
    bool IsL3AutoLengthEnabled() const;
    bool L3AutoLengthGet() const;

    // Whether the server fills in the layer 4 checksum (UDP, TCP, ICMP) of each
    // frame it sends, from the frame's bytes as they go out. SetL4AutoChecksum and
    // L4AutoChecksumEnable are one call: it sends the switch and waits, the cached
    // switch changing only once the server accepted it. IsL4AutoChecksumEnabled and
    // L4AutoChecksumGet are one call too: the getter sends nothing.
    void SetL4AutoChecksum(bool enable);
    void L4AutoChecksumEnable(bool enable);
    bool IsL4AutoChecksumEnabled() const;
    bool L4AutoChecksumGet() const;

    // Whether the server fills in the layer 4 length (the UDP length) of each frame
    // it sends, from the frame's bytes as they go out. SetL4AutoLength and
    // L4AutoLengthEnable are one call: it sends the switch and waits, the cached
    // switch changing only once the server accepted it. IsL4AutoLengthEnabled and
    // L4AutoLengthGet are one call too: the getter sends nothing.
    void SetL4AutoLength(bool enable);
    void L4AutoLengthEnable(bool enable);
    bool IsL4AutoLengthEnabled() const;
    bool L4AutoLengthGet() const;

    // The frame's time-stamp and sequence-number transmit tags, created on the
    // first call and the same object afterwards. A failed creation leaves the
    // slot empty, so the next call tries again.
    FrameTagTx* FrameTagTimeGet();
    FrameTagTx* FrameTagSequenceGet();

    // Sends "Frame.ClearCounters" and waits; once the server cleared, the
    // history, the snapshot and the size modifier's results (where they
    // exist) forget their counters.
    void ResultClear();

    // The cumulative counters and the sampled history: each made (and
    // refreshed once) on its first call, the same object afterwards, never
    // refreshed by these calls; a failed first refresh keeps nothing.
    FrameResultSnapshot* ResultGet();
    FrameResultHistory* ResultHistoryGet();

    // Field modifier: at most one, of either kind, the incremental or the
    // random one. Adding while one is held throws
    // Korbalux::Communication::UnsupportedConfig ("Multiple Frame Field
    // Modifiers") and sends nothing. A server without the kind's Add command
    // gives UnsupportedFeature ("Frame Field Modifiers"). A creation that fails
    // after the server created the modifier destroys it again on the server.
    FrameFieldModifierIncremental* ModifierFieldIncrementalAdd();
    FrameFieldModifierRandom* ModifierFieldRandomAdd();
    // The held field modifier as T (FrameFieldModifier or one of its kinds), or
    // null. T must be complete where this is used (include its header).
    template <typename T>
    T* ModifierFieldGet() const
    {
        return dynamic_cast<T*>(heldFieldModifier());
    }
    // The held field modifier in a list of one when it is the incremental
    // (random) kind, else an empty list; sends nothing.
    std::vector<FrameFieldModifierIncremental*> ModifierFieldIncrementalGet() const;
    std::vector<FrameFieldModifierRandom*> ModifierFieldRandomGet() const;
    // Drop the held incremental (random) field modifier when it is `modifier`
    // (its destroy command is sent, not awaited). A modifier this frame does
    // not hold (another frame's, or any when none is held) is left alone and
    // nothing is sent.
    void ModifierFieldIncrementalDestroy(FrameFieldModifierIncremental& modifier);
    void ModifierFieldRandomDestroy(FrameFieldModifierRandom& modifier);

    // Size modifier: at most one, of either kind, the growing or the random
    // one. Set creates a new one (which checks its default sizes against the
    // port and configures the server) and only then replaces the held one; a
    // failure keeps the held one.
    FrameSizeModifierGrowing* ModifierSizeGrowingSet();
    FrameSizeModifierRandom* ModifierSizeRandomSet();
    // The held size modifier of either kind, or None; sends nothing.
    FrameSizeModifier* ModifierSizeGet() const;
    // The held size modifier when it is the growing kind, else None; sends
    // nothing.
    FrameSizeModifierGrowing* ModifierSizeGrowingGet() const;
    // The held size modifier when it is the random kind, else None; sends
    // nothing.
    FrameSizeModifierRandom* ModifierSizeRandomGet() const;
    // Drop the held growing (random) size modifier when it is `modifier`
    // (nothing is sent); a modifier this frame does not hold is left alone.
    void ModifierSizeGrowingDestroy(FrameSizeModifierGrowing& modifier);
    void ModifierSizeRandomDestroy(FrameSizeModifierRandom& modifier);

    class Impl;

private:
    // As the owner of its results and transmit tags: the frame itself, and
    // its history (made on the first call).
    AbstractObject& NodeGet() override;
    const SampledHistory* SampledHistoryGet() override;

    FrameFieldModifier* heldFieldModifier() const;

    std::unique_ptr<Impl> fImpl;
};

} // namespace API
