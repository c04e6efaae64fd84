#include "api/http/HTTPClient.h"

#include <charconv>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/EnumNames.h"
#include "api/core/EnumWire.h"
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
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::HTTP;
namespace ClientCommands = Korbalux::Communication::HTTP::Client;

namespace {

constexpr Detail::EnumName<HTTPClient::RequestStartType> kStartTypeNames[] = {
    {HTTPClient::RequestStartType::Direct, "direct"},
    {HTTPClient::RequestStartType::Scheduled, "scheduled"},
};

constexpr Detail::EnumWire<HTTPClient::RequestStartType, Wire::RequestStartType> kStartTypeWire[] = {
    {HTTPClient::RequestStartType::Direct, Wire::RequestStartType::Direct},
    {HTTPClient::RequestStartType::Scheduled, Wire::RequestStartType::Scheduled},
};

constexpr Detail::EnumWire<HTTPRequestStatus, Wire::RequestStatus> kStatusWire[] = {
    {HTTPRequestStatus::Configuration, Wire::RequestStatus::Configuration},
    {HTTPRequestStatus::Scheduled, Wire::RequestStatus::Scheduled},
    {HTTPRequestStatus::Connecting, Wire::RequestStatus::Connecting},
    {HTTPRequestStatus::Running, Wire::RequestStatus::Running},
    {HTTPRequestStatus::Finished, Wire::RequestStatus::Finished},
    {HTTPRequestStatus::Stopped, Wire::RequestStatus::Stopped},
    {HTTPRequestStatus::Error, Wire::RequestStatus::Error},
};

// The first delay of each wait, in milliseconds.
constexpr long long kConnectedFirstDelayMs = 100;
constexpr long long kFinishedFirstDelayMs = 50;

Korbalux::RPC::RemoteId CreateClientOnServer(const BurstmillPort& port)
{
    return port.getClient().send<ClientCommands::Create>(port.getRemoteId());
}

// The port of a URI reply: decimal digits (an optional minus) within int32,
// nothing else.
std::optional<int> ReadPort(const std::string& text)
{
    int port = 0;
    const char* end = text.data() + text.size();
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
    return Detail::ParseEnumText(kStartTypeNames, text, "RequestStartType: " + text);
}

// Released last-declared first: the captured data, then the session
// information, which Finalize also releases in that order before the schedules.
struct HTTPClient::Impl {
    explicit Impl(BurstmillPort& port) : port(&port) {}

