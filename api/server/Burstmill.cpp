#include "api/server/Burstmill.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cstddef>
#include <future>
#include <memory>
#include <optional>
#include <thread>
#include <stdexcept>
#include <unordered_map>
#include <utility>
#include <vector>

#include "api/core/CommunicationCompatibility.h"
#include "api/core/LeftAtExit.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/core/Schedule.h"
#include "api/core/ScheduleGroup.h"
#include "api/core/SideBySideRemoval.h"
#include "api/hubstead/DepartureWatch.h"
#include "api/hubstead/Hubstead.h"
#include "api/hubstead/HubsteadServiceInfo.h"
#include "api/hubstead/Roamling.h"
#include "api/port/BurstmillPort.h"
#include "api/server/BurstmillServer.h"
#include "api/server/ConnectionSettings.h"
#include "api/server/ServerErrorTranslation.h"
#include "common/Logger.h"
#include "rpc/CallerHandOff.h"
#include "rpc/Client.h"
#include "rpc/MessageClient.h"
#include "rpc/ReplyWait.h"

namespace API {

namespace {

const char kVersion[] = "2.21.0";

// Takes the handles out of `list` first, so that whatever runs during a
// removal (a warning handler calling back into the library) finds the list
// consistent, then releases them front to back.
template <typename T>
void ReleaseInOrder(std::vector<ChildObject<T>>& list)
{
    std::vector<ChildObject<T>> handles = std::move(list);
    list.clear();
    for (ChildObject<T>& handle : handles) {
        handle = ChildObject<T>();
    }
}

template <typename T>
std::vector<T*> Objects(const std::vector<ChildObject<T>>& handles)
{
    std::vector<T*> objects;
    objects.reserve(handles.size());
    for (const ChildObject<T>& handle : handles) {
        objects.push_back(handle.Get());
    }
    return objects;
}

// Whether an old server answers on its port of `host` (CommunicationCompatibility),
// asked within `deadline`: no later answer counts. The probe resolves and
// connects with the system's own time-outs, which nothing cuts short, so it
// runs on a thread of its own that the caller leaves behind when the deadline
// or Ctrl-C (WaitInterrupted) comes first; it touches nothing it shares with
// anyone else.
bool OldServerAnswers(const std::string& host, std::chrono::steady_clock::time_point deadline)
{
    auto answer = std::make_shared<std::promise<bool>>();
    std::future<bool> answered = answer->get_future();
    std::thread([answer, host] {
        try {
            answer->set_value(CommunicationCompatibility::CheckServer1x(host));
        } catch (...) {
            answer->set_exception(std::current_exception());
        }
    }).detach();
    const auto slice = std::chrono::milliseconds(Korbalux::RPC::kInterruptionSliceMs);
    for (;;) {
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) {
            return false;
        }
        if (answered.wait_for(std::min<std::chrono::steady_clock::duration>(deadline - now, slice)) ==
            std::future_status::ready) {
            return answered.get();
        }
        if (Korbalux::RPC::InterruptionRequested()) {
            throw Korbalux::RPC::WaitInterrupted();
        }
    }
}

} // namespace

// Members go in reverse order; Finalize empties `hubsteads` and `servers` first
// so that the whole teardown runs servers, Hubsteads, schedule groups.
struct Burstmill::Impl {
    std::vector<ChildObject<BurstmillServer>> servers;
    std::vector<ChildObject<ScheduleGroup>> scheduleGroups;
    std::vector<ChildObject<Hubstead>> hubsteads;

