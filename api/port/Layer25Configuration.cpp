/*
 * Stores the port reference for a layer-2.5 object; starting and finalising go straight to
 * AbstractObject, whose result is returned unchanged.
 */
#include "api/port/Layer25Configuration.h"

#include "api/port/BurstmillPort.h"

namespace API {

Layer25Configuration::Layer25Configuration(BurstmillPort& port, const std::string& objectName)
    : AbstractObject(port, objectName), fPort(port)
{
}

bool Layer25Configuration::Initialize() { return AbstractObject::Initialize(); }

bool Layer25Configuration::Finalize() { return AbstractObject::Finalize(); }

} // namespace API
