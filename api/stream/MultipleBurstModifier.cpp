/*
 * Keeps a burst gap and a burst size and sends both to the stream together, whichever one changes.
 * The constructor and both setters go through Send, which addresses the command to the owning
 * stream. Each setter pairs its new value with the stored other one.
 */
#include "api/stream/MultipleBurstModifier.h"

#include "api/core/RemoteSetting.h"
#include "api/stream/Stream.h"
#include "common/Duration.h"
#include "communication/commands/Stream.h"
#include "rpc/Client.h"

namespace API {

MultipleBurstModifier::MultipleBurstModifier(Stream& stream)
    : AbstractModifier(stream, "MultipleBurstModifier", ModifierType::MultiBurst)
{
    // The member initialisers already hold these same defaults, so nothing is stored here. A throw
    // ends construction, and no modifier exists.
    Send(kDefaultInterBurstGapNs, kDefaultBurstSize);
}

bool MultipleBurstModifier::Initialize() { return AbstractModifier::Initialize(); }

const AttributeTable& MultipleBurstModifier::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractModifier::DescriptionAttributes().With<MultipleBurstModifier>({
        {"BurstSize", &MultipleBurstModifier::BurstSizeGet},
        {"InterBurstGap", [](const MultipleBurstModifier& self) { return Duration(self.InterBurstGapGet()); }},
    });
    return table;
}

bool MultipleBurstModifier::Finalize() { return AbstractModifier::Finalize(); }

void MultipleBurstModifier::InterBurstGapSet(long long gapNs)
{
    // Send comes before the store because it throws on failure. Setting a gap of 2000000000 at
    // first sends (2000000000, 100); if refused, the stored gap stays 1000000000.
    Send(gapNs, fBurstSize);
    fInterBurstGapNs = gapNs;
}

long long MultipleBurstModifier::InterBurstGapGet() const { return fInterBurstGapNs; }

void MultipleBurstModifier::BurstSizeSet(long long frames)
{
    Send(fInterBurstGapNs, frames);
    fBurstSize = frames;
}

long long MultipleBurstModifier::BurstSizeGet() const { return fBurstSize; }

void MultipleBurstModifier::Send(long long gapNs, long long frames)
{
    const Stream& stream = *GetBurstmillStream();
    RemoteSet<Korbalux::Communication::Stream::SetMultipleBurstModifier>(stream, gapNs, frames);
}

} // namespace API