    // Input objects split by owning server, all grouping done before anything is
    // sent. Groups follow the order the servers were added (not their addresses,
    // which would make the request order differ from run to run); within a group
    // the input order holds.
    template <typename T, typename OwnerOf>
    std::vector<std::pair<BurstmillServer*, std::vector<T*>>> GroupByServer(const std::vector<T*>& objects,
                                                                            OwnerOf ownerOf) const
    {
        std::vector<std::pair<BurstmillServer*, std::vector<T*>>> groups;
        for (T* object : objects) {
            BurstmillServer* server = ownerOf(object);
            if (server == nullptr) {
                continue;
            }
            auto group =
                std::find_if(groups.begin(), groups.end(), [server](const auto& g) { return g.first == server; });
            if (group == groups.end()) {
                groups.emplace_back(server, std::vector<T*>());
                group = std::prev(groups.end());
            }
            group->second.push_back(object);
        }
        std::stable_sort(groups.begin(), groups.end(),
                         [this](const auto& a, const auto& b) { return AddIndex(a.first) < AddIndex(b.first); });
        return groups;
    }

    // Position in `servers`; a server not listed sorts after every listed one.
    std::size_t AddIndex(const BurstmillServer* server) const
    {
        for (std::size_t n = 0; n < servers.size(); ++n) {
            if (servers[n].Get() == server) {
                return n;
            }
        }
        return servers.size();
    }
};

namespace Detail {

namespace {
// Whether GetBMPtr built the root (and so may hold one).
std::atomic<bool> gRootMade{false};
// The parent's root, in the child of a fork (KeepParentsRootAfterFork).
std::shared_ptr<ChildObject<Burstmill>>* gKeptAfterFork = nullptr;
} // namespace

std::shared_ptr<ChildObject<Burstmill>>& GetBMPtr()
{
    static std::shared_ptr<ChildObject<Burstmill>> fBMPtr = [] {
        // The root's teardown at exit logs; the logger must outlive it, so it is
        // built first (statics die in reverse order of construction).
        Korbalux::Logging::Logger::Instance();
        ChildObject<Burstmill> root(new Burstmill());
        root.Get()->Initialize();
        auto made = std::make_shared<ChildObject<Burstmill>>(std::move(root));
        gRootMade.store(true);
        return made;
    }();
    return fBMPtr;
}

namespace {

// Removes the root's connections side by side, each bounded by its own
// server's silence; what each may have left.
std::vector<LeftOnServer> RemoveConnections(Burstmill& root)
{
    std::vector<ConnectionRemoval> removals;
    for (BurstmillServer* server : root.ServerGet()) {
        const Korbalux::RPC::Client& client = server->getClient();
        removals.push_back(
            {client.peer(), client.timeLimit(), client.silence(), [&root, server] { root.ServerRemove(*server); }});
    }
    for (Hubstead* hubstead : root.HubsteadGet()) {
        const Korbalux::RPC::Client& client = hubstead->getClient();
        removals.push_back({client.peer(), client.timeLimit(), client.silence(),
                            [&root, hubstead] { root.HubsteadRemove(*hubstead); }});
    }
    return RemoveSideBySide(removals);
}

// Drops the root (whose connections are gone by then).
void DropRoot()
{
    std::shared_ptr<ChildObject<Burstmill>> root = std::move(GetBMPtr());
    GetBMPtr().reset();
    root.reset();
}

} // namespace

std::vector<LeftOnServer> TearDownAtExit() noexcept
{
    std::vector<LeftOnServer> left;
    if (!gRootMade.load()) {
        return left;
    }
    try {
        if (const std::shared_ptr<ChildObject<Burstmill>> held = GetBMPtr(); held && *held) {
            left = RemoveConnections(*held->Get());
        }
        DropRoot();
        AddLeftByCallsGivenUp(left);
    } catch (...) {
        // The child handles log what a Finalize throws; nothing is left to tell.
    }
    return left;
}

void KeepParentsRootAfterFork() noexcept
{
    if (!gRootMade.exchange(false)) {
        return;
    }
    try {
        // A reference never released (nor destroyed with the static objects):
        // the root outlives every other holder.
        gKeptAfterFork = new std::shared_ptr<ChildObject<Burstmill>>(GetBMPtr());
    } catch (...) {
        // Out of memory in the child: its end may then tear down.
    }
}

} // namespace Detail

Burstmill::Burstmill() : AbstractObject(nullptr, "Burstmill"), fImpl(std::make_unique<Impl>()) {}

