#pragma once

// A network-information monitor of one Roamling, as
// DeviceInfo.NetworkInfoMonitorAdd makes it: while it lives, the Hubstead
// samples the device's network interfaces once per interval and keeps the
// intervals as a history (ResultHistoryGet).
//
// Made on the server by DeviceInfo::NetworkInfoMonitorAdd and removed there
// when it is destroyed ("MobileDevice.NetworkInfoMonitorDestroy", not awaited).
//
// Threads: the API thread only.

#include <memory>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class DeviceInfo;
class NetworkInfoMonitorResultHistory;
class Roamling;

class NetworkInfoMonitor : public AbstractObject,
                           public Korbalux::RPC::ClientObject<NetworkInfoMonitor>,
                           public proxy::Proxiable<NetworkInfoMonitor> {
public:
    // Creates the monitor on the server (waits for the reply), then its
    // history, which sends nothing. When the history cannot be made, the
    // server's monitor is destroyed again and the error propagates.
    NetworkInfoMonitor(Roamling& roamling, DeviceInfo& parent);
    ~NetworkInfoMonitor() override;

    bool Initialize() override;
    // Destroys the history, then the server's monitor.
    bool Finalize() override;

    // Returns the result history of the network monitor: the same object on
    // every call.
    NetworkInfoMonitorResultHistory* ResultHistoryGet();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
