/*
 * Drives a flow of many HTTP requests on the traffic server by turning each call into one command
 * that carries the object's remote id. Creation obtains that id, and Finalize gives it up with the
 * destroy command. Setters send first and update the local Impl only after the server accepted, so
 * the plain getters can answer from Impl without a request. A few values start out unknown and are
 * fetched at the first read. Status and the finished flag are never stored here, because they
 * change on the server while the flow runs.
 */
#include "api/http/HTTPMultiClient.h"

#include <optional>

#include "api/core/EnumWire.h"
#include "api/core/MadeOrDestroyed.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/http/FetchOnce.h"
#include "api/http/HTTPMultiResultHistory.h"
#include "api/http/HTTPMultiResultSnapshot.h"
#include "api/port/BurstmillPort.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "common/Utils.h"
#include "communication/commands/HTTPMulti.h"
#include "rpc/Client.h"

namespace API {

namespace FlowCommands = Korbalux::Communication::HTTP::MultiClient;

namespace {

// StatusGet translates through these rows. A status the server can answer needs a row here, or
// reading it throws instead of returning.
constexpr Detail::EnumWire<HTTPMultiClientStatus, FlowCommands::Status> kFlowStatusWire[] = {
    {HTTPMultiClientStatus::Configuration, FlowCommands::Status::Configuration},
    {HTTPMultiClientStatus::Scheduled, FlowCommands::Status::Scheduled},
    {HTTPMultiClientStatus::Running, FlowCommands::Status::Running},
    {HTTPMultiClientStatus::Finished, FlowCommands::Status::Finished},
    {HTTPMultiClientStatus::Stopped, FlowCommands::Status::Stopped},
};

} // namespace

// The local copies of accepted settings. Nothing is read from the server at creation, so until a
// setter succeeds a plain getter returns the initial value below. The TCP options and the result
// sampling are not held here but belong to the base class parts.
struct HTTPMultiClient::Impl {
    std::string remoteAddress;
    int remotePort = 0;
    // 0: not known.
    int maximumConcurrentRequests = 1;
    // Empty means not known yet. The optional keeps that apart from every number, 0 included.
    std::optional<int> maximumConcurrentConnectionAttempts;
    int cumulativeConnectionLimit = 0;
    int typeOfService = 0;
    int flowLabel = 0;
    // Durations are in nanoseconds and sizes in bytes. The total and session limits are
    // independent: setting one leaves the other kept values as they are.
    long long totalDuration = 0;
    long long sessionDuration = 0;
    long long totalSize = 0;
    long long sessionSize = 0;
    long long sessionRateLimit = 0;
    long long initialTimeToWait = 0;
    // Empty: not known.
    std::vector<int> localPortRange;
    // Empty until the method is set or fetched, so no method is assumed before the server has
    // named one.
    std::optional<HTTPRequestMethod> httpMethod;
};

// The bases are built before fImpl, so the flow already exists on the server when Impl is
// allocated. MadeOrDestroyed is given the destroy command for the case that this allocation
// throws, as no destructor of this class would run then.
HTTPMultiClient::HTTPMultiClient(BurstmillPort& port)
    : AbstractObject(port, "HTTPMultiClient"),
      Korbalux::RPC::ClientObject<HTTPMultiClient>(port.getClient(), RemoteGet<FlowCommands::Create>(port)),
      fImpl(MadeOrDestroyed<FlowCommands::Destroy>(*this, [&] { return std::make_unique<Impl>(); }))
{
}

// Defined here because unique_ptr needs the complete Impl to delete it, and the header only
// declares it. It sends nothing itself; the server's flow is released by Finalize.
HTTPMultiClient::~HTTPMultiClient() = default;

bool HTTPMultiClient::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& HTTPMultiClient::DescriptionAttributes() const
{
    // Built at the first call and shared by all instances: the rows hold functions, not values, so
    // each reading shows the object's current settings. The lambdas wrap plain numbers in Duration
    // or DataSize. "NumberOfConnections" is the concurrency limit, not a count of connections
    // opened.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<HTTPMultiClient>({
        {"RemoteAddress", &HTTPMultiClient::RemoteAddressGet},
        {"RemotePort", &HTTPMultiClient::RemotePortGet},
        {"Duration", [](const HTTPMultiClient& self) { return Duration(self.DurationGet()); }},
        {"Size", [](const HTTPMultiClient& self) { return DataSize(self.SizeGet()); }},
        {"SessionDuration", [](const HTTPMultiClient& self) { return Duration(self.SessionDurationGet()); }},
        {"SessionSize", [](const HTTPMultiClient& self) { return DataSize(self.SessionSizeGet()); }},
        {"NumberOfConnections", &HTTPMultiClient::MaximumConcurrentRequestsGet},
        {"CumulativeConnectionLimit", &HTTPMultiClient::CumulativeConnectionLimitGet},
    });
    return table;
}

