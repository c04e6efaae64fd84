/*
 * Controls one HTTP client object on the traffic server: it creates it, configures and starts its
 * request, polls the request's status and destroys it again. Setters send first and keep the value
 * locally once the server has accepted it, so many getters answer without a remote call, while
 * status, URI and ids are asked each time. The two waits share a polling helper that lets other
 * callers run in between. Captured data, session information and schedules hang off the client and
 * are released before its server object.
 */
#include "api/http/HTTPClient.h"

#include <charconv>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/EnumNames.h"
#include "api/core/MadeOrDestroyed.h"
#include "api/core/EnumWire.h"
#include "api/core/ExceptionInfo.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/http/CapturedHTTPData.h"
#include "api/http/FetchOnce.h"
#include "api/http/HTTPEnumText.h"
#include "api/http/HTTPScheduleRequestPage.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/http/PatientPoll.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "common/Duration.h"
#include "common/IPv4Address.h"
#include "common/IPv6Address.h"
#include "communication/RangedValue.h"
#include "communication/commands/HTTPClient.h"
#include "rpc/CallerHandOff.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::HTTP;
namespace ClientCommands = Korbalux::Communication::HTTP::Client;

namespace {

// Read both ways: for the text of the start type in the description and for parsing a script's
// text.
constexpr Detail::EnumName<HTTPClient::RequestStartType> kStartTypeNames[] = {
    {HTTPClient::RequestStartType::Direct, "direct"},
    {HTTPClient::RequestStartType::Scheduled, "scheduled"},
};

constexpr Detail::EnumWire<HTTPClient::RequestStartType, Wire::RequestStartType> kStartTypeWire[] = {
    {HTTPClient::RequestStartType::Direct, Wire::RequestStartType::Direct},
    {HTTPClient::RequestStartType::Scheduled, Wire::RequestStartType::Scheduled},
};

// The first delay of each wait, in milliseconds.
constexpr long long kConnectedFirstDelayMs = 100;
constexpr long long kFinishedFirstDelayMs = 50;

// The polls of one wait and the sleeps between them. The status request's
// reply and each sleep are waited for with other callers let in
// (rpc/CallerHandOff.h): another thread's calls run meanwhile, and one that
// destroys the client ends the wait (CalledObjectDestroyed naming `call`).
class StatusPolls {
public:
    // `call` is kept as a bare pointer, so it must outlive the polls; both waits pass a string
    // literal. The time limit is handed to fPacing, which rules both the reply waits and the
    // sleeps.
    StatusPolls(HTTPClient& client, long long timeoutNs, long long firstDelayMs, Detail::PollPacing::DelayRule rule,
                const char* call)
        : fClient(client),
          fAlive(&client),
          fCall(call),
          fPacing(timeoutNs, firstDelayMs, rule, Detail::WaitClock::Steady())
    {
    }

    // The request's status, asked now; nothing when its reply did not come
    // within the pacing's reply wait (the limit has passed; the late reply is
    // dropped).
    std::optional<HTTPRequestStatus> next()
    {
        // Sent without blocking, because a blocking request could hold the caller past its time
        // limit when the server is slow to answer.
        Korbalux::RPC::Future<std::int32_t> reply =
            fClient.getClient().do_send_async<ClientCommands::GetRequestStatus>(std::make_tuple(fClient.getRemoteId()));
        // A fixed point on the steady clock, so changes to the system time neither shorten nor
        // stretch the wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::nanoseconds(fPacing.ReplyWaitNs());
        if (!Korbalux::RPC::WhileOtherCallersIn([&reply, until] { return reply.await_until(until); },
                                                [this] { return stillThere(); }, fCall)) {
            return std::nullopt;
        }
        // The reply has arrived by now, so taking it does not wait beyond the limit.
        return Detail::HTTPRequestStatusFromWire(reply.get());
    }

    // Sleeps until the next poll: false when the limit is spent.
    bool sleep()
    {
        // The limit and the growth of the delay are decided in fPacing; this only lets other
        // callers in during the sleep and checks that the client is still there.
        return Korbalux::RPC::WhileOtherCallersIn([this] { return fPacing.SleepBeforeNextPoll(); },
                                                  [this] { return stillThere(); }, fCall);
    }

private:
    // Asks the proxy rather than fClient, since another thread's call may have destroyed the
    // client during the wait and the reference would then dangle.
    bool stillThere() const { return fAlive.TryGet() != nullptr; }

