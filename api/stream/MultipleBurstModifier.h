#pragma once

// Makes its stream send bursts, as Stream.MultipleBurstModifierAdd adds it: a
// number of frames, then a gap from the end of one burst to the start of the
// next.
//
// No server object of its own: every change is the stream-level command
// "Stream.SetMultipleBurstModifier" carrying the complete setting (gap, burst
// size), so the unchanged value comes from the cache. The cache changes only
// once the server accepted; values are the server's to judge.
//
// Owned by its stream (Stream::MultipleBurstModifierAdd). Dropping it sends
// nothing. Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/stream/AbstractModifier.h"

namespace API {

class MultipleBurstModifier : public AbstractModifier, public proxy::Proxiable<MultipleBurstModifier> {
public:
    static constexpr long long kDefaultInterBurstGapNs = 1000000000;
    static constexpr long long kDefaultBurstSize = 100;

    // Sends the defaults (1 s, 100 frames) and waits; a failure propagates.
    explicit MultipleBurstModifier(Stream& stream);

    bool Initialize() override;
    // Description attributes: "BurstSize" and "InterBurstGap".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The gap from the end of one burst to the start of the next, in
    // nanoseconds (1 s at first). The setter sends the whole setting and
    // waits, keeping it once accepted; the getter sends nothing.
    void InterBurstGapSet(long long gapNs);
    long long InterBurstGapGet() const;
    // The number of frames per burst (100 at first). The setter sends the
    // whole setting and waits, keeping it once accepted; the getter sends
    // nothing.
    void BurstSizeSet(long long frames);
    long long BurstSizeGet() const;

private:
    void Send(long long gapNs, long long frames);

    long long fInterBurstGapNs = kDefaultInterBurstGapNs;
    long long fBurstSize = kDefaultBurstSize;
};

} // namespace API
