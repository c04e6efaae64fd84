/*
 * Decides whether a remote address text suits a port, by looking up the port's children in the
 * object table until one proves to be a layer-3 object.
 */
#include "sim/tcp/TcpObjects.h"

#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/Exceptions.h"
#include "sim/SimState.h"
#include "sim/port/IPv4Objects.h"
#include "sim/port/IPv6Objects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace Errors = Korbalux::Communication;

void CheckRemoteAddress(SimState& state, const PortObject& port, const std::string& address)
{
    for (const Korbalux::RPC::RemoteId& child : port.children()) {
        // The first layer-3 child settles the check; children after it are not looked at.
        if (state.objects().find<IPv4ProtocolObject>(child) != nullptr) {
            if (!Korbalux::IPv4Address::IsValidAddress(address)) {
                throw Errors::BadIPv4Address();
            }
            return;
        }
        if (state.objects().find<IPv6ProtocolObject>(child) != nullptr) {
            if (!Korbalux::IPv6Address::IsValidAddress(address)) {
                throw Errors::BadIPv6Address();
            }
            return;
        }
    }
    // Reached when no child is a layer-3 object: either family passes, and a text of neither
    // throws.
    if (!Korbalux::IPv4Address::IsValidAddress(address) && !Korbalux::IPv6Address::IsValidAddress(address)) {
        throw Errors::BadIPAddress();
    }
}

} // namespace sim