    HTTPClient& fClient;
    const proxy::Proxy<HTTPClient> fAlive;
    const char* const fCall;
    Detail::PollPacing fPacing;
};

// The port of a URI reply: decimal digits (an optional minus) within int32,
// nothing else.
std::optional<int> ReadPort(const std::string& text)
{
    int port = 0;
    const char* end = text.data() + text.size();
    // from_chars skips no spaces and takes no plus sign. "8080" gives 8080; "80a" stops at the
    // letter, so `stop` is not `end`; "99999999999" does not fit an int and sets `error`. All but
    // the first yield nothing.
    const auto [stop, error] = std::from_chars(text.data(), end, port);
    if (text.empty() || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return port;
}

} // namespace

std::string ConvertRequestStartTypeToString(HTTPClient::RequestStartType type)
{
    return Detail::EnumToName(kStartTypeNames, type);
}

HTTPClient::RequestStartType ParseRequestStartType(std::string text)
{
    // An unknown text such as "later" is reported as "RequestStartType: later".
    return Detail::ParseEnumText(kStartTypeNames, text, "RequestStartType: " + text);
}

// Released last-declared first: the captured data, before the session
// information (HTTPRequestSession), which Finalize also releases in that order
// before the schedules.
struct HTTPClient::Impl {
    explicit Impl(BurstmillPort& port) : port(&port) {}