    BurstmillPort* const port;
    RequestStartType requestStartType = RequestStartType::Direct;
    std::optional<int> receiveWindowScalingValue;
    // The session information and the captured data the client hands out;
    // empty until asked for.
    ChildObject<HTTPSessionInfo> sessionInfo;
    ChildObject<CapturedHTTPData> capturedData;
    std::optional<HTTPRequestMethod> httpMethod = HTTPRequestMethod::Get;
    HTTPRequestType requestType = HTTPRequestType::Size;
    std::string remoteAddress;
    std::optional<int> remotePort;
    std::optional<int> maximumSegmentSize;
    std::string requestPage;
    long long requestValue = 0;
    long long requestRateLimit = 0;
    long long initialTimeToWait = 0;
    bool captureEnabled = false;
    bool latencyEnabled = false;
    std::optional<std::string> serverClientId;
    std::optional<long long> historySamplingIntervalDuration;
    std::optional<long long> historySamplingBufferLength;
    std::optional<long long> tcpHistorySamplingIntervalDuration;
    std::optional<long long> tcpHistorySamplingBufferLength;
    int typeOfService = 0;
    int flowLabel = 0;
};

HTTPClient::HTTPClient(BurstmillPort& port)
    : SchedulableObject(port, "HTTPClient"),
      GroupSchedulableObject(GroupMemberKind::HTTPClient),
      Korbalux::RPC::ClientObject<HTTPClient>(port.getClient(), CreateClientOnServer(port))
{
    try {
        fImpl = std::make_unique<Impl>(port);
    } catch (...) {
        getClient().send_no_return<ClientCommands::Destroy>(getRemoteId());
        throw;
    }
}

HTTPClient::~HTTPClient() = default;

bool HTTPClient::Initialize() { return SchedulableObject::Initialize(); }

const AttributeTable& HTTPClient::DescriptionAttributes() const
{
    static const AttributeTable table = SchedulableObject::DescriptionAttributes().With<HTTPClient>({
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
        {"History.Sampling.IntervalDuration", &HTTPClient::HistorySamplingIntervalDurationGet},
        {"History.Sampling.BufferLength", &HTTPClient::HistorySamplingBufferLengthGet},
        {"TCP.CongestionAvoidanceAlgorithm", &HTTPClient::TcpCongestionAvoidanceAlgorithmGet},
        {"TCP.MaximumSegmentSize", &HTTPClient::MaximumSegmentSizeGet},
        {"TCP.ReceiveWindow.InitialSize", &HTTPClient::ReceiveWindowInitialSizeGet},
        {"TCP.ReceiveWindow.ScalingEnabled", &HTTPClient::ReceiveWindowScalingIsEnabled},
        {"TCP.ReceiveWindow.ScalingValue", &HTTPClient::ReceiveWindowScalingValueGet},
        {"TCP.History.Sampling.IntervalDuration", &HTTPClient::TcpHistorySamplingIntervalDurationGet},
        {"TCP.History.Sampling.BufferLength", &HTTPClient::TcpHistorySamplingBufferLengthGet},
        {"TypeOfService", &HTTPClient::TypeOfServiceGet},
        {"FlowLabel", &HTTPClient::FlowLabelGet},
    });
    return table;
}

bool HTTPClient::Finalize()
{
    fImpl->capturedData = ChildObject<CapturedHTTPData>();
    fImpl->sessionInfo = ChildObject<HTTPSessionInfo>();
    ScheduleRemoveAll();
    getClient().send_no_return<ClientCommands::Destroy>(getRemoteId());
    return SchedulableObject::Finalize();
}

Schedule* HTTPClient::createSchedule(const std::type_info& type)
{
    if (type != typeid(HTTPScheduleRequestPage)) {
        throw std::runtime_error("Invalid schedule type");
    }
    return new HTTPScheduleRequestPage(*this);
}

BurstmillPort* HTTPClient::BurstmillPortGet() const { return fImpl->port; }

HTTPSessionInfo* HTTPClient::HttpSessionInfoGet()
{
    if (!fImpl->sessionInfo) {
        fImpl->sessionInfo = MakeChildObject<HTTPSessionInfo>(*this);
    }
    return fImpl->sessionInfo.Get();
}

void HTTPClient::HttpSessionInfoDestroy() { fImpl->sessionInfo = ChildObject<HTTPSessionInfo>(); }

HTTPResultSnapshot* HTTPClient::ResultGet() { return HttpSessionInfoGet()->ResultGet(); }

HTTPResultHistory* HTTPClient::ResultHistoryGet() { return HttpSessionInfoGet()->ResultHistoryGet(); }

CapturedHTTPData* HTTPClient::CaptureGet()
{
    ChildObject<CapturedHTTPData> fresh = MakeChildObject<CapturedHTTPData>(*this);
    CapturedHTTPData* captured = fresh.Get();
    // The copy held before goes once the new one is in place.
    ChildObject<CapturedHTTPData> previous = std::exchange(fImpl->capturedData, std::move(fresh));
    return captured;
}

void HTTPClient::CaptureClear() { fImpl->capturedData = ChildObject<CapturedHTTPData>(); }

void HTTPClient::CheckPort(int port) const
{
    const BurstmillServer* server = fImpl->port->ServerGet();
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*server, port);
}

// ---- Start and status -----------------------------------------------------------

void HTTPClient::RequestStartTypeSet(RequestStartType type)
{
    const Wire::RequestStartType wire = Detail::ToWire(kStartTypeWire, type);
    if (type == fImpl->requestStartType) {
        return;
    }
    if (type == RequestStartType::Direct) {
        ScheduleRemoveAll();
        RemoteSet<ClientCommands::SetRequestStartType>(*this, static_cast<std::int32_t>(wire));
    } else {
        if (ScheduleGet().empty()) {
            Schedule* made = addSchedule(createSchedule(typeid(HTTPScheduleRequestPage)));
            (void)dynamic_cast<HTTPScheduleRequestPage&>(*made);
        }
        RemoteSet<ClientCommands::SetRequestStartType>(*this, static_cast<std::int32_t>(wire));
        for (Schedule* schedule : ScheduleGet()) {
            schedule->InitialTimeToWaitSet(fImpl->initialTimeToWait);
        }
    }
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
    fImpl->initialTimeToWait = waitNs;
}

long long HTTPClient::RequestInitialTimeToWaitGet() const { return fImpl->initialTimeToWait; }

void HTTPClient::RequestStart() { getClient().send<ClientCommands::StartRequest>(getRemoteId()); }

