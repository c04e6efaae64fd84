/*
 * Destroys traffic objects singly or all together by dropping their owning handles.
 */
#include "api/hubstead/RoamlingTrafficLists.h"

#include <algorithm>

namespace API::Detail {

void RoamlingTrafficLists::Remove(RoamlingTrafficKind kind, const AbstractObject& object)
{
    std::vector<ChildObject<AbstractObject>>& objects = list(kind);
    const auto found =
        std::find_if(objects.begin(), objects.end(), [&object](const auto& handle) { return handle.Get() == &object; });
    if (found == objects.end()) {
        return;
    }
    // Keeps the object alive past the erase, so it dies once the list no longer holds it.
    ChildObject<AbstractObject> handle = std::move(*found);
    objects.erase(found);
}

void RoamlingTrafficLists::Clear()
{
    for (std::vector<ChildObject<AbstractObject>>& objects : lists_) {
        for (ChildObject<AbstractObject>& handle : objects) {
            // Fixes the front-to-back order, which vector::clear leaves unspecified.
            handle = ChildObject<AbstractObject>();
        }
        objects.clear();
    }
}

} // namespace API::Detail
