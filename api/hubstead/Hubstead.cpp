#include "api/hubstead/Hubstead.h"

#include <algorithm>
#include <chrono>
#include <iterator>
#include <exception>
#include <map>
#include <set>
#include <stdexcept>
#include <tuple>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/hubstead/DepartureWatch.h"
#include "api/hubstead/HubsteadServiceInfo.h"
#include "api/hubstead/Roamling.h"
#include "api/hubstead/RunControlWait.h"
#include "api/hubstead/UserMobile.h"
#include "api/server/Burstmill.h"
#include "api/server/ConnectionSettings.h"
#include "api/server/ServerErrorTranslation.h"
#include "common/Logger.h"
#include "common/Utils.h"
#include "communication/commands/HSDaemon.h"
#include "communication/commands/MobileDevice.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication::HSDaemon;

void LogTrace(const char* what, const void* object)
{
    namespace Log = Korbalux::Logging;
    if (Log::Detail::IsAllowed(Log::TRACE)) {
        Log::Detail::LogHelper helper(Log::TRACE);
        helper.ss() << what << object;
    }
}

template <typename T>
void ReleaseInOrder(std::vector<ChildObject<T>>& handles)
{
    for (ChildObject<T>& handle : handles) {
        handle = ChildObject<T>();
    }
    handles.clear();
}

} // namespace

// Members go in reverse order: the children first (their destroy requests
// still go out), then the client, then the translation its requests may hold.
struct Hubstead::Impl {
    Impl(Hubstead& owner, const std::string& hostText, int portNumber, long long timeoutNs)
        : host(hostText),
          port(portNumber),
          translation(std::make_shared<const ServerErrorTranslation>(hostText, ServerErrorTranslation::Peer::Hubstead)),
          client(std::make_unique<Korbalux::RPC::Client>(hostText, CheckedConnectionPort(portNumber, "Hubstead"),
                                                         ConnectionTimeLimitSeconds(timeoutNs)))
    {
        client->closeAt(client->setUpDeadline());
        serviceInfo = MakeChildObject<HubsteadServiceInfo>(owner, *client, hostText, portNumber);
    }

    const std::string host;
    const int port;
    const std::shared_ptr<const ServerErrorTranslation> translation;
    std::unique_ptr<Korbalux::RPC::Client> client;
    std::map<std::string, ChildObject<Roamling>> roamlings;
    std::vector<ChildObject<UserMobile>> users;
    ChildObject<HubsteadServiceInfo> serviceInfo;

    // Roamlings (largest identifier first), users, service information; the
    // client is still connected meanwhile.
    ~Impl()
    {
        while (!roamlings.empty()) {
            roamlings.erase(std::prev(roamlings.end()));
        }
        ReleaseInOrder(users);
        serviceInfo = ChildObject<HubsteadServiceInfo>();
    }
};

Hubstead::Hubstead(Burstmill& root, const std::string& host, int port, long long timeoutNs)
    : AbstractObject(root, "Hubstead")
{
    // The resolver takes "" for the local host: a script that lost its host
    // name on the way would reach whatever listens here.
    if (host.empty()) {
        throw ConfigError("Hubstead host name \"\" is empty");
    }
    CheckedConnectionHost(host, "Hubstead");
    CheckedConnectionPort(port, "Hubstead");
    fImpl = std::make_unique<Impl>(*this, host, port, timeoutNs);
    LogTrace("Created Hubstead ", this);
}

Hubstead::~Hubstead()
{
    LogTrace("Destroyed Hubstead ", this);
    fImpl.reset();
    // A bulk start sleeping until its Roamlings' start wakes now.
    Detail::DepartureWatch::Departing(this);
}

bool Hubstead::Initialize()
{
    const bool initialized = AbstractObject::Initialize();
    // A traffic server speaks the same protocol but knows none of these commands.
    if (!fImpl->client->hasCommandImpl(Korbalux::Communication::GetTypeName<Wire::GetCurrentTimestamp>())) {
        HubsteadUnreachable error(fImpl->host + ":" + std::to_string(fImpl->port) + " is not a Hubstead");
        error.setServer(fImpl->host);
        throw error;
    }
    fImpl->client->setExceptionMapper(ServerErrorTranslation::MakeMapper(fImpl->translation));
    fImpl->client->cancelClose();
    return initialized;
}

const AttributeTable& Hubstead::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Hubstead>({
        {"Timestamp", &Hubstead::TimestampGet},
    });
    return table;
}