void HTTPClient::RequestStop() { getClient().send<ClientCommands::StopRequest>(getRemoteId()); }

HTTPRequestStatus HTTPClient::RequestStatusGet() const
{
    const std::int32_t wire = RemoteGet<ClientCommands::GetRequestStatus>(*this);
    return Detail::FromWire(kStatusWire, static_cast<Wire::RequestStatus>(wire));
}

bool HTTPClient::HasError() const { return RequestStatusGet() == HTTPRequestStatus::Error; }

bool HTTPClient::FinishedGet() const { return RemoteGet<ClientCommands::IsFinished>(*this); }

bool HTTPClient::HasSession() const { return RemoteGet<ClientCommands::HasSession>(*this); }

std::string HTTPClient::ErrorMessageGet() const
{
    try {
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
        getClient().send<ClientCommands::RethrowException>(getRemoteId());
    } catch (const Exception& error) {
        return error.GetCode() + ": " + error.getMessage();
    }
    return "";
}

bool HTTPClient::WaitUntilConnected(long long timeoutNs)
{
    Detail::PollPacing pacing(timeoutNs, kConnectedFirstDelayMs, Detail::PollPacing::DelayRule::WhileMoreThanDelay,
                              Detail::WaitClock::Steady());
    do {
        const HTTPRequestStatus status = RequestStatusGet();
        switch (status) {
        case HTTPRequestStatus::Running:
        case HTTPRequestStatus::Finished:
            return true;
        case HTTPRequestStatus::Configuration:
            throw PrivateExceptions::InvalidActionForState(status);
        case HTTPRequestStatus::Stopped:
            throw ConfigError(status);
        case HTTPRequestStatus::Error: {
            // The status alone says nothing of what went wrong: the request's
            // own error is named beside it.
            const std::string cause = ErrorCauseGet();
            throw TechnicalError(cause.empty() ? ConvertHTTPRequestStatusToString(status)
                                               : ConvertHTTPRequestStatusToString(status) + ", " + cause);
        }
        default:
            break;
        }
    } while (pacing.SleepBeforeNextPoll());
    return false;
}

bool HTTPClient::WaitUntilFinished(long long timeoutNs)
{
    Detail::PollPacing pacing(timeoutNs, kFinishedFirstDelayMs, Detail::PollPacing::DelayRule::WhileMoreThanOneSecond,
                              Detail::WaitClock::Steady());
    do {
        const HTTPRequestStatus status = RequestStatusGet();
        switch (status) {
        case HTTPRequestStatus::Finished:
            return true;
        case HTTPRequestStatus::Configuration:
        case HTTPRequestStatus::Stopped:
            throw PrivateExceptions::InvalidActionForState(status);
        case HTTPRequestStatus::Error:
            // Raises the request's error; a server that answers with success
            // instead is polled again, its time counted like any other poll's.
            getClient().send<ClientCommands::RethrowException>(getRemoteId());
            break;
        default:
            break;
        }
    } while (pacing.SleepBeforeNextPoll());
    return false;
}

void HTTPClient::RequestUriSet(const std::string& uri)
{
    const std::map<std::int32_t, std::string> parts = RemoteGet<ClientCommands::SetRequestURI>(*this, uri);
    const auto part = [&parts](ClientCommands::UriInfoId id) -> const std::string* {
        const auto found = parts.find(static_cast<std::int32_t>(id));
        return found == parts.end() ? nullptr : &found->second;
    };
    const std::string* address = part(ClientCommands::UriInfoId::Address);
    const std::string* portText = part(ClientCommands::UriInfoId::Port);
    const std::string* page = part(ClientCommands::UriInfoId::Page);
    if (address != nullptr && !Korbalux::IPv4Address::IsValidAddress(*address) &&
        !Korbalux::IPv6Address::IsValidAddress(*address)) {
        throw ConfigError(uri);
    }
    std::optional<int> port;
    if (portText != nullptr && !(port = ReadPort(*portText))) {
        throw ConfigError(uri);
    }
    if (address != nullptr) {
        fImpl->remoteAddress = *address;
    }
    if (port) {
        fImpl->remotePort = *port;
    }
    if (page != nullptr) {
        fImpl->requestPage = *page;
    }
}

std::string HTTPClient::RequestUriGet() const { return RemoteGet<ClientCommands::GetRequestURI>(*this); }

std::string HTTPClient::RequestPageGet() const { return fImpl->requestPage; }

