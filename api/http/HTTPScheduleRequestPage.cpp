/*
 * Creates the page request schedule on the server and hands its id to the generic schedule base.
 * The command runs while the base's arguments are evaluated, so a failure leaves no local
 * schedule.
 */
#include "api/http/HTTPScheduleRequestPage.h"

#include "api/http/HTTPClient.h"
#include "communication/commands/HTTPClient.h"
#include "rpc/Client.h"

namespace API {

namespace {

Korbalux::RPC::RemoteId CreatePageScheduleOnServer(const HTTPClient& client)
{
    return client.getClient().send<Korbalux::Communication::HTTP::Client::CreatePageRequestSchedule>(
        client.getRemoteId());
}

} // namespace

HTTPScheduleRequestPage::HTTPScheduleRequestPage(HTTPClient& client)
    : ScheduleHelper<HTTPScheduleRequestPage>(client, CreatePageScheduleOnServer(client), "HTTPRequestPage")
{
}

} // namespace API