Burstmill::~Burstmill()
{
    if (fImpl) {
        // Without Finalize the lists go in reverse declaration order.
        fImpl.reset();
    }
    // A bulk start sleeping until its Roamlings' start wakes now.
    Detail::DepartureWatch::Departing(this);
}

Burstmill& Burstmill::InstanceGet()
{
    static const std::weak_ptr<ChildObject<Burstmill>> fWeakPtr = Detail::GetBMPtr();
    const std::shared_ptr<ChildObject<Burstmill>> root = fWeakPtr.lock();
    if (!root) {
        throw std::runtime_error("BM Instance already destroyed.");
    }
    return *root->Get();
}

void Burstmill::DestroyInstance()
{
    // Each connection within its own time limit, side by side, each warning
    // names its own server; the warnings come once the tree is gone.
    std::vector<Detail::LeftOnServer> left;
    if (const std::shared_ptr<ChildObject<Burstmill>> held = Detail::GetBMPtr(); held && *held) {
        left = Detail::RemoveConnections(*held->Get());
    }
    Detail::DropRoot();
    for (const Detail::LeftOnServer& each : left) {
        if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
            Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
            helper.ss() << "Burstmill: its removal " << each.Words();
        }
    }
}

std::string Burstmill::APIVersionGet() const { return kVersion; }

bool Burstmill::Initialize() { return AbstractObject::Initialize(); }

bool Burstmill::Finalize()
{
    if (fImpl) {
        ReleaseInOrder(fImpl->servers);
        ReleaseInOrder(fImpl->hubsteads);
        ReleaseInOrder(fImpl->scheduleGroups);
        fImpl.reset();
    }
    return AbstractObject::Finalize();
}

BurstmillServer* Burstmill::ServerAdd(const std::string& host, int port, long long timeoutNs)
{
    using Korbalux::RPC::Client;
    using Korbalux::RPC::MessageProtocol::MessageClient;

    // The probe below shares the set-up's time limit.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::seconds(ConnectionTimeLimitSeconds(timeoutNs > 0 ? timeoutNs : Burstmill_DefaultTimeout));
    // Whatever failed at the connection level, an old server answering on its
    // own port means the user has the wrong server, not a dead one.
    const auto notConnected = [&host, deadline](const std::string& clientText) -> void {
        if (OldServerAnswers(host, deadline)) {
            BurstmillServerIncompatible error(host);
            throw error;
        }
        throw BurstmillServerUnreachable(clientText);
    };

    ChildObject<BurstmillServer> server;
    try {
        server = ChildObject<BurstmillServer>(new BurstmillServer(*this, host, port, timeoutNs));
    } catch (const Client::ConnectionTimeout& error) {
        throw BurstmillServerUnreachable(error.getMessage());
    } catch (const Client::ConnectionError& error) {
        notConnected(error.getMessage());
    } catch (const MessageClient::ConnectionError& error) {
        // Accepted, then dropped or silent before listing its commands.
        notConnected(error.host + ":" + std::to_string(error.port));
    } catch (const Korbalux::RPC::Exception& error) {
        // The command list itself was refused: the server's own words, in API terms.
        ServerErrorTranslation(host).Rethrow(error);
    }

    // A failing Initialize drops `server`, which finalises and deletes it.
    server.Get()->Initialize();
    fImpl->servers.push_back(std::move(server));
    return fImpl->servers.back().Get();
}

void Burstmill::ServerRemove(BurstmillServer& server)
{
    auto& servers = fImpl->servers;
    const auto found = std::find_if(servers.begin(), servers.end(),
                                    [&server](const ChildObject<BurstmillServer>& h) { return h.Get() == &server; });
    if (found == servers.end()) {
        return;
    }
    // Out of the list first, so that a teardown that looks at the list does not
    // find the server half gone.
    ChildObject<BurstmillServer> handle = std::move(*found);
    servers.erase(found);
}

void Burstmill::ServerRemoveAll() { ReleaseInOrder(fImpl->servers); }

