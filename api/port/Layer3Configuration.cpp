/*
 * Binds a layer 3 object to its port, forwards its life cycle to AbstractObject and checks address
 * texts locally.
 */
#include "api/port/Layer3Configuration.h"

#include "api/port/BurstmillPort.h"
#include "common/IPv4Address.h"
#include "common/IPv6Address.h"

namespace API {

Layer3Configuration::Layer3Configuration(BurstmillPort& port, const std::string& objectName)
    : AbstractObject(port, objectName), fPort(port)
{
}

bool Layer3Configuration::Initialize() { return AbstractObject::Initialize(); }

bool Layer3Configuration::Finalize() { return AbstractObject::Finalize(); }

bool Layer3Configuration::IsValidLayer3Address(const std::string& text)
{
    return Korbalux::IPv4Address::IsValidAddress(text) || Korbalux::IPv6Address::IsValidAddress(text);
}

} // namespace API
