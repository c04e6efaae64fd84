/*
 * Supplies the time-stamp tag type and bodies for two pure virtuals, which derived classes can
 * still call explicitly.
 */
#include "api/rx/Latency.h"

namespace API {

Latency::Latency(AbstractObject& parent, const std::string& name) : TaggedRx(parent, name, FrameTagType::TimeStamp) {}

Latency::~Latency() = default;

bool Latency::Initialize() { return TaggedRx::Initialize(); }

bool Latency::Finalize() { return TaggedRx::Finalize(); }

} // namespace API
