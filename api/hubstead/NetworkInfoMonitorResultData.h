#pragma once

// One sampled interval of a network-information monitor, as
// NetworkInfoMonitorResultHistory.IntervalGet returns it: its time stamp, its
// duration and the device's network interfaces in it (InterfaceGet).
//
// Made and updated by the monitor's history only; it is not among the history's
// description children (its own description lists its interfaces).
//
// Threads: the API thread only.

#include <memory>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/core/ResultDataType.h"
#include "communication/commands/MobileDeviceRecords.h"

namespace API {

class NetworkInfoMonitorResultHistory;
class NetworkInterface;

class NetworkInfoMonitorResultData : public AbstractObject, public proxy::Proxiable<NetworkInfoMonitorResultData> {
public:
    NetworkInfoMonitorResultData(NetworkInfoMonitorResultHistory& history,
                                 Korbalux::Communication::MobileDevice::NetworkInfoMonitorResultData record,
                                 ResultDataType kind);
    ~NetworkInfoMonitorResultData() override;

    // Takes the record's values; interfaces are matched by name, updated in
    // place or appended, never removed.
    void update(const Korbalux::Communication::MobileDevice::NetworkInfoMonitorResultData& record);

    bool Initialize() override;
    // "Snapshot.Type", "Timestamp", "Number of interfaces".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops what the object holds; sends nothing.
    bool Finalize() override;

    // Time in nanoseconds when the data was retrieved.
    long long TimestampGet() const;
    // Duration in nanoseconds of the interval.
    long long IntervalDurationGet() const;
    // Returns a list of network interfaces available on the device.
    std::vector<NetworkInterface*> InterfaceGet() const;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