std::string HTTPClient::ClientIdGet() const { return RemoteGet<ClientCommands::GetClientId>(*this); }

std::string HTTPClient::ServerIdGet() const { return RemoteGet<ClientCommands::GetServerId>(*this); }

std::string HTTPClient::ServerClientIdGet() const
{
    return Detail::FetchOnce<ClientCommands::GetServerClientId>(fImpl->serverClientId, *this);
}

// ---- Configuration ------------------------------------------------------------------

void HTTPClient::RequestSizeSet(long long bytes)
{
    RemoteSet<ClientCommands::SetRequestSize>(*this, bytes);
    fImpl->requestType = HTTPRequestType::Size;
    fImpl->requestValue = bytes;
}

void HTTPClient::RequestDurationSet(long long durationNs)
{
    RemoteSet<ClientCommands::SetRequestDuration>(*this, durationNs);
    fImpl->requestType = HTTPRequestType::Duration;
    fImpl->requestValue = durationNs;
}

long long HTTPClient::RequestSizeGet() const
{
    switch (fImpl->requestType) {
    case HTTPRequestType::Size:
        return fImpl->requestValue;
    case HTTPRequestType::Duration:
        return 0;
    }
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
    RemoteSet<ClientCommands::SetRateLimit>(*this, bytesPerSecond);
    fImpl->requestRateLimit = bytesPerSecond;
}

long long HTTPClient::RequestRateLimitGet() const { return fImpl->requestRateLimit; }

void HTTPClient::RequestPageSet(const std::string& page)
{
    RemoteSet<ClientCommands::SetRequestPage>(*this, page);
    fImpl->requestPage = page;
}

void HTTPClient::HttpMethodSet(HTTPRequestMethod method)
{
    RemoteSet<ClientCommands::SetMethod>(*this, ConvertHTTPRequestMethodToString(method));
    fImpl->httpMethod = method;
}

void HTTPClient::HttpMethodSet(const std::string& method) { HttpMethodSet(ParseHTTPRequestMethodFromString(method)); }

HTTPRequestMethod HTTPClient::HttpMethodGet() const
{
    if (!fImpl->httpMethod) {
        fImpl->httpMethod = ParseHTTPRequestMethodFromString(RemoteGet<ClientCommands::GetMethod>(*this));
    }
    return *fImpl->httpMethod;
}

void HTTPClient::RemoteAddressSet(const std::string& address)
{
    RemoteSet<ClientCommands::SetRemoteAddress>(*this, address);
    fImpl->remoteAddress = address;
}

std::string HTTPClient::RemoteAddressGet() const
{
    if (fImpl->remoteAddress.empty()) {
        fImpl->remoteAddress = RemoteGet<ClientCommands::GetRemoteAddress>(*this);
    }
    return fImpl->remoteAddress;
}

void HTTPClient::RemotePortSet(int port)
{
    CheckPort(port);
    RemoteSet<ClientCommands::SetRemotePort>(*this, port);
    fImpl->remotePort = port;
}

int HTTPClient::RemotePortGet() const
{
    return Detail::FetchOnce<ClientCommands::GetRemotePort>(fImpl->remotePort, *this);
}

void HTTPClient::LocalPortSet(int port)
{
    CheckPort(port);
    RemoteSet<ClientCommands::SetLocalPort>(*this, port);
}

int HTTPClient::LocalPortGet() const { return RemoteGet<ClientCommands::GetLocalPort>(*this); }

void HTTPClient::MaximumSegmentSizeSet(int bytes)
{
    RemoteSet<ClientCommands::Tcp::SetMaximumSegmentSize>(*this, bytes);
    fImpl->maximumSegmentSize = bytes;
}

int HTTPClient::MaximumSegmentSizeGet() const
{
    return Detail::FetchOnce<ClientCommands::Tcp::GetMaximumSegmentSize>(fImpl->maximumSegmentSize, *this);
}

void HTTPClient::ReceiveWindowInitialSizeSet(int bytes)
{
    RemoteSet<ClientCommands::Tcp::SetInitialWindowSize>(*this, bytes);
}

int HTTPClient::ReceiveWindowInitialSizeGet() const
{
    return RemoteGet<ClientCommands::Tcp::GetInitialWindowSize>(*this);
}

void HTTPClient::ReceiveWindowScalingEnable(bool enabled)
{
    RemoteSet<ClientCommands::Tcp::SetWindowScaling>(*this, enabled);
}

bool HTTPClient::ReceiveWindowScalingIsEnabled() const
{
    return RemoteGet<ClientCommands::Tcp::GetWindowScaling>(*this);
}