bool Hubstead::Finalize()
{
    if (fImpl) {
        // The whole removal, the close included, waits while this Hubstead
        // answers and says what it may have left when it stops.
        const Korbalux::RPC::Client& client = *fImpl->client;
        Detail::BoundRemovalWaits(client.timeLimit(), client.peer(), client.silence());
        fImpl->client->setDefaultExceptionMapper();
        fImpl.reset();
    }
    return AbstractObject::Finalize();
}

Korbalux::RPC::Client& Hubstead::getClient() const
{
    if (!fImpl) {
        throw std::runtime_error("Hubstead: connection already closed.");
    }
    return *fImpl->client;
}

const std::string& Hubstead::HostGet() const { return fImpl->host; }

HubsteadServiceInfo* Hubstead::ServiceInfoGet() { return fImpl->serviceInfo.Get(); }

std::vector<Roamling*> Hubstead::DeviceListGet()
{
    // A reply listing more than kMaxListedDevices is refused before any of its
    // ids is read (communication/commands/HSDaemon.h): it takes nothing and
    // ends nothing.
    const std::vector<Korbalux::RPC::RemoteId> ids = getClient().send<Wire::GetDevices>(IdentifyUser());
    // The server made a handle for every device it listed; an id is settled
    // once a Roamling holds its handle or has ended it.
    std::set<Korbalux::RPC::RemoteId> settled;
    for (const auto& entry : fImpl->roamlings) {
        settled.insert(entry.second.Get()->getRemoteId());
    }
    std::size_t next = 0;
    try {
        for (; next < ids.size(); ++next) {
            const Korbalux::RPC::RemoteId& id = ids[next];
            // Each new Roamling asks the server, and its waits see Ctrl-C; a
            // list of devices all held already asks nothing.
            if (Korbalux::RPC::InterruptionRequested()) {
                throw Korbalux::RPC::WaitInterrupted();
            }
            if (settled.contains(id)) {
                continue;
            }
            ChildObject<Roamling> roamling(new Roamling(*this, id));
            // From here the handle's deleter ends the device object.
            settled.insert(id);
            roamling.Get()->Initialize();
            const std::string identifier = roamling.Get()->DeviceIdentifierGet();
            // A second object for an identifier already held is dropped at once.
            fImpl->roamlings.emplace(identifier, std::move(roamling));
        }
    } catch (...) {
        // The Roamlings made so far stay; the handles of the devices not taken
        // (the one that failed among them) are ended, as a creation that failed
        // half-way is.
        for (; next < ids.size(); ++next) {
            if (settled.insert(ids[next]).second) {
                getClient().send_no_return<Korbalux::Communication::MobileDevice::Destroy>(ids[next]);
            }
        }
        throw;
    }
    std::vector<Roamling*> roamlings;
    roamlings.reserve(fImpl->roamlings.size());
    for (const auto& entry : fImpl->roamlings) {
        roamlings.push_back(entry.second.Get());
    }
    return roamlings;
}

Roamling* Hubstead::DeviceGet(const std::string& deviceIdentifier)
{
    const auto found = fImpl->roamlings.find(deviceIdentifier);
    if (found != fImpl->roamlings.end()) {
        return found->second.Get();
    }
    ChildObject<Roamling> roamling = MakeChildObject<Roamling>(*this, deviceIdentifier);
    return fImpl->roamlings.emplace(deviceIdentifier, std::move(roamling)).first->second.Get();
}

void Hubstead::DeviceDestroy(Roamling& roamling)
{
    const auto found = fImpl->roamlings.find(roamling.DeviceIdentifierGet());
    if (found == fImpl->roamlings.end() || found->second.Get() != &roamling) {
        return;
    }
    ChildObject<Roamling> handle = std::move(found->second);
    fImpl->roamlings.erase(found);
}

int Hubstead::DeviceListLengthGet() const
{
    return static_cast<int>(static_cast<unsigned long long>(getClient().send<Wire::GetDeviceListSize>()) &
                            0xffffffffULL);
}

std::vector<std::string> Hubstead::DeviceIdentifiersGet() const
{
    return getClient().send<Wire::GetRegisteredDeviceIdentifiers>();
}

void Hubstead::DevicesPrepare(const std::vector<Roamling*>& roamlings)
{
    Detail::PrepareInTurn(roamlings, "Hubstead.DevicesPrepare");
}