std::vector<BurstmillServer*> Burstmill::ServerGet() { return Objects(fImpl->servers); }

int Burstmill::ServerCount() const { return static_cast<int>(fImpl->servers.size()); }

Hubstead* Burstmill::HubsteadAdd(const std::string& host, int port, long long timeoutNs)
{
    using Korbalux::RPC::Client;
    using Korbalux::RPC::MessageProtocol::MessageClient;

    ChildObject<Hubstead> hubstead;
    try {
        hubstead = ChildObject<Hubstead>(new Hubstead(*this, host, port, timeoutNs));
        // A failing Initialize drops `hubstead`, which finalises and deletes it.
        hubstead.Get()->Initialize();
    } catch (const Client::ConnectionError& error) {
        throw HubsteadUnreachable(error.getMessage());
    } catch (const MessageClient::ConnectionError& error) {
        // Accepted, then dropped or silent before listing its commands.
        throw HubsteadUnreachable(error.host + ":" + std::to_string(error.port));
    } catch (const Korbalux::RPC::Exception& error) {
        // The command list itself was refused: the server's own words, in API terms.
        ServerErrorTranslation(host, ServerErrorTranslation::Peer::Hubstead).Rethrow(error);
    }
    fImpl->hubsteads.push_back(std::move(hubstead));
    return fImpl->hubsteads.back().Get();
}

void Burstmill::HubsteadRemove(Hubstead& hubstead)
{
    auto& hubsteads = fImpl->hubsteads;
    const auto found = std::find_if(hubsteads.begin(), hubsteads.end(),
                                    [&hubstead](const ChildObject<Hubstead>& h) { return h.Get() == &hubstead; });
    if (found == hubsteads.end()) {
        return;
    }
    ChildObject<Hubstead> handle = std::move(*found);
    hubsteads.erase(found);
}

void Burstmill::HubsteadRemoveAll() { ReleaseInOrder(fImpl->hubsteads); }

std::vector<Hubstead*> Burstmill::HubsteadGet() { return Objects(fImpl->hubsteads); }

ScheduleGroup* Burstmill::ScheduleGroupCreate()
{
    fImpl->scheduleGroups.push_back(MakeChildObject<ScheduleGroup>(static_cast<AbstractObject&>(*this)));
    return fImpl->scheduleGroups.back().Get();
}

std::vector<ScheduleGroup*> Burstmill::ScheduleGroupGet() { return Objects(fImpl->scheduleGroups); }

namespace {

BurstmillServer* ServerOfPort(BurstmillPort* port)
{
    if (port == nullptr) {
        throw PrivateExceptions::NullPointerException("BurstmillPort");
    }
    BurstmillServer* server = dynamic_cast<BurstmillServer*>(Detail::BurstmillServerAbove(*port));
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    return server;
}

BurstmillServer* ServerOfSchedule(Schedule* schedule)
{
    if (schedule == nullptr) {
        throw PrivateExceptions::NullPointerException("Schedule");
    }
    BurstmillServer* server = dynamic_cast<BurstmillServer*>(schedule->GetSchedulableObject()->ServerGet());
    if (server == nullptr) {
        throw std::runtime_error("There is no server");
    }
    return server;
}

} // namespace

void Burstmill::PortsStart(const std::vector<BurstmillPort*>& ports)
{
    for (auto& [server, group] : fImpl->GroupByServer(ports, &ServerOfPort)) {
        server->PortsStart(group);
    }
}

void Burstmill::PortsStop(const std::vector<BurstmillPort*>& ports)
{
    for (auto& [server, group] : fImpl->GroupByServer(ports, &ServerOfPort)) {
        server->PortsStop(group);
    }
}

void Burstmill::PortsStartAll()
{
    for (BurstmillServer* server : ServerGet()) {
        server->PortsStartAll();
    }
}

void Burstmill::PortsStopAll()
{
    for (BurstmillServer* server : ServerGet()) {
        server->PortsStopAll();
    }
}

