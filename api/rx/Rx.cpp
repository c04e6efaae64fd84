/*
 * Gives analysers a common set-up: an empty filter through the concrete FilterSet, then the base
 * Initialize.
 */
#include "api/rx/Rx.h"

namespace API {

Rx::Rx(AbstractObject& parent, const std::string& name) : AbstractObject(parent, name) {}

Rx::~Rx() = default;

bool Rx::Initialize()
{
    FilterSet("");
    return AbstractObject::Initialize();
}

bool Rx::Finalize() { return AbstractObject::Finalize(); }

} // namespace API
