/*
 * Finds a sample's place by asking its tree parent; a null parent or one that is no SampleHolder
 * gives nothing.
 */
#include "api/core/SamplePlace.h"

#include "api/core/BurstmillObject.h"

namespace API::Detail {

std::optional<SamplePlace> PlaceInHistory(const AbstractObject& sample)
{
    const auto* history = dynamic_cast<const SampleHolder*>(sample.ParentGet());
    return history != nullptr ? history->PlaceOf(sample) : std::nullopt;
}

} // namespace API::Detail