    BurstmillPort* const port;
    RequestStartType requestStartType = RequestStartType::Direct;
    // The captured data the client hands out; empty until asked for.
    ChildObject<CapturedHTTPData> capturedData;
    // Tells what requestValue means; a new client therefore reads as a request of size 0.
    HTTPRequestType requestType = HTTPRequestType::Size;
    std::string requestPage;
    // One slot for two settings: bytes while requestType is Size, nanoseconds while it is
    // Duration.
    long long requestValue = 0;
    long long requestRateLimit = 0;
    // In nanoseconds. Kept also while the start type is Direct and handed to the schedules on a
    // change to Scheduled.
    long long initialTimeToWait = 0;
    bool captureEnabled = false;
    bool latencyEnabled = false;
    // Empty until the server has answered once; see ServerClientIdGet.
    std::optional<std::string> serverClientId;
    int typeOfService = 0;
    int flowLabel = 0;
};

// Bases are initialised before members, so the server's client object and its id exist by the time
// fImpl is made. MadeOrDestroyed is given the Destroy command so that a failure while making fImpl
// does not leave that object behind on the server.
HTTPClient::HTTPClient(BurstmillPort& port)
    : SchedulableObject(port, "HTTPClient"),
      GroupSchedulableObject(GroupMemberKind::HTTPClient),
      Korbalux::RPC::ClientObject<HTTPClient>(port.getClient(), RemoteGet<ClientCommands::Create>(port)),
      fImpl(MadeOrDestroyed<ClientCommands::Destroy>(*this, [&] { return std::make_unique<Impl>(port); }))
{
}

HTTPClient::~HTTPClient() = default;

bool HTTPClient::Initialize() { return SchedulableObject::Initialize(); }

// The table is built once and shared by all clients, but its rows are evaluated per client.
// Several of them, such as "Request.Status" and "Request.URI", are remote calls, so printing a
// description can block or raise a server error.
const AttributeTable& HTTPClient::DescriptionAttributes() const
{
    static const AttributeTable table = SchedulableObject::DescriptionAttributes().With<HTTPClient>(JoinedRows(
        std::vector<AttributeTable::Row<HTTPClient>>{
            {"HasSession", &HTTPClient::HasSession},
            {"Request.InitialTimeToWait",
             [](const HTTPClient& self) { return Duration(self.RequestInitialTimeToWaitGet()); }},
            {"Request.StartType",
             [](const HTTPClient& self) { return ConvertRequestStartTypeToString(self.RequestStartTypeGet()); }},
            {"Request.Status", &HTTPClient::RequestStatusGet},
            {"Request.URI", &HTTPClient::RequestUriGet},
            {"ClientId", &HTTPClient::ClientIdGet},
            {"ServerClientId", &HTTPClient::ServerClientIdGet},
            {"ServerId", &HTTPClient::ServerIdGet},
            {"Capture.Enabled", &HTTPClient::IsCaptureEnabled},
            {"Local.Port", &HTTPClient::LocalPortGet},
            {"Remote.Address", &HTTPClient::RemoteAddressGet},
            {"Remote.Port", &HTTPClient::RemotePortGet},
            {"Request.Duration", [](const HTTPClient& self) { return Duration(self.RequestDurationGet()); }},
            {"Request.Method", &HTTPClient::HttpMethodGet},
            {"Request.Size", &HTTPClient::RequestSizeGet},
            {"TypeOfService", &HTTPClient::TypeOfServiceGet},
            {"FlowLabel", &HTTPClient::FlowLabelGet},
        },
        SessionHistoryRows(), TcpOptionRows()));
    return table;
}

bool HTTPClient::Finalize()
{
    fImpl->capturedData = ChildObject<CapturedHTTPData>();
    HttpSessionInfoDestroy();
    ScheduleRemoveAll();
    // Sent after the captured data, the session information and the schedules are gone, so that
    // any clean-up of theirs still has a client on the server to refer to.
    getClient().send_no_return<ClientCommands::Destroy>(getRemoteId());
    return SchedulableObject::Finalize();
}

Schedule* HTTPClient::createSchedule(const std::type_info& type)
{
    // An HTTP client takes one kind of schedule only. The new object is returned as a raw pointer
    // that the caller must pass on, as RequestStartTypeSet does with addSchedule.
    if (type != typeid(HTTPScheduleRequestPage)) {
        throw std::runtime_error("Invalid schedule type");
    }
    return new HTTPScheduleRequestPage(*this);
}

BurstmillPort* HTTPClient::BurstmillPortGet() const { return fImpl->port; }

CapturedHTTPData* HTTPClient::CaptureGet()
{
    // If the fetch fails, the exception leaves before the exchange, so the capture held earlier
    // and pointers to it stay valid. After a success those older pointers dangle.
    ChildObject<CapturedHTTPData> fresh = MakeChildObject<CapturedHTTPData>(*this);
    CapturedHTTPData* captured = fresh.Get();
    // The copy held before goes once the new one is in place.
    ChildObject<CapturedHTTPData> previous = std::exchange(fImpl->capturedData, std::move(fresh));
    return captured;
}

void HTTPClient::CaptureClear() { fImpl->capturedData = ChildObject<CapturedHTTPData>(); }

int HTTPClient::CheckedTcpPort(int port, std::string_view) const
{
    const BurstmillServer* server = fImpl->port->ServerGet();
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    // Used for its check alone: 0 and negative numbers are refused, and an accepted port is
    // returned unchanged.
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*server, port);
    return port;
}

// ---- Start and status
// -----------------------------------------------------------

void HTTPClient::RequestStartTypeSet(RequestStartType type)
{
    // Comes before the comparison, so a value outside the enumeration throws before any schedule
    // or server state is touched.
    const Wire::RequestStartType wire = Detail::ToWire(kStartTypeWire, type);
    if (type == fImpl->requestStartType) {
        return;
    }
    if (type == RequestStartType::Direct) {
        // A direct start uses no schedule, so all are dropped before the server is told.
        ScheduleRemoveAll();
        RemoteSet<ClientCommands::SetRequestStartType>(*this, static_cast<std::int32_t>(wire));
    } else {
        // Schedules that are already there are kept; one is made only when there is none, so a
        // scheduled request has something to start it.
        if (ScheduleGet().empty()) {
            Schedule* made = addSchedule(createSchedule(typeid(HTTPScheduleRequestPage)));
            (void)dynamic_cast<HTTPScheduleRequestPage&>(*made);
        }
        RemoteSet<ClientCommands::SetRequestStartType>(*this, static_cast<std::int32_t>(wire));
        // Hands over a time that was set while the type was Direct. For example,
        // RequestInitialTimeToWaitSet(2000000000) sends nothing then, and this loop later gives
        // each schedule the 2 seconds.
        for (Schedule* schedule : ScheduleGet()) {
            schedule->InitialTimeToWaitSet(fImpl->initialTimeToWait);
        }
    }
    // Kept last: if a step above throws, the old type stands and a repeated call runs the steps
    // again instead of returning early.
    fImpl->requestStartType = type;
}

