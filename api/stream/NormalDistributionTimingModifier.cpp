/*
 * Keeps one variance and sends it to the owning stream, from the constructor with the default and
 * from the setter with the caller's value. Both go through Send, which reports failure by
 * throwing.
 */
#include "api/stream/NormalDistributionTimingModifier.h"

#include "api/core/RemoteSetting.h"
#include "api/stream/Stream.h"
#include "communication/commands/Stream.h"
#include "rpc/Client.h"

namespace API {

NormalDistributionTimingModifier::NormalDistributionTimingModifier(Stream& stream)
    : AbstractModifier(stream, "NormalDistributionTimingModifier", ModifierType::NormalDistributionTiming)
{
    // fVariance already holds this default through its initialiser, so object and server agree
    // once the call returns.
    Send(kDefaultVariance);
}

bool NormalDistributionTimingModifier::Initialize() { return AbstractModifier::Initialize(); }

const AttributeTable& NormalDistributionTimingModifier::DescriptionAttributes() const
{
    static const AttributeTable table =
        AbstractModifier::DescriptionAttributes().With<NormalDistributionTimingModifier>({
            {"Variance", &NormalDistributionTimingModifier::VarianceGet},
        });
    return table;
}

bool NormalDistributionTimingModifier::Finalize() { return AbstractModifier::Finalize(); }

void NormalDistributionTimingModifier::VarianceSet(long long variance)
{
    // The order matters: a throw here skips the store, so VarianceGet still returns the last
    // accepted value and a later description does not show a refused one.
    Send(variance);
    fVariance = variance;
}

long long NormalDistributionTimingModifier::VarianceGet() const { return fVariance; }

void NormalDistributionTimingModifier::Send(long long variance)
{
    const Stream& stream = *GetBurstmillStream();
    RemoteSet<Korbalux::Communication::Stream::SetNormalDistributionModifier>(stream, variance);
}

} // namespace API
