/*
 * Holds one interval of the monitor's history as the raw record plus a list of interface objects
 * built from it. The constructor and later refreshes both go through update, which replaces the
 * record but merges the interfaces, so an interval can be reported again while its interface
 * objects stay in place.
 */
#include "api/hubstead/NetworkInfoMonitorResultData.h"

#include <utility>

#include "api/hubstead/NetworkInfoMonitorResultHistory.h"
#include "api/hubstead/NetworkInterfaceList.h"
#include "common/Duration.h"

namespace API {

namespace Mobile = Korbalux::Communication::MobileDevice;

struct NetworkInfoMonitorResultData::Impl {
    Mobile::NetworkInfoMonitorResultData record;
    ResultDataType kind;
    Detail::NetworkInterfaceList interfaces;
};

NetworkInfoMonitorResultData::NetworkInfoMonitorResultData(NetworkInfoMonitorResultHistory& history,
                                                           Mobile::NetworkInfoMonitorResultData record,
                                                           ResultDataType kind)
    : AbstractObject(history, "NetworkInfoMonitorResultData"), fImpl(new Impl{record, kind, {}})
{
    // The history lists its intervals itself; as description children they
    // would be printed (and refreshed) with it.
    history.UnregisterChild(this);
    // Merging needs fImpl in place and this object as owner, so it happens in the body and not in
    // the initializer list.
    update(record);
}

NetworkInfoMonitorResultData::~NetworkInfoMonitorResultData() = default;

void NetworkInfoMonitorResultData::update(const Mobile::NetworkInfoMonitorResultData& record)
{
    fImpl->record = record;
    // The list can outgrow the record: a report of a and b followed by one of a and c leaves a, b
    // and c, so "Number of interfaces" shows 3 although the latest record has 2.
    for (const Mobile::InterfaceExt& entry : fImpl->record.networkInfo.interfaces) {
        fImpl->interfaces.Merge(*this, entry);
    }
}

bool NetworkInfoMonitorResultData::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& NetworkInfoMonitorResultData::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<NetworkInfoMonitorResultData>({
        {"Snapshot.Type", [](const NetworkInfoMonitorResultData& self) { return self.fImpl->kind; }},
        {"Timestamp", [](const NetworkInfoMonitorResultData& self) { return self.TimestampGet(); }},
        {"Number of interfaces",
         [](const NetworkInfoMonitorResultData& self) { return self.fImpl->interfaces.Size(); }},
    });
    return table;
}

bool NetworkInfoMonitorResultData::Finalize()
{
    // Destroys the interface list along with the record; the getters and the attribute lambdas
    // read fImpl unchecked and must not run after this.
    fImpl.reset();
    return AbstractObject::Finalize();
}

long long NetworkInfoMonitorResultData::TimestampGet() const { return fImpl->record.timestamp; }

long long NetworkInfoMonitorResultData::IntervalDurationGet() const { return fImpl->record.intervalDuration; }

std::vector<NetworkInterface*> NetworkInfoMonitorResultData::InterfaceGet() const
{
    // The list keeps ownership, so callers hold these pointers only as long as this interval stays
    // in its history.
    return fImpl->interfaces.Objects();
}

} // namespace API
