/*
 * Stores the stream and the kind once, at construction, and also makes the stream the parent;
 * derived constructors can therefore already reach the stream, which they need to send their
 * default settings.
 */
#include "api/stream/AbstractModifier.h"

#include "api/stream/Stream.h"

namespace API {

AbstractModifier::AbstractModifier(Stream& stream, const std::string& objectName, ModifierType type)
    : AbstractObject(stream, objectName), fStream(&stream), fType(type)
{
}

bool AbstractModifier::Initialize() { return AbstractObject::Initialize(); }

bool AbstractModifier::Finalize() { return AbstractObject::Finalize(); }

Stream* AbstractModifier::GetBurstmillStream() { return fStream; }

const Stream* AbstractModifier::GetBurstmillStream() const { return fStream; }

ModifierType AbstractModifier::GetModifierType() const { return fType; }

} // namespace API