HTTPClient::RequestStartType HTTPClient::RequestStartTypeGet() const { return fImpl->requestStartType; }

void HTTPClient::RequestInitialTimeToWaitSet(long long waitNs)
{
    // A time to wait before now cannot be waited; refused here, whatever the
    // start type, rather than when the schedule is made.
    if (waitNs < 0) {
        throw PrivateExceptions::InvalidConfig(waitNs);
    }
    // With a direct start the time is only remembered; with a scheduled one each schedule gets it
    // now.
    switch (fImpl->requestStartType) {
    case RequestStartType::Direct:
        break;
    case RequestStartType::Scheduled:
        for (Schedule* schedule : ScheduleGet()) {
            schedule->InitialTimeToWaitSet(waitNs);
        }
        break;
    default:
        throw InvalidEnumException<RequestStartType>(fImpl->requestStartType);
    }
    // Reached only when every schedule took the value, so a refusal leaves the getter's answer as
    // it was.
    fImpl->initialTimeToWait = waitNs;
}

long long HTTPClient::RequestInitialTimeToWaitGet() const { return fImpl->initialTimeToWait; }

// Starts the request without waiting for it to connect; WaitUntilConnected and WaitUntilFinished
// follow its progress.
void HTTPClient::RequestStart() { getClient().send<ClientCommands::StartRequest>(getRemoteId()); }

void HTTPClient::RequestStop() { getClient().send<ClientCommands::StopRequest>(getRemoteId()); }

HTTPRequestStatus HTTPClient::RequestStatusGet() const
{
    const std::int32_t wire = RemoteGet<ClientCommands::GetRequestStatus>(*this);
    return Detail::HTTPRequestStatusFromWire(wire);
}

bool HTTPClient::HasError() const { return RequestStatusGet() == HTTPRequestStatus::Error; }

bool HTTPClient::FinishedGet() const { return RemoteGet<ClientCommands::IsFinished>(*this); }

bool HTTPClient::HasSession() const { return RemoteGet<ClientCommands::HasSession>(*this); }

std::string HTTPClient::ErrorMessageGet() const
{
    try {
        // Has the server raise the request's stored error, which arrives here as an exception; a
        // normal return means there is none and gives an empty text. A TechnicalError is replaced
        // by a fixed text, a DomainError gives its own, and other exceptions pass through to the
        // caller.
        getClient().send<ClientCommands::RethrowException>(getRemoteId());
        return "";
    } catch (const TechnicalError&) {
        return "No error message available.";
    } catch (const DomainError& error) {
        return error.what();
    }
}

std::string HTTPClient::ErrorCauseGet() const
{
    try {
        // The same command as in ErrorMessageGet, but every API Exception is turned into "code:
        // message", so technical errors keep their detail. WaitUntilConnected relies on the empty
        // result to tell that no cause is known.
        getClient().send<ClientCommands::RethrowException>(getRemoteId());
    } catch (const Exception& error) {
        return error.GetCode() + ": " + error.getMessage();
    }
    return "";
}

