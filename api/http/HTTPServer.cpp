#include "api/http/HTTPServer.h"

#include <algorithm>
#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/EnumNames.h"
#include "api/core/EnumWire.h"
#include "api/core/RemoteSetting.h"
#include "api/http/FetchOnce.h"
#include "api/http/HTTPSessionInfo.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "communication/RangedValue.h"
#include "communication/commands/HTTPServer.h"
#include "rpc/Client.h"

namespace API {

namespace Wire = Korbalux::Communication::HTTP;
namespace ServerCommands = Korbalux::Communication::HTTP::Server;

namespace {

constexpr Detail::EnumName<HTTPServerStatus> kServerStatusNames[] = {
    {HTTPServerStatus::Running, "Running"},
    {HTTPServerStatus::Stopped, "Stopped"},
    {HTTPServerStatus::Error, "Error"},
    {HTTPServerStatus::Unknown, "Unknown"},
};

constexpr Detail::EnumWire<HTTPServerStatus, Wire::ServerStatus> kServerStatusWire[] = {
    {HTTPServerStatus::Running, Wire::ServerStatus::Running},
    {HTTPServerStatus::Stopped, Wire::ServerStatus::Stopped},
    {HTTPServerStatus::Error, Wire::ServerStatus::Error},
};

Korbalux::RPC::RemoteId CreateServerOnServer(const BurstmillPort& port)
{
    return port.getClient().send<ServerCommands::Create>(port.getRemoteId());
}

} // namespace

std::ostream& operator<<(std::ostream& out, HTTPServerStatus status)
{
    if (const char* name = Detail::FindEnumName(kServerStatusNames, status)) {
        return out << name;
    }
    return out << "(Invalid: " << static_cast<int>(status) << ")";
}

struct HTTPServer::Impl {
    explicit Impl(BurstmillPort& port) : parentPort(port) {}

    BurstmillPort& parentPort;
    std::optional<long long> historySamplingIntervalDuration;
    std::optional<long long> historySamplingBufferLength;
    std::optional<long long> tcpHistorySamplingIntervalDuration;
    std::optional<long long> tcpHistorySamplingBufferLength;
    std::optional<int> maximumSegmentSize;
    bool sessionStorageEnabled = true;
    // By server-client id.
    std::map<std::string, ChildObject<HTTPSessionInfo>> sessionInfos;
};

HTTPServer::HTTPServer(BurstmillPort& port)
    : AbstractObject(port, "HTTPServer"),
      Korbalux::RPC::ClientObject<HTTPServer>(port.getClient(), CreateServerOnServer(port))
{
    try {
        fImpl = std::make_unique<Impl>(port);
    } catch (...) {
        getClient().send_no_return<ServerCommands::Destroy>(getRemoteId());
        throw;
    }
}

HTTPServer::~HTTPServer() = default;

bool HTTPServer::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& HTTPServer::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<HTTPServer>({
        {"NumberOfClients",
         [](const HTTPServer& self) { return static_cast<unsigned long>(self.ClientIdentifiersGet().size()); }},
        {"Status", &HTTPServer::StatusGet},
        {"LocalPort", &HTTPServer::PortGet},
        {"History.Sampling.IntervalDuration", &HTTPServer::HistorySamplingIntervalDurationGet},
        {"History.Sampling.BufferLength", &HTTPServer::HistorySamplingBufferLengthGet},
        {"TCP.CongestionAvoidanceAlgorithm", &HTTPServer::TcpCongestionAvoidanceAlgorithmGet},
        {"TCP.MaximumSegmentSize", &HTTPServer::MaximumSegmentSizeGet},
        {"TCP.ReceiveWindow.InitialSize", &HTTPServer::ReceiveWindowInitialSizeGet},
        {"TCP.ReceiveWindow.ScalingEnabled", &HTTPServer::ReceiveWindowScalingIsEnabled},
        {"TCP.ReceiveWindow.ScalingValue", &HTTPServer::ReceiveWindowScalingValueGet},
        {"TCP.History.Sampling.IntervalDuration", &HTTPServer::TcpHistorySamplingIntervalDurationGet},
        {"TCP.History.Sampling.BufferLength", &HTTPServer::TcpHistorySamplingBufferLengthGet},
    });
    return table;
}

