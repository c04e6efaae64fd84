/*
 * Makes the start or stop schedule of an MLDv1 session, chosen by the requested type.
 */
#include "api/mld/MLDv1MulticastListenerSession.h"

#include "api/mld/MLDv1StartListening.h"
#include "api/mld/MLDv1StopListening.h"
#include "api/multicast/MulticastSchedules.h"

namespace API {

Schedule* MLDv1MulticastListenerSession::createSchedule(const std::type_info& type)
{
    // The class name is passed along for the error about an unsupported type.
    return Detail::MakeMulticastSchedule<MLDv1StartListening, MLDv1StopListening>(*this, type,
                                                                                  "MLDv1MulticastListenerSession");
}

} // namespace API