void HTTPClient::ReceiveWindowScalingValueSet(int shift)
{
    RemoteSet<ClientCommands::Tcp::SetWindowScale>(*this, shift);
    fImpl->receiveWindowScalingValue = shift;
}

int HTTPClient::ReceiveWindowScalingValueGet() const
{
    return Detail::FetchOnce<ClientCommands::Tcp::GetWindowScale>(fImpl->receiveWindowScalingValue, *this);
}

void HTTPClient::SlowStartThresholdSet(int bytes)
{
    RemoteSet<ClientCommands::Tcp::SetSlowStartThreshold>(*this, bytes);
}

int HTTPClient::SlowStartThresholdGet() const { return RemoteGet<ClientCommands::Tcp::GetSlowStartThreshold>(*this); }

void HTTPClient::TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm)
{
    RemoteSet<ClientCommands::Tcp::SetCongestionAvoidance>(
        *this, StringToLower(ConvertTCPCongestionAvoidanceAlgorithmToString(algorithm)));
}

TCPCongestionAvoidanceAlgorithm HTTPClient::TcpCongestionAvoidanceAlgorithmGet() const
{
    return ParseTCPCongestionAvoidanceAlgorithmFromString(
        RemoteGet<ClientCommands::Tcp::GetCongestionAvoidance>(*this));
}

void HTTPClient::CaptureEnable(bool enabled)
{
    RemoteSet<ClientCommands::SetCaptureEnabled>(*this, enabled);
    fImpl->captureEnabled = enabled;
}

bool HTTPClient::IsCaptureEnabled() const { return fImpl->captureEnabled; }

void HTTPClient::LatencyEnable(bool enabled)
{
    RemoteSet<ClientCommands::SetLatencyEnabled>(*this, enabled);
    fImpl->latencyEnabled = enabled;
}

bool HTTPClient::IsLatencyEnabled() const { return fImpl->latencyEnabled; }

void HTTPClient::HistorySamplingIntervalDurationSet(long long intervalNs)
{
    RemoteSet<ClientCommands::History::SetHistoryInterval>(*this, intervalNs);
    fImpl->historySamplingIntervalDuration = intervalNs;
}

long long HTTPClient::HistorySamplingIntervalDurationGet() const
{
    return Detail::FetchOnce<ClientCommands::History::GetHistoryInterval>(fImpl->historySamplingIntervalDuration,
                                                                          *this);
}

void HTTPClient::HistorySamplingBufferLengthSet(long long length)
{
    RemoteSet<ClientCommands::History::SetHistoryLength>(*this, length);
    fImpl->historySamplingBufferLength = length;
}

long long HTTPClient::HistorySamplingBufferLengthGet() const
{
    return Detail::FetchOnce<ClientCommands::History::GetHistoryLength>(fImpl->historySamplingBufferLength, *this);
}

void HTTPClient::TcpHistorySamplingIntervalDurationSet(long long intervalNs)
{
    RemoteSet<ClientCommands::History::SetTcpHistoryInterval>(*this, intervalNs);
    fImpl->tcpHistorySamplingIntervalDuration = intervalNs;
}

long long HTTPClient::TcpHistorySamplingIntervalDurationGet() const
{
    return Detail::FetchOnce<ClientCommands::History::GetTcpHistoryInterval>(fImpl->tcpHistorySamplingIntervalDuration,
                                                                             *this);
}

void HTTPClient::TcpHistorySamplingBufferLengthSet(long long length)
{
    RemoteSet<ClientCommands::History::SetTcpHistoryLength>(*this, length);
    fImpl->tcpHistorySamplingBufferLength = length;
}

long long HTTPClient::TcpHistorySamplingBufferLengthGet() const
{
    return Detail::FetchOnce<ClientCommands::History::GetTcpHistoryLength>(fImpl->tcpHistorySamplingBufferLength,
                                                                           *this);
}

void HTTPClient::TypeOfServiceSet(int value)
{
    RemoteSet<ClientCommands::SetTypeOfService>(*this, value);
    fImpl->typeOfService = value;
}

int HTTPClient::TypeOfServiceGet() const { return fImpl->typeOfService; }

void HTTPClient::FlowLabelSet(int label)
{
    RemoteSet<ClientCommands::SetFlowLabel>(*this, label);
    fImpl->flowLabel = label;
}

int HTTPClient::FlowLabelGet() const { return fImpl->flowLabel; }

} // namespace API