void Burstmill::SchedulesStart(const std::vector<Schedule*>& schedules)
{
    for (auto& [server, group] : fImpl->GroupByServer(schedules, &ServerOfSchedule)) {
        server->SchedulesStart(group);
    }
}

void Burstmill::SchedulesStop(const std::vector<Schedule*>& schedules)
{
    for (auto& [server, group] : fImpl->GroupByServer(schedules, &ServerOfSchedule)) {
        server->SchedulesStop(group);
    }
}

void Burstmill::ResultsRefresh(const std::vector<AbstractRefreshableResult*>& results)
{
    Detail::RefreshGroups groups;
    for (AbstractRefreshableResult* result : results) {
        if (result == nullptr) {
            throw PrivateExceptions::NullPointerException("AbstractRefreshableResult");
        }
        groups.Add(result);
    }
    // Requests leave server by server in the order the servers were added, then
    // Hubstead by Hubstead, so that one call always sends in the same order.
    std::unordered_map<const Korbalux::RPC::Client*, std::size_t> addIndex;
    for (std::size_t n = 0; n < fImpl->servers.size(); ++n) {
        addIndex.emplace(&fImpl->servers[n].Get()->getClient(), n);
    }
    for (std::size_t n = 0; n < fImpl->hubsteads.size(); ++n) {
        addIndex.emplace(&fImpl->hubsteads[n].Get()->getClient(), fImpl->servers.size() + n);
    }
    groups.SortByConnection([&addIndex](const Korbalux::RPC::Client* connection) {
        const auto found = addIndex.find(connection);
        return found != addIndex.end() ? found->second : addIndex.size();
    });
    // Every request is out before the first wait, so the refresh costs about one
    // round trip however many connections and result classes take part.
    const std::vector<std::shared_ptr<AbstractAsyncResult>> pending = groups.Send();
    // Every reply is handed over whatever becomes of the others: the server
    // lists a history's intervals once, and a reply left unread loses them.
    Detail::AcceptEach(pending);
}

namespace {

Roamling& Checked(Roamling* roamling)
{
    if (roamling == nullptr) {
        throw PrivateExceptions::NullPointerException("Roamling");
    }
    return *roamling;
}

// a + b, or the end of the range it would pass: a start time the server puts
// beyond the clocks' range means "never", not a time in the past.
long long SaturatingAdd(long long a, long long b)
{
    long long sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? LLONG_MAX : LLONG_MIN;
    }
    return sum;
}

long long LocalNowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

} // namespace

void Burstmill::RoamlingsPrepare(const std::vector<Roamling*>& roamlings)
{
    Detail::PrepareInTurn(roamlings, "Burstmill.RoamlingsPrepare");
}

void Burstmill::RoamlingsPrepareAsync(const std::vector<Roamling*>& roamlings)
{
    for (Roamling* roamling : roamlings) {
        Checked(roamling).PrepareAsync();
    }
}

namespace {

// RoamlingsStart, whose wait for the start's reply a `watch` may cut short
// (Detail::DevicesStartWatched): nullopt then.
std::optional<long long> StartRoamlings(const std::vector<Roamling*>& roamlings, const Detail::DepartureWatch* watch)
{
    Hubstead* hubstead = nullptr;
    for (Roamling* roamling : roamlings) {
        Hubstead* owner = Checked(roamling).HubsteadGet();
        if (hubstead != nullptr && owner != hubstead) {
            throw PrivateExceptions::NotImplemented("Unable to start Roamlings across multiple Hubsteads");
        }
        hubstead = owner;
    }
    long long delayNs = 0;
    if (hubstead != nullptr) {
        const std::optional<long long> startNs = Detail::DevicesStartWatched(*hubstead, roamlings, watch);
        if (!startNs) {
            return std::nullopt;
        }
        // Watched as the start's reply is: another caller may remove what it
        // is for while the clock's reply is awaited too.
        const std::optional<long long> serverNowNs =
            watch != nullptr ? Detail::TimestampGetWatched(*hubstead, *watch) : hubstead->TimestampGet();
        if (!serverNowNs) {
            return std::nullopt;
        }
        delayNs = *serverNowNs == LLONG_MIN ? LLONG_MAX : SaturatingAdd(*startNs, -*serverNowNs);
    }
    return SaturatingAdd(LocalNowNs(), delayNs);
}

} // namespace

