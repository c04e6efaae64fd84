/*
 * Supplies what the session adds to its base: two description rows read from the locally kept
 * filter, and a factory for its timed listen schedules.
 */
#include "api/mld/MLDv2MulticastListenerSession.h"

#include "api/mld/MLDv2IPMulticastListen.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

const AttributeTable& MLDv2MulticastListenerSession::DescriptionAttributes() const
{
    // Built once and shared by all sessions, since its rows hold getters, not values.
    static const AttributeTable table =
        MLDMulticastListenerSession::DescriptionAttributes().With<MLDv2MulticastListenerSession>({
            {"SourceFilterMode", &MLDv2MulticastListenerSession::SourceFilterModeGet},
            {"SourceList", &MLDv2MulticastListenerSession::SourceListGet},
        });
    return table;
}

Schedule* MLDv2MulticastListenerSession::createSchedule(const std::type_info& type)
{
    return Detail::MakeMulticastSchedule<MLDv2IPMulticastListen>(*this, type, "MLDv2MulticastListenerSession");
}

} // namespace API