bool HTTPServer::Finalize()
{
    if (fImpl) {
        std::map<std::string, ChildObject<HTTPSessionInfo>> sessions = std::move(fImpl->sessionInfos);
        sessions.clear();
    }
    fImpl.reset();
    getClient().send_no_return<ServerCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

HTTPSessionInfo* HTTPServer::HttpSessionInfoGet(const std::string& clientId)
{
    auto found = fImpl->sessionInfos.find(clientId);
    if (found == fImpl->sessionInfos.end()) {
        ChildObject<HTTPSessionInfo> made = MakeChildObject<HTTPSessionInfo>(*this, clientId);
        found = fImpl->sessionInfos.emplace(clientId, std::move(made)).first;
    }
    return found->second.Get();
}

void HTTPServer::HttpSessionInfoDestroy(const std::string& clientId)
{
    const auto found = fImpl->sessionInfos.find(clientId);
    if (found == fImpl->sessionInfos.end()) {
        return;
    }
    // Out of the map before it goes.
    ChildObject<HTTPSessionInfo> dropped = std::move(found->second);
    fImpl->sessionInfos.erase(found);
}

HTTPResultSnapshot* HTTPServer::ResultGet(const std::string& clientId)
{
    return HttpSessionInfoGet(clientId)->ResultGet();
}

HTTPResultHistory* HTTPServer::ResultHistoryGet(const std::string& clientId)
{
    return HttpSessionInfoGet(clientId)->ResultHistoryGet();
}

BurstmillPort* HTTPServer::BurstmillPortGet() const { return &fImpl->parentPort; }

BurstmillServer* HTTPServer::BurstmillServerGet() const { return fImpl->parentPort.ServerGet(); }

void HTTPServer::PortSet(int port)
{
    const BurstmillServer* server = BurstmillServerGet();
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*server, port);
    RemoteSet<ServerCommands::SetPort>(*this, port);
}

int HTTPServer::PortGet() const { return RemoteGet<ServerCommands::GetPort>(*this); }

void HTTPServer::Start() { getClient().send<ServerCommands::Start>(getRemoteId()); }

void HTTPServer::Stop() { getClient().send<ServerCommands::Stop>(getRemoteId()); }

HTTPServerStatus HTTPServer::StatusGet() const
{
    const auto wire = static_cast<Wire::ServerStatus>(RemoteGet<ServerCommands::GetStatus>(*this));
    return Detail::FindFromWire(kServerStatusWire, wire).value_or(HTTPServerStatus::Unknown);
}

std::vector<std::string> HTTPServer::ClientIdentifiersGet() const
{
    return RemoteGet<ServerCommands::GetClientIdentifiers>(*this);
}

bool HTTPServer::HasSession(const std::string& clientId) const
{
    const std::vector<std::string> identifiers = ClientIdentifiersGet();
    return std::find(identifiers.begin(), identifiers.end(), clientId) != identifiers.end();
}

void HTTPServer::MaximumSegmentSizeSet(int bytes)
{
    RemoteSet<ServerCommands::Tcp::SetMaximumSegmentSize>(*this, bytes);
    fImpl->maximumSegmentSize = bytes;
}

int HTTPServer::MaximumSegmentSizeGet() const
{
    return Detail::FetchOnce<ServerCommands::Tcp::GetMaximumSegmentSize>(fImpl->maximumSegmentSize, *this);
}

void HTTPServer::ReceiveWindowInitialSizeSet(int bytes)
{
    RemoteSet<ServerCommands::Tcp::SetInitialWindowSize>(*this, bytes);
}