long long Burstmill::RoamlingsStart(const std::vector<Roamling*>& roamlings)
{
    return *StartRoamlings(roamlings, nullptr);
}

namespace {

// What the sleep until the start is for: the root, the Hubsteads and the
// Roamlings started, each with a proxy and the words that name it once another
// caller destroyed it. Made while the caller holds the library, before any
// wait lets others in.
class StartedObjects {
public:
    StartedObjects(Burstmill& root, const std::vector<Roamling*>& roamlings)
    {
        Add(&root, "the Burstmill root was destroyed");
        for (Roamling* roamling : roamlings) {
            // RoamlingsStart refuses a null one.
            Hubstead* hubstead = roamling != nullptr ? roamling->HubsteadGet() : nullptr;
            if (hubstead == nullptr || Watches(hubstead)) {
                continue;
            }
            const HubsteadServiceInfo* info = hubstead->ServiceInfoGet();
            Add(hubstead, "Hubstead " + info->ConnectionHostGet() + ":" +
                              std::to_string(info->ConnectionPortNumberGet()) + " was removed");
        }
        for (Roamling* roamling : roamlings) {
            if (roamling != nullptr && !Watches(roamling)) {
                Add(roamling, "Roamling " + roamling->DeviceIdentifierGet() + " was destroyed");
            }
        }
    }

    std::vector<const void*> Addresses() const
    {
        std::vector<const void*> addresses;
        addresses.reserve(fObjects.size());
        for (const Watched& object : fObjects) {
            addresses.push_back(object.address);
        }
        return addresses;
    }

    // What went, the outermost first (its children went with it); empty when
    // all are there. Reads the proxies only.
    std::string Gone() const
    {
        for (const Watched& object : fObjects) {
            if (object.alive.TryGet() == nullptr) {
                return object.gone;
            }
        }
        return std::string();
    }

private:
    struct Watched {
        // As its destructor announces it (DepartureWatch).
        const void* address;
        proxy::Proxy<AbstractObject> alive;
        std::string gone;
    };

    template <typename T>
    void Add(T* object, std::string gone)
    {
        fObjects.push_back({static_cast<const void*>(object), proxy::Proxy<AbstractObject>(object), std::move(gone)});
    }

    bool Watches(const void* address) const
    {
        return std::any_of(fObjects.begin(), fObjects.end(),
                           [address](const Watched& object) { return object.address == address; });
    }

    std::vector<Watched> fObjects;
};

} // namespace

void Burstmill::RoamlingsStartAndWait(const std::vector<Roamling*>& roamlings)
{
    static constexpr char kCall[] = "Burstmill.RoamlingsStartAndWait";
    // Watched from before the start, whose wait for the reply lets other
    // callers in too: a Roamling destroyed then, its id sent already, ends
    // that wait at once, as it ends the sleep.
    const StartedObjects started(*this, roamlings);
    Detail::DepartureWatch watch(started.Addresses());
    if (const std::optional<long long> startNs = StartRoamlings(roamlings, &watch)) {
        // The sleep touches nothing of the library (the watch compares
        // addresses only), so other callers run during it; Ctrl-C ends it as
        // it ends a wait for a reply, and another caller's destruction of what
        // it is for at once.
        Korbalux::RPC::OtherCallersIn others;
        watch.SleepUntil(*startNs);
        others.retake();
    }
    // Nothing of this object is touched from here on: it may be gone.
    const std::string gone = started.Gone();
    if (!gone.empty()) {
        throw Korbalux::RPC::CalledObjectDestroyed(std::string(kCall) + ": " + gone +
                                                   " by another thread during the call");
    }
}

} // namespace API
