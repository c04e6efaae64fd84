#pragma once

// Makes the gaps between its stream's frames follow a normal distribution of a
// given variance, as Stream.NormalDistributionTimingModifierAdd adds it.
//
// No server object of its own: every change is the stream-level command
// "Stream.SetNormalDistributionModifier". The cache changes only once the
// server accepted; the variance is passed on unchanged and is the server's to
// judge.
//
// Owned by its stream (Stream::NormalDistributionTimingModifierAdd). Dropping
// it sends nothing. Threads: the interpreter's thread only.

#include "api/core/Proxy.h"
#include "api/stream/AbstractModifier.h"

namespace API {

class NormalDistributionTimingModifier : public AbstractModifier,
                                         public proxy::Proxiable<NormalDistributionTimingModifier> {
public:
    static constexpr long long kDefaultVariance = 10000000;

    // Sends the default variance and waits; a failure propagates.
    explicit NormalDistributionTimingModifier(Stream& stream);

    bool Initialize() override;
    // Description attributes: "Variance".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // The variance of the gaps between the stream's frames around its
    // inter-frame gap, in square nanoseconds (10000000 at first). The setter
    // sends it and waits, keeping it once accepted; the getter sends nothing.
    void VarianceSet(long long variance);
    long long VarianceGet() const;

private:
    void Send(long long variance);

    long long fVariance = kDefaultVariance;
};

} // namespace API
