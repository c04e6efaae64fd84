/*
 * Ties a port object's lifetime to its counterpart on the server. The create request runs inside
 * the constructor's initializer list, because the ClientObject base needs the returned id, and
 * later commands address the port by that id. Finalize sends the destroy command and then lets the
 * base class finish; the destructor here adds no command of its own.
 */
#include "api/BurstmillPort.h"

#include <string>
#include <tuple>

#include "api/BurstmillInterface.h"
#include "api/PhysicalInterface.h"
#include "common/Utils.h"
#include "rpc/Client.h"

namespace Korbalux::Communication::Port {

// Interface id and the creating client's identity; the new port's id.
struct Create {
    using argument_type = std::tuple<RPC::RemoteId, std::string>;
    using result_type = RPC::RemoteId;
};

struct Destroy {
    using argument_type = std::tuple<RPC::RemoteId>;
    using result_type = void;
};

} // namespace Korbalux::Communication::Port

namespace API {

namespace {

// A throw from this request leaves the constructor before the port exists, so neither Finalize nor
// the port's destructor follows.
Korbalux::RPC::RemoteId CreateOnServer(const BurstmillInterface& interface)
{
    return interface.getClient().send<Korbalux::Communication::Port::Create>(interface.getRemoteId(),
                                                                             IdentifyUser());
}

} // namespace

BurstmillPort::BurstmillPort(BurstmillInterface& interface)
    : AbstractObject(interface, "BurstmillPort"),
      Korbalux::RPC::ClientObject<BurstmillPort>(interface.getClient(), CreateOnServer(interface)),
      interface_(interface)
{
}

BurstmillPort::~BurstmillPort() = default;

bool BurstmillPort::Initialize() { return AbstractObject::Initialize(); }

bool BurstmillPort::Finalize()
{
    getClient().send_no_return<Korbalux::Communication::Port::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

BurstmillInterface& BurstmillPort::GetBurstmillInterface() const { return interface_; }

BurstmillServer* BurstmillPort::ServerGet() const
{
    return &interface_.GetPhysicalInterface().GetBurstmillServer();
}

} // namespace API
