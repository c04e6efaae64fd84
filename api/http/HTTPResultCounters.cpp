/*
 * Derives the transfer rates of an HTTP session from its counters, for cumulative results and
 * interval samples alike. Both directions share RateOf, which is handed the getters to read, and
 * the average speed picks one direction by the session's role and request method.
 */
#include "api/http/HTTPResultCounters.h"

#include "api/core/InvalidEnumException.h"
#include "api/http/HTTPClient.h"
#include "api/http/HTTPSessionInfo.h"

namespace API {

DataRate HTTPCountersFromMap::RateOf(long long (HTTPCountersFromMap::*total)() const,
                                     long long (HTTPCountersFromMap::*last)() const,
                                     long long (HTTPCountersFromMap::*first)() const) const
{
    // Returning here leaves the times unread, so a direction without traffic does not throw when
    // its time stamps are missing.
    if ((this->*total)() == 0) {
        return DataRate(DataSize(0), Duration(0));
    }
    long long durationNs = 0;
    if (CoversOneInterval()) {
        durationNs = IntervalDurationGet();
    } else {
        // The last stamp is read first, so it is the one named if both are missing. With 600
        // bytes, first 2000 and last 5000, the rate is 600 bytes over 3000 ns.
        const long long lastNs = (this->*last)();
        durationNs = lastNs - (this->*first)();
    }
    return DataRate(DataSize((this->*total)()), Duration(durationNs));
}

DataRate HTTPCountersFromMap::RxByteCountRateGet() const
{
    return RateOf(&HTTPCountersFromMap::RxByteCountTotalGet, &HTTPCountersFromMap::RxTimestampLastGet,
                  &HTTPCountersFromMap::RxTimestampFirstGet);
}

DataRate HTTPCountersFromMap::TxByteCountRateGet() const
{
    return RateOf(&HTTPCountersFromMap::TxByteCountTotalGet, &HTTPCountersFromMap::TxTimestampLastGet,
                  &HTTPCountersFromMap::TxTimestampFirstGet);
}

DataRate HTTPCountersFromMap::AverageDataSpeedGet() const
{
    const HTTPSessionInfo* session = SessionOf();
    const bool client = session->RoleGet() == HTTPSessionInfo::Role::Client;
    switch (session->RequestMethodGet()) {
    case HTTPRequestMethod::Get:
        return client ? RxByteCountRateGet() : TxByteCountRateGet();
    case HTTPRequestMethod::Put:
        return client ? TxByteCountRateGet() : RxByteCountRateGet();
    default:
        // POST and HEAD, for instance, end here, although RxByteCountRateGet and
        // TxByteCountRateGet do not depend on the method.
        throw InvalidEnumException<HTTPRequestMethod>(session->RequestMethodGet());
    }
}

} // namespace API
