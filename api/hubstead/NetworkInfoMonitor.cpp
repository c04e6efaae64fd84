/*
 * Ties the life of a monitor on the server to this object: the ClientObject base is built from the
 * id that the create request returns, and the history child is made after it. Finalize undoes this
 * in reverse order, history first, and fImpl being set marks that the server's monitor is still to
 * be removed.
 */
#include "api/hubstead/NetworkInfoMonitor.h"

#include <exception>

#include "api/core/ChildObject.h"
#include "api/hubstead/DeviceInfo.h"
#include "api/hubstead/NetworkInfoMonitorResultHistory.h"
#include "api/hubstead/Roamling.h"
#include "communication/commands/MobileDevice.h"
#include "rpc/Client.h"

namespace API {

namespace Mobile = Korbalux::Communication::MobileDevice;

struct NetworkInfoMonitor::Impl {
    ChildObject<NetworkInfoMonitorResultHistory> history;
};

NetworkInfoMonitor::NetworkInfoMonitor(Roamling& roamling, DeviceInfo& parent)
    : AbstractObject(parent, "NetworkInfoMonitor"),
      ClientObject(roamling.getClient(),
                   roamling.getClient().send<Mobile::NetworkInfoMonitorCreate>(roamling.getRemoteId()))
{
    // A constructor that throws never reaches this class's destructor, so the handler has to send
    // the destroy request itself.
    try {
        fImpl = std::make_unique<Impl>();
        fImpl->history = MakeChildObject<NetworkInfoMonitorResultHistory>(*this);
    } catch (...) {
        // The server made a monitor nobody would ever remove.
        getClient().send_no_return<Mobile::NetworkInfoMonitorDestroy>(getRemoteId());
        throw;
    }
}

NetworkInfoMonitor::~NetworkInfoMonitor() = default;

bool NetworkInfoMonitor::Initialize() { return AbstractObject::Initialize(); }

bool NetworkInfoMonitor::Finalize()
{
    // Makes the teardown run once: a second Finalize finds fImpl empty and sends no second destroy
    // request.
    if (fImpl) {
        fImpl.reset();
        getClient().send_no_return<Mobile::NetworkInfoMonitorDestroy>(getRemoteId());
    }
    return AbstractObject::Finalize();
}

NetworkInfoMonitorResultHistory* NetworkInfoMonitor::ResultHistoryGet() { return fImpl->history.Get(); }

} // namespace API