bool HTTPClient::WaitUntilConnected(long long timeoutNs)
{
    // This wait starts with a 100 ms delay and its own delay rule; WaitUntilFinished starts at 50
    // ms with another.
    StatusPolls polls(*this, timeoutNs, kConnectedFirstDelayMs, Detail::PollPacing::DelayRule::WhileMoreThanDelay,
                      "HTTPClient.WaitUntilConnected");
    do {
        const std::optional<HTTPRequestStatus> status = polls.next();
        // No reply within the limit counts as a timeout, not as an error.
        if (!status) {
            return false;
        }
        // Finished counts as connected too, because a short request can run to its end between two
        // polls. Configuration, Stopped and Error raise at once, and any other status is polled
        // again.
        switch (*status) {
        case HTTPRequestStatus::Running:
        case HTTPRequestStatus::Finished:
            return true;
        case HTTPRequestStatus::Configuration:
            throw PrivateExceptions::InvalidActionForState(*status);
        case HTTPRequestStatus::Stopped:
            throw ConfigError(*status);
        case HTTPRequestStatus::Error: {
            // The session information is made first, so that what the failed
            // session carried can still be read; the status alone says nothing
            // of what went wrong: the request's own error is named beside it.
            HttpSessionInfoGet();
            const std::string cause = ErrorCauseGet();
            const std::string text = ConvertHTTPRequestStatusToString(*status);
            // With a cause the message is the status text, a comma and then "code: message";
            // without one it is the status text alone.
            throw TechnicalError(cause.empty() ? text : text + ", " + cause);
        }
        default:
            break;
        }
    } while (polls.sleep());
    // The limit was spent while the request was still on its way; the request itself is not
    // stopped.
    return false;
}

bool HTTPClient::WaitUntilFinished(long long timeoutNs)
{
    StatusPolls polls(*this, timeoutNs, kFinishedFirstDelayMs, Detail::PollPacing::DelayRule::WhileMoreThanOneSecond,
                      "HTTPClient.WaitUntilFinished");
    do {
        const std::optional<HTTPRequestStatus> status = polls.next();
        if (!status) {
            return false;
        }
        // Unlike in WaitUntilConnected, Running is not a result here: it falls to the default and
        // is polled again until the request ends or the time is spent.
        switch (*status) {
        case HTTPRequestStatus::Finished:
            return true;
        case HTTPRequestStatus::Configuration:
        case HTTPRequestStatus::Stopped:
            throw PrivateExceptions::InvalidActionForState(*status);
        case HTTPRequestStatus::Error:
            // The session information first (made when there is none), then
            // the request's error raised; a server that answers with success
            // instead is polled again, its time counted like any other poll's.
            HttpSessionInfoGet();
            getClient().send<ClientCommands::RethrowException>(getRemoteId());
            break;
        default:
            break;
        }
    } while (polls.sleep());
    return false;
}

void HTTPClient::RequestUriSet(const std::string& uri)
{
    // The server takes the URI apart and answers with its parts, keyed by UriInfoId. They are
    // checked below before any is kept, so a bad address or port leaves the kept target and page
    // unchanged.
    const std::map<std::int32_t, std::string> parts = RemoteGet<ClientCommands::SetRequestURI>(*this, uri);
    // Gives null for a part the server left out. The pointers reach into `parts`, which stays
    // unchanged until the method returns.
    const auto part = [&parts](ClientCommands::UriInfoId id) -> const std::string* {
        const auto found = parts.find(static_cast<std::int32_t>(id));
        return found == parts.end() ? nullptr : &found->second;
    };
    const std::string* address = part(ClientCommands::UriInfoId::Address);
    const std::string* portText = part(ClientCommands::UriInfoId::Port);
    const std::string* page = part(ClientCommands::UriInfoId::Page);
    // A missing address is accepted; one that is present must be a literal IPv4 or IPv6 address,
    // so a host name in the reply is refused.
    if (address != nullptr && !Korbalux::IPv4Address::IsValidAddress(*address) &&
        !Korbalux::IPv6Address::IsValidAddress(*address)) {
        throw ConfigError(uri);
    }
    std::optional<int> port;
    // Assigns and tests in one step: an unreadable port text throws, while a missing one leaves
    // `port` empty for TargetKeep.
    if (portText != nullptr && !(port = ReadPort(*portText))) {
        throw ConfigError(uri);
    }
    TargetKeep(address, port);
    if (page != nullptr) {
        // Only kept, not sent with SetRequestPage, since the page came from the server's own
        // reply.
        fImpl->requestPage = *page;
    }
}

std::string HTTPClient::RequestUriGet() const { return RemoteGet<ClientCommands::GetRequestURI>(*this); }

std::string HTTPClient::RequestPageGet() const { return fImpl->requestPage; }

std::string HTTPClient::ClientIdGet() const { return RemoteGet<ClientCommands::GetClientId>(*this); }

std::string HTTPClient::ServerIdGet() const { return RemoteGet<ClientCommands::GetServerId>(*this); }

