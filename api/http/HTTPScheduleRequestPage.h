#pragma once

// The schedule through which an HTTP client sends its request when its start
// type is Scheduled: once started, the server waits the schedule's initial time
// and then makes the client send its request.
//
// Everything else (initial time to wait, prepare, start, stop, groups) is the
// generic schedule's (Schedule.h).
//
// Made only by HTTPClient::createSchedule; the client's schedule list owns it,
// and finalising it sends "Schedule.Destroy" (not awaited).

#include "api/core/Schedule.h"

namespace API {

class HTTPClient;

class HTTPScheduleRequestPage : public ScheduleHelper<HTTPScheduleRequestPage> {
public:
    // Sends "HTTP.Client.CreatePageRequestSchedule" with the client's id and
    // waits; a failure propagates and nothing exists on either side. Named
    // "HTTPRequestPage", a child of the client.
    explicit HTTPScheduleRequestPage(HTTPClient& client);
};

} // namespace API