bool HTTPMultiClient::Finalize()
{
    // As no answer is awaited, a refusal by the server does not surface here.
    getClient().send_no_return<FlowCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

// Carries only the id: the flow runs with the settings sent by earlier setter calls.
void HTTPMultiClient::Start() { getClient().send<FlowCommands::Start>(getRemoteId()); }

void HTTPMultiClient::Stop() { getClient().send<FlowCommands::Stop>(getRemoteId()); }

HTTPMultiClientStatus HTTPMultiClient::StatusGet() const
{
    // The cast accepts any number the server sends; FromWire is what rejects one without a row.
    return Detail::FromWire(kFlowStatusWire,
                            static_cast<FlowCommands::Status>(RemoteGet<FlowCommands::GetStatus>(*this)));
}

// A separate request from StatusGet, so the two answers can differ when the flow ends between the
// calls.
bool HTTPMultiClient::FinishedGet() const { return RemoteGet<FlowCommands::IsFinished>(*this); }

void HTTPMultiClient::DurationSet(long long durationNs)
{
    SendThenKeep<FlowCommands::SetTotalDuration>(*this, fImpl->totalDuration, durationNs);
}

long long HTTPMultiClient::DurationGet() const { return fImpl->totalDuration; }

void HTTPMultiClient::SizeSet(long long bytes)
{
    SendThenKeep<FlowCommands::SetTotalSize>(*this, fImpl->totalSize, bytes);
}

long long HTTPMultiClient::SizeGet() const { return fImpl->totalSize; }

void HTTPMultiClient::SessionDurationSet(long long durationNs)
{
    SendThenKeep<FlowCommands::SetSessionDuration>(*this, fImpl->sessionDuration, durationNs);
}

long long HTTPMultiClient::SessionDurationGet() const { return fImpl->sessionDuration; }

void HTTPMultiClient::SessionSizeSet(long long bytes)
{
    SendThenKeep<FlowCommands::SetSessionSize>(*this, fImpl->sessionSize, bytes);
}

long long HTTPMultiClient::SessionSizeGet() const { return fImpl->sessionSize; }

void HTTPMultiClient::SessionRateLimitSet(long long bytesPerSecond)
{
    SendThenKeep<FlowCommands::SetSessionRateLimit>(*this, fImpl->sessionRateLimit, bytesPerSecond);
}

long long HTTPMultiClient::SessionRateLimitGet() const { return fImpl->sessionRateLimit; }

void HTTPMultiClient::MaximumConcurrentRequestsSet(int requests)
{
    SendThenKeep<FlowCommands::SetMaximumConcurrentRequests>(*this, fImpl->maximumConcurrentRequests, requests);
}

int HTTPMultiClient::MaximumConcurrentRequestsGet() const { return fImpl->maximumConcurrentRequests; }

void HTTPMultiClient::CumulativeConnectionLimitSet(int connections)
{
    SendThenKeep<FlowCommands::SetCumulativeConnectionLimit>(*this, fImpl->cumulativeConnectionLimit, connections);
}

int HTTPMultiClient::CumulativeConnectionLimitGet() const { return fImpl->cumulativeConnectionLimit; }

void HTTPMultiClient::MaximumConcurrentConnectionAttemptsSet(int attempts)
{
    SendThenKeep<FlowCommands::SetMaximumConcurrentConnectionAttempts>(
        *this, fImpl->maximumConcurrentConnectionAttempts, attempts);
}

int HTTPMultiClient::MaximumConcurrentConnectionAttemptsGet() const
{
    // Either a successful set or the first fetch fills the optional. After
    // MaximumConcurrentConnectionAttemptsSet(5) this returns 5 without a request. The const method
    // may store the value because constness does not extend through the fImpl pointer.
    return Detail::FetchOnce<FlowCommands::GetMaximumConcurrentConnectionAttempts>(
        fImpl->maximumConcurrentConnectionAttempts, *this);
}

void HTTPMultiClient::RemoteAddressSet(const std::string& address)
{
    SendThenKeep<FlowCommands::SetRemoteAddress>(*this, fImpl->remoteAddress, address);
}

std::string HTTPMultiClient::RemoteAddressGet() const { return fImpl->remoteAddress; }

void HTTPMultiClient::RemotePortSet(int port)
{
    // No range check precedes the send, unlike in HTTPClient: a port of 0 goes to the server,
    // which decides.
    SendThenKeep<FlowCommands::SetRemotePort>(*this, fImpl->remotePort, port);
}

int HTTPMultiClient::RemotePortGet() const { return fImpl->remotePort; }

void HTTPMultiClient::LocalPortRangeSet(int minimum, int maximum)
{
    // Two values travel but one vector is kept, so the storing is written out. It must follow the
    // send: a refusal throws past it and the old range stays.
    RemoteSet<FlowCommands::SetLocalPortRange>(*this, minimum, maximum);
    fImpl->localPortRange = {minimum, maximum};
}

std::vector<int> HTTPMultiClient::LocalPortRangeGet() const
{
    // An empty vector marks the range as unknown, so an empty reply would be asked for again at
    // the next read. After LocalPortRangeSet(5000, 6000) the result is {5000, 6000} with no
    // request.
    if (fImpl->localPortRange.empty()) {
        fImpl->localPortRange = RemoteGet<FlowCommands::GetLocalPortRange>(*this);
    }
    return fImpl->localPortRange;
}

void HTTPMultiClient::TypeOfServiceSet(int value)
{
    SendThenKeep<FlowCommands::SetTypeOfService>(*this, fImpl->typeOfService, value);
}

int HTTPMultiClient::TypeOfServiceGet() const { return fImpl->typeOfService; }

void HTTPMultiClient::FlowLabelSet(int label)
{
    SendThenKeep<FlowCommands::SetFlowLabel>(*this, fImpl->flowLabel, label);
}

int HTTPMultiClient::FlowLabelGet() const { return fImpl->flowLabel; }

void HTTPMultiClient::HttpMethodSet(HTTPRequestMethod method)
{
    // The enumeration value is kept while its name is sent. The name is made before the call
    // begins, so a conversion that throws leaves nothing sent and nothing kept.
    SendThenKeep<FlowCommands::SetHTTPMethod>(*this, fImpl->httpMethod, method,
                                              ConvertHTTPRequestMethodToString(method));
}

void HTTPMultiClient::HttpMethodSet(const std::string& method)
{
    HttpMethodSet(ParseHTTPRequestMethodFromString(method));
}

HTTPRequestMethod HTTPMultiClient::HttpMethodGet() const
{
    if (!fImpl->httpMethod) {
        const std::string method = RemoteGet<FlowCommands::GetHTTPMethod>(*this);
        // Checked before parsing so that an unknown name in the reply is reported against this
        // command, not as a bad text from the caller. If this or the parse throws, httpMethod
        // stays empty and the next call asks again.
        Checks::RefuseIf<FlowCommands::GetHTTPMethod>(getClient(), Detail::UnknownHTTPRequestMethod(method));
        fImpl->httpMethod = ParseHTTPRequestMethodFromString(method);
    }
    return *fImpl->httpMethod;
}

void HTTPMultiClient::InitialTimeToWaitSet(long long waitNs)
{
    // Only sent and kept; no timer runs here, as the server does the waiting after Start.
    SendThenKeep<FlowCommands::SetInitialTimeToWait>(*this, fImpl->initialTimeToWait, waitNs);
}

long long HTTPMultiClient::InitialTimeToWaitGet() const { return fImpl->initialTimeToWait; }

} // namespace API