int HTTPServer::ReceiveWindowInitialSizeGet() const
{
    return RemoteGet<ServerCommands::Tcp::GetInitialWindowSize>(*this);
}

void HTTPServer::ReceiveWindowScalingEnable(bool enabled)
{
    RemoteSet<ServerCommands::Tcp::SetWindowScaling>(*this, enabled);
}

bool HTTPServer::ReceiveWindowScalingIsEnabled() const
{
    return RemoteGet<ServerCommands::Tcp::GetWindowScaling>(*this);
}

void HTTPServer::ReceiveWindowScalingValueSet(int shift)
{
    RemoteSet<ServerCommands::Tcp::SetWindowScale>(*this, shift);
}

int HTTPServer::ReceiveWindowScalingValueGet() const { return RemoteGet<ServerCommands::Tcp::GetWindowScale>(*this); }

void HTTPServer::SlowStartThresholdSet(int bytes)
{
    RemoteSet<ServerCommands::Tcp::SetSlowStartThreshold>(*this, bytes);
}

int HTTPServer::SlowStartThresholdGet() const { return RemoteGet<ServerCommands::Tcp::GetSlowStartThreshold>(*this); }

void HTTPServer::TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm)
{
    RemoteSet<ServerCommands::Tcp::SetCongestionAvoidance>(*this,
                                                           ConvertTCPCongestionAvoidanceAlgorithmToString(algorithm));
}

TCPCongestionAvoidanceAlgorithm HTTPServer::TcpCongestionAvoidanceAlgorithmGet() const
{
    return ParseTCPCongestionAvoidanceAlgorithmFromString(
        RemoteGet<ServerCommands::Tcp::GetCongestionAvoidance>(*this));
}

void HTTPServer::HistorySamplingIntervalDurationSet(long long intervalNs)
{
    RemoteSet<ServerCommands::History::SetHistoryInterval>(*this, intervalNs);
    fImpl->historySamplingIntervalDuration = intervalNs;
}

long long HTTPServer::HistorySamplingIntervalDurationGet() const
{
    return Detail::FetchOnce<ServerCommands::History::GetHistoryInterval>(fImpl->historySamplingIntervalDuration,
                                                                          *this);
}

void HTTPServer::HistorySamplingBufferLengthSet(long long length)
{
    RemoteSet<ServerCommands::History::SetHistoryLength>(*this, length);
    fImpl->historySamplingBufferLength = length;
}

long long HTTPServer::HistorySamplingBufferLengthGet() const
{
    return Detail::FetchOnce<ServerCommands::History::GetHistoryLength>(fImpl->historySamplingBufferLength, *this);
}

void HTTPServer::TcpHistorySamplingIntervalDurationSet(long long intervalNs)
{
    RemoteSet<ServerCommands::History::SetTcpHistoryInterval>(*this, intervalNs);
    fImpl->tcpHistorySamplingIntervalDuration = intervalNs;
}

long long HTTPServer::TcpHistorySamplingIntervalDurationGet() const
{
    return Detail::FetchOnce<ServerCommands::History::GetTcpHistoryInterval>(fImpl->tcpHistorySamplingIntervalDuration,
                                                                             *this);
}

void HTTPServer::TcpHistorySamplingBufferLengthSet(long long length)
{
    RemoteSet<ServerCommands::History::SetTcpHistoryLength>(*this, length);
    fImpl->tcpHistorySamplingBufferLength = length;
}

long long HTTPServer::TcpHistorySamplingBufferLengthGet() const
{
    return Detail::FetchOnce<ServerCommands::History::GetTcpHistoryLength>(fImpl->tcpHistorySamplingBufferLength,
                                                                           *this);
}

void HTTPServer::SessionStorageEnable(bool enabled)
{
    RemoteSet<ServerCommands::StoreSessions>(*this, enabled);
    fImpl->sessionStorageEnabled = enabled;
}

bool HTTPServer::SessionStorageIsEnabled() const { return fImpl->sessionStorageEnabled; }

} // namespace API
