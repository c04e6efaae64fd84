/*
 * The one port pointer goes both to AbstractObject's constructor and to the field behind PortGet;
 * Initialize and Finalize only forward.
 */
#include "api/port/Layer2Configuration.h"

#include "api/port/BurstmillPort.h"

namespace API {

Layer2Configuration::Layer2Configuration(BurstmillPort* port, const std::string& objectName)
    : AbstractObject(port, objectName), fPort(port)
{
}

bool Layer2Configuration::Initialize() { return AbstractObject::Initialize(); }

bool Layer2Configuration::Finalize() { return AbstractObject::Finalize(); }

} // namespace API
