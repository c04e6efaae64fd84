#include "api/hubstead/HTTPClientMobile.h"

#include <optional>

#include "api/core/ChildObject.h"
#include "api/core/EnumWire.h"
#include "api/core/RemoteSetting.h"
#include "api/http/HTTPResultHistory.h"
#include "api/http/HTTPResultSnapshot.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/hubstead/DeviceSettingChecks.h"
#include "api/hubstead/Roamling.h"
#include "common/Duration.h"
#include "communication/commands/HTTPClient.h"
#include "communication/commands/RoamlingTraffic.h"
#include "rpc/Client.h"

namespace API {

namespace MobileHttpWire = Korbalux::Communication::HTTP;
namespace MobileHttpCommands = Korbalux::Communication::HTTP::Client;

namespace {

constexpr Detail::EnumWire<HTTPRequestStatus, MobileHttpWire::RequestStatus> kMobileStatusWire[] = {
    {HTTPRequestStatus::Configuration, MobileHttpWire::RequestStatus::Configuration},
    {HTTPRequestStatus::Scheduled, MobileHttpWire::RequestStatus::Scheduled},
    {HTTPRequestStatus::Connecting, MobileHttpWire::RequestStatus::Connecting},
    {HTTPRequestStatus::Running, MobileHttpWire::RequestStatus::Running},
    {HTTPRequestStatus::Finished, MobileHttpWire::RequestStatus::Finished},
    {HTTPRequestStatus::Stopped, MobileHttpWire::RequestStatus::Stopped},
    {HTTPRequestStatus::Error, MobileHttpWire::RequestStatus::Error},
};

} // namespace

struct HTTPClientMobile::Impl {
    HTTPRequestMethod method = HTTPRequestMethod::Get;
    // Not known yet: empty, -1.
    std::string remoteAddress;
    int remotePort = -1;
    long long requestDurationNs = 0;
    long long rateLimit = 0;
    long long initialTimeToWaitNs = 0;
    std::optional<std::string> serverClientId;
    int typeOfService = 0;
    bool restartEnabled = false;
    ChildObject<HTTPSessionInfo> sessionInfo;
    std::optional<long long> historyIntervalNs;
};

HTTPClientMobile::HTTPClientMobile(Roamling& roamling)
    : AbstractObject(roamling, "HTTPClientMobile"),
      Korbalux::RPC::ClientObject<HTTPClientMobile>(
          roamling.getClient(), roamling.getClient().send<MobileHttpCommands::Create>(roamling.getRemoteId())),
      fImpl(std::make_unique<Impl>())
{
}

HTTPClientMobile::~HTTPClientMobile() = default;

bool HTTPClientMobile::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& HTTPClientMobile::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<HTTPClientMobile>({
        {"Local.Port", &HTTPClientMobile::LocalPortGet},
        {"Remote.Address", &HTTPClientMobile::RemoteAddressGet},
        {"Remote.Port", &HTTPClientMobile::RemotePortGet},
        {"Request.Duration", [](const HTTPClientMobile& self) { return Duration(self.RequestDurationGet()); }},
        {"Request.InitialTimeToWait",
         [](const HTTPClientMobile& self) { return Duration(self.RequestInitialTimeToWaitGet()); }},
        {"Request.Method", &HTTPClientMobile::HttpMethodGet},
        {"ClientId", &HTTPClientMobile::ClientIdGet},
        {"ServerClientId", &HTTPClientMobile::ServerClientIdGet},
        {"ServerId", &HTTPClientMobile::ServerIdGet},
    });
    return table;
}