void Hubstead::DevicesPrepareAsync(const std::vector<Roamling*>& roamlings)
{
    for (Roamling* roamling : roamlings) {
        if (roamling == nullptr) {
            throw PrivateExceptions::NullPointerException("Roamling");
        }
        roamling->PrepareAsync();
    }
}

long long Hubstead::DevicesStart(const std::vector<Roamling*>& roamlings)
{
    return *Detail::DevicesStartWatched(*this, roamlings, nullptr);
}

std::optional<long long> Detail::DevicesStartWatched(Hubstead& hubstead, const std::vector<Roamling*>& roamlings,
                                                     const DepartureWatch* watch)
{
    std::vector<Korbalux::RPC::RemoteId> ids;
    ids.reserve(roamlings.size());
    for (Roamling* roamling : roamlings) {
        if (roamling == nullptr) {
            throw PrivateExceptions::NullPointerException("Roamling");
        }
        if (roamling->HubsteadGet() != &hubstead) {
            throw ConfigError("Roamling " + roamling->DeviceIdentifierGet() + " belongs to another Hubstead");
        }
        ids.push_back(roamling->getRemoteId());
    }
    // The server answers once the devices have taken the start, which may take
    // it a while: other callers run meanwhile. One that removes this connection
    // ends the wait (its end replaces the reply) with CalledObjectDestroyed;
    // the Roamlings' ids are sent already, so that, unwatched, one destroying a
    // Roamling changes nothing here.
    const proxy::Proxy<Hubstead> alive(&hubstead);
    Korbalux::RPC::Future<long long> reply =
        hubstead.getClient().do_send_async<Wire::StartMobileDevices>(std::make_tuple(ids));
    const auto departed = [watch] { return watch != nullptr && watch->Departed(); };
    Korbalux::RPC::WhileOtherCallersIn(
        [&] {
            return watch != nullptr ? watch->AwaitReply(reply)
                                    : WaitForReply(reply, std::chrono::steady_clock::now(), kNoRunControlDeadlineMs);
        },
        // The watcher names what went.
        [&] { return departed() || alive.TryGet() != nullptr; }, "Hubstead.DevicesStart");
    if (departed()) {
        return std::nullopt;
    }
    return reply.get();
}

std::optional<long long> Detail::TimestampGetWatched(Hubstead& hubstead, const DepartureWatch& watch)
{
    Korbalux::RPC::Future<long long> reply =
        hubstead.getClient().do_send_async<Wire::GetCurrentTimestamp>(std::make_tuple());
    // The Hubstead is watched: its removal ends the wait as a departure.
    Korbalux::RPC::WhileOtherCallersIn([&] { return watch.AwaitReply(reply); }, [] { return true; },
                                       "Hubstead.TimestampGet");
    if (watch.Departed()) {
        return std::nullopt;
    }
    return reply.get();
}

long long Hubstead::DevicesStartAll() { return DevicesStart(GetChildrenByType<Roamling>()); }

long long Hubstead::TimestampGet() const { return getClient().send<Wire::GetCurrentTimestamp>(); }

void Hubstead::ResultsRefreshAll()
{
    Burstmill* root = dynamic_cast<Burstmill*>(ParentGet());
    if (root == nullptr) {
        throw std::runtime_error("Hubstead without a root object");
    }
    root->ResultsRefresh(GetChildrenByType<AbstractRefreshableResult>());
}

std::vector<UserMobile*> Hubstead::UsersGet()
{
    ReleaseInOrder(fImpl->users);
    const std::map<std::string, std::vector<std::string>> answer = getClient().send<Wire::GetUsers>();
    for (const auto& [uuid, names] : answer) {
        try {
            for (const std::string& name : names) {
                fImpl->users.push_back(MakeChildObject<UserMobile>(this, uuid, name));
            }
        } catch (const std::exception& error) {
            namespace Log = Korbalux::Logging;
            if (Log::Detail::IsAllowed(Log::ERROR)) {
                Log::Detail::LogHelper helper(Log::ERROR);
                helper.ss() << "Failed to get users for " << Log::EscapeForLog(uuid)
                            << ". Reason: " << Log::EscapeForLog(error.what());
            }
        }
    }
    std::vector<UserMobile*> users;
    users.reserve(fImpl->users.size());
    for (const ChildObject<UserMobile>& handle : fImpl->users) {
        users.push_back(handle.Get());
    }
    return users;
}

} // namespace API
