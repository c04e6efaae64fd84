/*
 * Drives an HTTP client that the server runs for a Roamling's device. The constructor creates it
 * under the Roamling's id, and setters send a value and wait before keeping it in Impl. Getters
 * fall into three groups: some return the kept value without a request, some ask once and remember
 * the answer, and the ids and the status that can change are asked anew on each call.
 */
#include "api/hubstead/HTTPClientMobile.h"

#include <optional>

#include "api/core/ChildObject.h"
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

namespace MobileHttpCommands = Korbalux::Communication::HTTP::Client;

// The plain fields start at 0 or false, and their getters return just that until a setter
// succeeds; the server is not asked. The optional fields start empty, meaning "not known yet", so
// that an answer of 0 or an empty text still counts as known.
struct HTTPClientMobile::Impl {
    long long requestDurationNs = 0;
    long long rateLimit = 0;
    long long initialTimeToWaitNs = 0;
    std::optional<std::string> serverClientId;
    int typeOfService = 0;
    bool restartEnabled = false;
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
    // The two durations are kept as nanosecond counts and wrapped in Duration here, so the
    // description shows them as durations rather than bare numbers. Describing a client can send
    // requests: ClientId and ServerId ask each time, ServerClientId only while it is unknown.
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

void HTTPClientMobile::RequestDurationSet(long long durationNs)
{
    // The kept value changes only after the server accepted the new one: if 5 is kept and 7 is
    // refused, the exception passes through and the getter still returns 5. The other setters
    // built on SendThenKeep follow the same rule.
    SendThenKeep<MobileHttpCommands::SetRequestDuration>(*this, fImpl->requestDurationNs, durationNs);
}

long long HTTPClientMobile::RequestDurationGet() const { return fImpl->requestDurationNs; }

void HTTPClientMobile::RequestInitialTimeToWaitSet(long long waitNs)
{
    SendThenKeep<MobileHttpCommands::Device::SetRequestInitialTimeToWait>(*this, fImpl->initialTimeToWaitNs, waitNs);
}

long long HTTPClientMobile::RequestInitialTimeToWaitGet() const { return fImpl->initialTimeToWaitNs; }

void HTTPClientMobile::RequestRateLimitSet(long long bytesPerSecond)
{
    SendThenKeep<MobileHttpCommands::SetRateLimit>(*this, fImpl->rateLimit, bytesPerSecond);
}

long long HTTPClientMobile::RequestRateLimitGet() const { return fImpl->rateLimit; }

void HTTPClientMobile::LatencyEnable(bool enabled)
{
    // Sent as a 32-bit 1 or 0, and not kept: Impl has no field for it, unlike the restart switch
    // below.
    RemoteSet<MobileHttpCommands::Device::SetLatencyEnabled>(*this, static_cast<std::int32_t>(enabled ? 1 : 0));
}

void HTTPClientMobile::RestartEnable(bool enabled)
{
    SendThenKeep<MobileHttpCommands::Device::EnableTcpRestart>(*this, fImpl->restartEnabled, enabled);
}

bool HTTPClientMobile::RestartIsEnabled() const { return fImpl->restartEnabled; }

void HTTPClientMobile::TypeOfServiceSet(int tos)
{
    SendThenKeep<MobileHttpCommands::SetTypeOfService>(*this, fImpl->typeOfService, tos);
}

int HTTPClientMobile::TypeOfServiceGet() const { return fImpl->typeOfService; }

void HTTPClientMobile::HistorySamplingIntervalDurationSet(long long intervalNs)
{
    // Also fills the optional, so a read after a successful set needs no request.
    SendThenKeep<MobileHttpCommands::History::SetHistoryInterval>(*this, fImpl->historyIntervalNs, intervalNs);
}

long long HTTPClientMobile::HistorySamplingIntervalDurationGet() const
{
    // Asks only while nothing is known. If the request throws, the optional stays empty and the
    // next call asks again; once it holds a value, later calls send nothing. Writing from a const
    // method works because Impl is reached through a pointer.
    if (!fImpl->historyIntervalNs) {
        fImpl->historyIntervalNs = RemoteGet<MobileHttpCommands::History::GetHistoryInterval>(*this);
    }
    return *fImpl->historyIntervalNs;
}

std::string HTTPClientMobile::ClientIdGet() const { return RemoteGet<MobileHttpCommands::GetClientId>(*this); }

std::string HTTPClientMobile::ServerIdGet() const { return RemoteGet<MobileHttpCommands::GetServerId>(*this); }

std::string HTTPClientMobile::ServerClientIdGet() const
{
    // Asked once and then kept for the client's life, as no setter or clearing step resets it.
    if (!fImpl->serverClientId) {
        fImpl->serverClientId = RemoteGet<MobileHttpCommands::GetServerClientId>(*this);
    }
    return *fImpl->serverClientId;
}

HTTPRequestStatus HTTPClientMobile::RequestStatusGet() const
{
    // Not kept, since the status moves on while the client runs; the number received is then
    // mapped to the enum.
    const std::int32_t wire = RemoteGet<MobileHttpCommands::GetRequestStatus>(*this);
    return Detail::HTTPRequestStatusFromWire(wire);
}

std::string HTTPClientMobile::ErrorMessageGet() const { return ""; }

Korbalux::Communication::DevicePort HTTPClientMobile::CheckedTcpPort(int port, std::string_view what)
{
    // Uses the common port check, so 0 is refused with a ConfigError naming `what`, while 1 and
    // anything above it pass, the upper limit being left to the server.
    return Detail::CheckedDevicePort(port, what);
}

} // namespace API
