/*
 * Gives the pure virtual Initialize and Finalize bodies, which derived triggers reach through
 * Traits::Base.
 */
#include "api/rx/Trigger.h"

namespace API {

Trigger::Trigger(AbstractObject& parent, const std::string& name) : Rx(parent, name) {}

Trigger::~Trigger() = default;

bool Trigger::Initialize() { return Rx::Initialize(); }

bool Trigger::Finalize() { return Rx::Finalize(); }

} // namespace API