std::string HTTPClient::ServerClientIdGet() const
{
    // Asks the server until it has answered once, then returns that same answer on later calls.
    // Filling the slot from a const method works because fImpl is a pointer and its target is not
    // const.
    return Detail::FetchOnce<ClientCommands::GetServerClientId>(fImpl->serverClientId, *this);
}

// ---- Configuration
// ------------------------------------------------------------------

void HTTPClient::RequestSizeSet(long long bytes)
{
    // A refused size is named in the error: for 5000 the message ends with ". Requested size: 5000
    // bytes". The exception also skips the two assignments below, so the earlier request setting
    // stays in force locally.
    WithRefusedValueAppended<PrivateExceptions::InvalidRequestSize>(
        ". Requested size: " + std::to_string(bytes) + " bytes",
        [&] { RemoteSet<ClientCommands::SetRequestSize>(*this, bytes); });
    fImpl->requestType = HTTPRequestType::Size;
    fImpl->requestValue = bytes;
}

void HTTPClient::RequestDurationSet(long long durationNs)
{
    RemoteSet<ClientCommands::SetRequestDuration>(*this, durationNs);
    // Type and value change together, because the value has no meaning without its type. Size and
    // duration exclude each other and the latest accepted call wins.
    fImpl->requestType = HTTPRequestType::Duration;
    fImpl->requestValue = durationNs;
}

// Answers 0 when the request is set by duration. After RequestDurationSet(5000000000), this gives
// 0 and RequestDurationGet gives 5000000000.
long long HTTPClient::RequestSizeGet() const
{
    switch (fImpl->requestType) {
    case HTTPRequestType::Size:
        return fImpl->requestValue;
    case HTTPRequestType::Duration:
        return 0;
    }
    // Reached only when requestType holds no listed enumerator, as both cases return.
    throw InvalidEnumException<HTTPRequestType>(fImpl->requestType);
}

long long HTTPClient::RequestDurationGet() const
{
    switch (fImpl->requestType) {
    case HTTPRequestType::Size:
        return 0;
    case HTTPRequestType::Duration:
        return fImpl->requestValue;
    }
    throw InvalidEnumException<HTTPRequestType>(fImpl->requestType);
}

void HTTPClient::RequestRateLimitSet(long long bytesPerSecond)
{
    // The kept limit changes only after the server took the new one, so the getter can answer
    // locally.
    SendThenKeep<ClientCommands::SetRateLimit>(*this, fImpl->requestRateLimit, bytesPerSecond);
}

long long HTTPClient::RequestRateLimitGet() const { return fImpl->requestRateLimit; }

void HTTPClient::RequestPageSet(const std::string& page)
{
    // Shares its slot with RequestUriSet, so RequestPageGet returns whichever of the two set the
    // page last.
    SendThenKeep<ClientCommands::SetRequestPage>(*this, fImpl->requestPage, page);
}

void HTTPClient::CaptureEnable(bool enabled)
{
    // Switches capturing on the server only; a capture already fetched stays until CaptureClear,
    // the next CaptureGet or Finalize.
    SendThenKeep<ClientCommands::SetCaptureEnabled>(*this, fImpl->captureEnabled, enabled);
}

bool HTTPClient::IsCaptureEnabled() const { return fImpl->captureEnabled; }

void HTTPClient::LatencyEnable(bool enabled)
{
    SendThenKeep<ClientCommands::SetLatencyEnabled>(*this, fImpl->latencyEnabled, enabled);
}

bool HTTPClient::IsLatencyEnabled() const { return fImpl->latencyEnabled; }

void HTTPClient::TypeOfServiceSet(int value)
{
    // No range is checked here; the value goes to the server as given and is kept if accepted.
    SendThenKeep<ClientCommands::SetTypeOfService>(*this, fImpl->typeOfService, value);
}

int HTTPClient::TypeOfServiceGet() const { return fImpl->typeOfService; }

void HTTPClient::FlowLabelSet(int label) { SendThenKeep<ClientCommands::SetFlowLabel>(*this, fImpl->flowLabel, label); }

int HTTPClient::FlowLabelGet() const { return fImpl->flowLabel; }

} // namespace API
