#include "api/http/HTTPMultiServer.h"

#include <optional>
#include <stdexcept>

#include "api/core/EnumNames.h"
#include "api/core/LazyChild.h"
#include "api/core/RemoteSetting.h"
#include "api/http/FetchOnce.h"
#include "api/http/HTTPMultiResultHistory.h"
#include "api/http/HTTPMultiResultSnapshot.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "communication/RangedValue.h"
#include "communication/commands/HTTPMulti.h"
#include "rpc/Client.h"

namespace API {

namespace MultiServerCommands = Korbalux::Communication::HTTP::MultiServer;

namespace {

constexpr Detail::EnumName<HTTPMultiServerStatus> kMultiServerStatusNames[] = {
    {HTTPMultiServerStatus::Stopped, "Stopped"},
    {HTTPMultiServerStatus::Started, "Started"},
};

Korbalux::RPC::RemoteId CreateMultiServerOnServer(const BurstmillPort& port)
{
    return port.getClient().send<MultiServerCommands::Create>(port.getRemoteId());
}

} // namespace

std::ostream& operator<<(std::ostream& out, HTTPMultiServerStatus status)
{
    if (const char* name = Detail::FindEnumName(kMultiServerStatusNames, status)) {
        return out << name;
    }
    return out << "(Invalid: " << static_cast<int>(status) << ")";
}

struct HTTPMultiServer::Impl {
    // Released last-declared first: the history, then the snapshot.
    LazyChild<HTTPMultiResultSnapshot> snapshot;
    LazyChild<HTTPMultiResultHistory> history;
    explicit Impl(BurstmillPort& port) : parentPort(port) {}

    BurstmillPort& parentPort;
    HTTPMultiServerStatus status = HTTPMultiServerStatus::Stopped;
    std::optional<int> listenPort;
    std::optional<long long> samplingIntervalDuration;
    std::optional<long long> samplingBufferLength;
};

HTTPMultiServer::HTTPMultiServer(BurstmillPort& port)
    : AbstractObject(port, "HTTPMultiServer"),
      Korbalux::RPC::ClientObject<HTTPMultiServer>(port.getClient(), CreateMultiServerOnServer(port))
{
    try {
        fImpl = std::make_unique<Impl>(port);
    } catch (...) {
        getClient().send_no_return<MultiServerCommands::Destroy>(getRemoteId());
        throw;
    }
}

HTTPMultiServer::~HTTPMultiServer() = default;

bool HTTPMultiServer::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& HTTPMultiServer::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<HTTPMultiServer>({
        {"Status", &HTTPMultiServer::StatusGet},
        {"Port", &HTTPMultiServer::PortGet},
    });
    return table;
}

bool HTTPMultiServer::Finalize()
{
    getClient().send_no_return<MultiServerCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

BurstmillPort* HTTPMultiServer::BurstmillPortGet() const { return &fImpl->parentPort; }

BurstmillServer* HTTPMultiServer::BurstmillServerGet() const { return fImpl->parentPort.ServerGet(); }

void HTTPMultiServer::Start()
{
    getClient().send<MultiServerCommands::Start>(getRemoteId());
    fImpl->status = HTTPMultiServerStatus::Started;
}

void HTTPMultiServer::Stop()
{
    getClient().send<MultiServerCommands::Stop>(getRemoteId());
    fImpl->status = HTTPMultiServerStatus::Stopped;
}

HTTPMultiServerStatus HTTPMultiServer::StatusGet() const { return fImpl->status; }

void HTTPMultiServer::PortSet(int port)
{
    const BurstmillServer* server = BurstmillServerGet();
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    try_instantiate<Korbalux::Communication::RangedValue<int, 1, 2147483647>>(*server, port);
    SendThenKeep<MultiServerCommands::SetPort>(*this, fImpl->listenPort, port);
}

int HTTPMultiServer::PortGet() const
{
    return Detail::FetchOnce<MultiServerCommands::GetPort>(fImpl->listenPort, *this);
}

void HTTPMultiServer::SamplingIntervalDurationSet(long long intervalNs)
{
    SendThenKeep<MultiServerCommands::Sampling::SetInterval>(*this, fImpl->samplingIntervalDuration, intervalNs);
}

long long HTTPMultiServer::SamplingIntervalDurationGet() const
{
    return Detail::FetchOnce<MultiServerCommands::Sampling::GetInterval>(fImpl->samplingIntervalDuration, *this);
}

void HTTPMultiServer::SamplingBufferLengthSet(long long length)
{
    SendThenKeep<MultiServerCommands::Sampling::SetBufferLength>(*this, fImpl->samplingBufferLength, length);
}

long long HTTPMultiServer::SamplingBufferLengthGet() const
{
    return Detail::FetchOnce<MultiServerCommands::Sampling::GetBufferLength>(fImpl->samplingBufferLength, *this);
}

HTTPMultiResultSnapshot* HTTPMultiServer::ResultGet()
{
    return fImpl->snapshot.Get([this] {
        ChildObject<HTTPMultiResultSnapshot> child(HTTPMultiResultSnapshot::Create(*this));
        child.Get()->Initialize();
        return child;
    });
}

HTTPMultiResultHistory* HTTPMultiServer::ResultHistoryGet()
{
    return fImpl->history.Get([this] {
        ChildObject<HTTPMultiResultHistory> child(HTTPMultiResultHistory::Create(*this));
        child.Get()->Initialize();
        return child;
    });
}

} // namespace API