bool HTTPClientMobile::Finalize()
{
    getClient().send_no_return<MobileHttpCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

void HTTPClientMobile::RemoteAddressSet(const std::string& address)
{
    RemoteSet<MobileHttpCommands::SetRemoteAddress>(*this, address);
    fImpl->remoteAddress = address;
}

std::string HTTPClientMobile::RemoteAddressGet() const
{
    if (fImpl->remoteAddress.empty()) {
        fImpl->remoteAddress = RemoteGet<MobileHttpCommands::GetRemoteAddress>(*this);
    }
    return fImpl->remoteAddress;
}

void HTTPClientMobile::RemotePortSet(int port)
{
    RemoteSet<MobileHttpCommands::Device::SetRemotePort>(*this, Detail::CheckedDevicePort(port, "remote TCP port"));
    fImpl->remotePort = port;
}

int HTTPClientMobile::RemotePortGet() const
{
    if (fImpl->remotePort == -1) {
        fImpl->remotePort = RemoteGet<MobileHttpCommands::GetRemotePort>(*this);
    }
    return fImpl->remotePort;
}

void HTTPClientMobile::LocalPortSet(int port)
{
    RemoteSet<MobileHttpCommands::Device::SetLocalPort>(*this, Detail::CheckedDevicePort(port, "local TCP port"));
}

int HTTPClientMobile::LocalPortGet() const { return RemoteGet<MobileHttpCommands::GetLocalPort>(*this); }

void HTTPClientMobile::RequestDurationSet(long long durationNs)
{
    RemoteSet<MobileHttpCommands::SetRequestDuration>(*this, durationNs);
    fImpl->requestDurationNs = durationNs;
}

long long HTTPClientMobile::RequestDurationGet() const { return fImpl->requestDurationNs; }

void HTTPClientMobile::RequestInitialTimeToWaitSet(long long waitNs)
{
    RemoteSet<MobileHttpCommands::Device::SetRequestInitialTimeToWait>(*this, waitNs);
    fImpl->initialTimeToWaitNs = waitNs;
}

long long HTTPClientMobile::RequestInitialTimeToWaitGet() const { return fImpl->initialTimeToWaitNs; }

void HTTPClientMobile::RequestRateLimitSet(long long bytesPerSecond)
{
    RemoteSet<MobileHttpCommands::SetRateLimit>(*this, bytesPerSecond);
    fImpl->rateLimit = bytesPerSecond;
}

long long HTTPClientMobile::RequestRateLimitGet() const { return fImpl->rateLimit; }

void HTTPClientMobile::HttpMethodSet(HTTPRequestMethod method)
{
    RemoteSet<MobileHttpCommands::SetMethod>(*this, ConvertHTTPRequestMethodToString(method));
    fImpl->method = method;
}

void HTTPClientMobile::HttpMethodSet(const std::string& method)
{
    HttpMethodSet(ParseHTTPRequestMethodFromString(method));
}

HTTPRequestMethod HTTPClientMobile::HttpMethodGet() const { return fImpl->method; }

void HTTPClientMobile::LatencyEnable(bool enabled)
{
    RemoteSet<MobileHttpCommands::Device::SetLatencyEnabled>(*this, static_cast<std::int32_t>(enabled ? 1 : 0));
}

void HTTPClientMobile::RestartEnable(bool enabled)
{
    RemoteSet<MobileHttpCommands::Device::EnableTcpRestart>(*this, enabled);
    fImpl->restartEnabled = enabled;
}

bool HTTPClientMobile::RestartIsEnabled() const { return fImpl->restartEnabled; }

void HTTPClientMobile::TypeOfServiceSet(int tos)
{
    RemoteSet<MobileHttpCommands::SetTypeOfService>(*this, tos);
    fImpl->typeOfService = tos;
}

int HTTPClientMobile::TypeOfServiceGet() const { return fImpl->typeOfService; }

void HTTPClientMobile::HistorySamplingIntervalDurationSet(long long intervalNs)
{
    RemoteSet<MobileHttpCommands::History::SetHistoryInterval>(*this, intervalNs);
    fImpl->historyIntervalNs = intervalNs;
}

long long HTTPClientMobile::HistorySamplingIntervalDurationGet() const
{
    if (!fImpl->historyIntervalNs) {
        fImpl->historyIntervalNs = RemoteGet<MobileHttpCommands::History::GetHistoryInterval>(*this);
    }
    return *fImpl->historyIntervalNs;
}

std::string HTTPClientMobile::ClientIdGet() const { return RemoteGet<MobileHttpCommands::GetClientId>(*this); }

std::string HTTPClientMobile::ServerIdGet() const { return RemoteGet<MobileHttpCommands::GetServerId>(*this); }

std::string HTTPClientMobile::ServerClientIdGet() const
{
    if (!fImpl->serverClientId) {
        fImpl->serverClientId = RemoteGet<MobileHttpCommands::GetServerClientId>(*this);
    }
    return *fImpl->serverClientId;
}

HTTPRequestStatus HTTPClientMobile::RequestStatusGet() const
{
    const std::int32_t wire = RemoteGet<MobileHttpCommands::GetRequestStatus>(*this);
    return Detail::FromWire(kMobileStatusWire, static_cast<MobileHttpWire::RequestStatus>(wire));
}

std::string HTTPClientMobile::ErrorMessageGet() const { return ""; }

HTTPSessionInfo* HTTPClientMobile::HttpSessionInfoGet()
{
    if (!fImpl->sessionInfo) {
        fImpl->sessionInfo = MakeChildObject<HTTPSessionInfo>(*this);
    }
    return fImpl->sessionInfo.Get();
}

void HTTPClientMobile::HttpSessionInfoDestroy() { fImpl->sessionInfo = ChildObject<HTTPSessionInfo>(); }

HTTPResultSnapshot* HTTPClientMobile::ResultGet() { return HttpSessionInfoGet()->ResultGet(); }

HTTPResultHistory* HTTPClientMobile::ResultHistoryGet() { return HttpSessionInfoGet()->ResultHistoryGet(); }

} // namespace API
