/*
 * Drives one device object on the server. Status, lock, log and heartbeat calls send a request
 * with the remote id each time, while the identifier, the capabilities and the traffic objects are
 * held in Impl. Prepare, Start, Stop and ResultGet each have an asynchronous form that puts a
 * request into a slot of its own; the synchronous form makes sure such a request is pending, then
 * waits for it in Impl::take. Other threads' calls may run during that wait and destroy the
 * Roamling, so take checks that it still exists. Finalize drops Impl, then destroys the server's
 * object.
 */
#include "api/hubstead/Roamling.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "api/core/Capabilities.h"
#include "api/core/ChildObject.h"
#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/hubstead/DepartureWatch.h"
#include "api/hubstead/DeviceInfo.h"
#include "api/hubstead/FrameMobile.h"
#include "api/hubstead/Hubstead.h"
#include "api/hubstead/HTTPClientMobile.h"
#include "api/hubstead/LatencyBasicMobile.h"
#include "api/hubstead/LatencyDistributionMobile.h"
#include "api/hubstead/RoamlingTrafficLists.h"
#include "api/hubstead/RunControlWait.h"
#include "api/hubstead/StreamMobile.h"
#include "api/hubstead/TriggerBasicMobile.h"
#include "common/Utils.h"
#include "communication/commands/MobileDevice.h"
#include "rpc/CallerHandOff.h"
#include "rpc/Client.h"

namespace API {

namespace {

namespace Wire = Korbalux::Communication;
namespace Mobile = Korbalux::Communication::MobileDevice;
using Wire::CapabilityType;

// Whether the server knows the command, looked up by its type name. Used before commands that a
// server may lack, so that the caller can fall back or throw UnsupportedFeature instead of sending
// them.
template <typename Cmd>
bool Offers(const Korbalux::RPC::Client& client)
{
    return client.hasCommandImpl(Wire::GetTypeName<Cmd>());
}

// Goes through the Hubstead's client, because it runs in the constructor's initialiser list, where
// the Roamling's own client is not set up yet.
Korbalux::RPC::RemoteId CreateDevice(Hubstead& hubstead, const std::string& deviceIdentifier)
{
    return hubstead.getClient().send<Mobile::Create>(deviceIdentifier, IdentifyUser());
}

std::string IdentifierOf(Hubstead& hubstead, const Korbalux::RPC::RemoteId& id)
{
    return hubstead.getClient().send<Mobile::DeviceIdGet>(id);
}

// What a Roamling has when its server does not say otherwise, in the order
// they are added.
void AddDefaultCapabilities(Wire::CapabilityList& list)
{
    // The record is added as it stands here: type, default value and version text.
    struct Flag {
        CapabilityType type;
        bool value;
        const char* version;
    };
    static const Flag kFlags[] = {
        {CapabilityType::IPv4, true, "1.0.0"},
        {CapabilityType::IPv6, false, "1.1.0"},
        {CapabilityType::TxLatency, false, "1.1.0"},
        {CapabilityType::RxLatencyBasic, false, "1.1.0"},
        {CapabilityType::RxLatencyDistribution, false, "1.1.0"},
        {CapabilityType::RxLatencyDistributionOverTime, false, "2.20.0"},
        {CapabilityType::TxOutOfSequence, false, "1.1.0"},
        {CapabilityType::RxOutOfSequenceBasic, false, "1.1.0"},
        {CapabilityType::ScenarioStop, false, "2.18.0"},
        {CapabilityType::ScenarioLiveResultUpdates, false, "2.21.0"},
    };
    // Generic, because it searches both the flag records and the number records.
    const auto has = [](const auto& records, CapabilityType type) {
        return std::any_of(records.begin(), records.end(), [type](const auto& r) { return r.type == type; });
    };
    // A record from the server wins over the default of the same type, whatever its value. If the
    // server sends only IPv6 as true, that record stays first and unchanged, and the nine other
    // flags are appended after it in table order, IPv4 leading.
    for (const Flag& flag : kFlags) {
        if (!has(list.flags, flag.type)) {
            list.flags.emplace_back(flag.type, flag.value, flag.version);
        }
        // The one number sits between IPv6 and the latency flags in the table.
        if (flag.type == CapabilityType::IPv6 && !has(list.numbers, CapabilityType::VlanStacking)) {
            list.numbers.emplace_back(CapabilityType::VlanStacking, 0LL, "1.0.0");
        }
    }
}

} // namespace

// What the Roamling holds on this side. Its constructor already sends requests through `owner`, so
// the client and the remote id must be set before it is made; both Roamling constructors therefore
// create it in their bodies, after the base classes.
struct Roamling::Impl {
    Impl(Roamling& owner, Hubstead& hubsteadRef, std::string identifier)
        : hubstead(hubsteadRef), deviceIdentifier(std::move(identifier)), roamling(owner)
    {
        deviceInfo = MakeChildObject<DeviceInfo>(owner);
        const Korbalux::RPC::Client& client = owner.getClient();
        // A server without this command leaves the records empty, and the defaults then make up
        // the whole list: ten flags and one number, eleven capabilities.
        if (Offers<Mobile::CapabilitiesGet>(client)) {
            capabilityRecords = client.send<Mobile::CapabilitiesGet>(owner.getRemoteId());
        }
        AddDefaultCapabilities(capabilityRecords);
        // Flags come first, then numbers, then texts. CapabilityListGet returns this order and
        // CapabilityGetByName searches in it, so a flag is found before a number of the same name.
        for (const auto& record : capabilityRecords.flags) {
            capabilities.push_back(MakeChildObject<Capability>(&owner, record));
        }
        for (const auto& record : capabilityRecords.numbers) {
            capabilities.push_back(MakeChildObject<Capability>(&owner, record));
        }
        for (const auto& record : capabilityRecords.texts) {
            capabilities.push_back(MakeChildObject<Capability>(&owner, record));
        }
    }

    // Members go in reverse order: the pending requests (dropped unanswered),
    // the device information, the capabilities, then the traffic objects.
    Hubstead& hubstead;
    const std::string deviceIdentifier;
    Detail::RoamlingTrafficLists traffic;
    // The server's records, completed with the defaults before the capability objects are made
    // from them.
    Wire::CapabilityList capabilityRecords;
    std::vector<ChildObject<Capability>> capabilities;
    ChildObject<DeviceInfo> deviceInfo;
    Roamling& roamling;
    // One slot for each kind of run request, so that a pending prepare does not stand in the way
    // of a start or a stop. The type argument is what the command's reply carries: a number for
    // start, nothing for the others.
    Detail::RunSlot<void> prepare;
    Detail::RunSlot<long long> start;
    Detail::RunSlot<void> stop;
    Detail::RunSlot<void> result;

    // The slot gets a function that sends, not a request already sent, so that nothing goes out
    // when one of this kind is still pending. The slot's type is tied to the command's result
    // type, so a mismatched pair does not compile.
    template <typename Cmd>
    void sendInto(Detail::RunSlot<typename Cmd::result_type>& slot) const
    {
        slot.SendUnlessPending(
            [this] { return roamling.getClient().do_send_async<Cmd>(std::make_tuple(roamling.getRemoteId())); });
    }

    // Throws before anything is sent, so an unsupported stop leaves the slot as it was.
    void checkStop() const
    {
        if (!Offers<Mobile::Stop>(roamling.getClient())) {
            throw UnsupportedFeature("This Hubstead does not support stopping the Roamling.");
        }
    }

    // Whether this Roamling, and this Impl of it, still exist: another
    // thread's calls run while a synchronous call waits, and one may have
    // destroyed it (which ends the call, touching nothing of it).
    class StillThere {
    public:
        explicit StillThere(Impl& impl) : fImpl(&impl), fRoamling(&impl.roamling), fAlive(&impl.roamling) {}
        // The order matters: fRoamling may point to a destroyed object, so it is followed only
        // after the proxy has confirmed that the Roamling lives. Comparing the Impl pointers then
        // catches a Roamling that was finalised during the wait but not yet deleted. fImpl itself
        // is only compared, never followed.
        bool operator()() const { return fAlive.TryGet() != nullptr && fRoamling->fImpl.get() == fImpl; }

    private:
        const Impl* fImpl;
        const Roamling* fRoamling;
        proxy::Proxy<Roamling> fAlive;
    };

    // The reply of an interval request, within the least deadline counted
    // from `start`: ResponseTimeout `what` when it does not come by then.
    static long long interval(Korbalux::RPC::Future<long long>& reply, std::chrono::steady_clock::time_point start,
                              const StillThere& exists, const char* what)
    {
        if (!Detail::WaitForReplyLettingOthersIn(reply, start, Detail::kRunControlBaseDeadlineMs, exists, what)) {
            throw ResponseTimeout(what);
        }
        return reply.get();
    }

    // The deadline counts from the call: both intervals are asked anew, at
    // once, and a server that answers neither them nor the run request keeps
    // the call no longer than the least deadline. Each reply is waited for
    // with other callers let in, holding the request so that the slot may go
    // meanwhile; this Impl is touched again only once it is known to exist.
    template <typename T>
    T take(Detail::RunSlot<T>& slot, const char* what)
    {
        // Taken before Await, so that all waits below are measured from the same moment.
        const auto start = std::chrono::steady_clock::now();
        const StillThere exists(*this);
        const typename Detail::RunSlot<T>::Request request = slot.Await(what);
        const Korbalux::RPC::Client& client = roamling.getClient();
        Korbalux::RPC::Future<long long> heartbeat =
            client.do_send_async<Mobile::GetHeartbeatInterval>(std::make_tuple(roamling.getRemoteId()));
        // Stays empty when the server lacks the command. The interval then counts as 0, the same
        // value that ScenarioHeartbeatIntervalGet gives in that case.
        std::optional<Korbalux::RPC::Future<long long>> scenario;
        if (Offers<Mobile::GetScenarioHeartbeatInterval>(client)) {
            scenario =
                client.do_send_async<Mobile::GetScenarioHeartbeatInterval>(std::make_tuple(roamling.getRemoteId()));
        }
        // Both requests are already on their way, so the waits overlap instead of adding up. If
        // the first reply takes 2 seconds and the second came meanwhile, the second wait ends at
        // once.
        const long long heartbeatNs = interval(heartbeat, start, exists, what);
        const long long scenarioNs = scenario ? interval(*scenario, start, exists, what) : 0;
        // The intervals decide how long the run request may take, but the time is still counted
        // from `start`: 2 seconds spent on the intervals leave 2 seconds less here.
        if (!Detail::WaitForReplyLettingOthersIn(*request, start, Detail::RunControlDeadlineMs(heartbeatNs, scenarioNs),
                                                 exists, what)) {
            throw ResponseTimeout(what);
        }
        // Reached only when the reply has come; after a timeout the slot is not told that the
        // request was taken. It stands before get() so that the slot is told even if get() throws.
        slot.Taken(request);
        return request->get();
    }
};

// Takes over a device object that already exists on the server, so its identifier has to be asked
// for. If Impl cannot be made, that object is left alone, unlike in the next constructor.
Roamling::Roamling(Hubstead& hubstead, const Korbalux::RPC::RemoteId& id)
    : AbstractObject(hubstead, "Roamling"), ClientObject(hubstead.getClient(), id)
{
    fImpl = std::make_unique<Impl>(*this, hubstead, IdentifierOf(hubstead, id));
}

Roamling::Roamling(Hubstead& hubstead, const std::string& deviceIdentifier)
    : AbstractObject(hubstead, "Roamling"), ClientObject(hubstead.getClient(), CreateDevice(hubstead, deviceIdentifier))
{
    // The server's object exists by now, made in the initialiser list. The destructor does not run
    // for a constructor that throws, so the object must be destroyed here or it would stay on the
    // server without an owner.
    try {
        fImpl = std::make_unique<Impl>(*this, hubstead, deviceIdentifier);
    } catch (...) {
        // The device object was made for this Roamling alone.
        getClient().send_no_return<Mobile::Destroy>(getRemoteId());
        throw;
    }
}

// A bulk start sleeping until this Roamling's start wakes now.
Roamling::~Roamling() { Detail::DepartureWatch::Departing(this); }

bool Roamling::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& Roamling::DescriptionAttributes() const
{
    // Built on the first call and shared by all Roamlings. It holds getters, and all of them but
    // DeviceIdentifierGet ask the server, so reading the attributes costs requests.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Roamling>({
        {"AppVersion", &Roamling::AppVersionGet},
        {"DeviceID", &Roamling::DeviceIdentifierGet},
        {"HeatbeatCount", &Roamling::HeartbeatCountGet},
        {"HeartBeatInterval", &Roamling::HeartbeatIntervalGet},
        {"ScenarioHeartBeatInterval", &Roamling::ScenarioHeartbeatIntervalGet},
        {"ScenarioDuration", &Roamling::ScenarioDurationGet},
        {"HeartbeatMaxFailCount", &Roamling::HeartbeatMaxFailcountGet},
        {"HeartbeatTimestampLast", &Roamling::HeartbeatTimestampLastGet},
        {"Locked", &Roamling::LockGet},
        {"LockOwner", &Roamling::LockOwnerGet},
        {"State", &Roamling::StatusGet},
    });
    return table;
}

bool Roamling::Finalize()
{
    // A null fImpl marks a Roamling already finalised, so Destroy is sent once however often this
    // is called. The child objects go before the server's object does. Methods that use fImpl must
    // not be called afterwards.
    if (fImpl) {
        fImpl.reset();
        getClient().send_no_return<Mobile::Destroy>(getRemoteId());
    }
    return AbstractObject::Finalize();
}

std::string Roamling::DeviceIdentifierGet() const { return fImpl->deviceIdentifier; }

Hubstead* Roamling::HubsteadGet() const { return &fImpl->hubstead; }

std::string Roamling::AppVersionGet() const { return getClient().send<Mobile::AppVersionGet>(getRemoteId()); }

DeviceInfo* Roamling::DeviceInfoGet() const { return fImpl->deviceInfo.Get(); }

void Roamling::Lock(bool lock) const { getClient().send<Mobile::Lock>(getRemoteId(), lock); }

bool Roamling::LockGet() const { return getClient().send<Mobile::LockGet>(getRemoteId()); }

bool Roamling::LockIsOwner() const { return getClient().send<Mobile::LockIsOwner>(getRemoteId()); }

bool Roamling::LockTry(bool lock, bool expected) const
{
    return getClient().send<Mobile::TryLock>(getRemoteId(), lock, expected);
}

std::string Roamling::LockOwnerGet() const { return getClient().send<Mobile::LockOwnerGet>(getRemoteId()); }

std::string Roamling::LogGet() const { return getClient().send<Mobile::LogGet>(getRemoteId()); }

void Roamling::LogClear() const { getClient().send<Mobile::LogClear>(getRemoteId()); }

LogLevel Roamling::LogLevelGet() const
{
    return Detail::LogLevelFromWire(getClient().send<Mobile::LogLevelGet>(getRemoteId()));
}

void Roamling::LogLevelSet(LogLevel level) const
{
    // The level is converted before anything is sent, so a refused one leaves the server's level
    // unchanged. A level of 7 that the conversion refuses gives "log level 7, none of 0 to 4".
    Mobile::LogLevel wire{};
    try {
        wire = Detail::LogLevelToWire(level);
    } catch (const InvalidEnumException<LogLevel>&) {
        throw PrivateExceptions::InvalidArgumentException("log level " + std::to_string(static_cast<int>(level)) +
                                                          ", none of 0 to 4");
    }
    getClient().send<Mobile::LogLevelSet>(getRemoteId(), wire);
}

void Roamling::HeartbeatIntervalSet(long long intervalNs)
{
    getClient().send<Mobile::SetHeartbeatInterval>(getRemoteId(), intervalNs);
}

long long Roamling::HeartbeatIntervalGet() const
{
    return getClient().send<Mobile::GetHeartbeatInterval>(getRemoteId());
}

void Roamling::HeartbeatMaxFailcountSet(long long count)
{
    getClient().send<Mobile::SetHeartbeatMaxFailCount>(getRemoteId(), count);
}

long long Roamling::HeartbeatMaxFailcountGet() const
{
    return getClient().send<Mobile::GetHeartbeatMaxFailCount>(getRemoteId());
}

long long Roamling::HeartbeatCountGet() const { return getClient().send<Mobile::GetHeartbeatCount>(getRemoteId()); }

long long Roamling::HeartbeatTimestampLastGet() const
{
    return getClient().send<Mobile::GetHeartbeatLastTimestamp>(getRemoteId());
}

void Roamling::ScenarioDurationSet(long long durationNs) const
{
    getClient().send<Mobile::ScenarioDurationSet>(getRemoteId(), durationNs);
}

long long Roamling::ScenarioDurationGet() const { return getClient().send<Mobile::ScenarioDurationGet>(getRemoteId()); }

void Roamling::ScenarioHeartbeatIntervalSet(long long intervalNs)
{
    // Setting throws on a server without the command, because the value would be lost; the getter
    // below answers 0 instead, so that the attribute table can still be read there.
    if (!Offers<Mobile::SetScenarioHeartbeatInterval>(getClient())) {
        throw UnsupportedFeature();
    }
    getClient().send<Mobile::SetScenarioHeartbeatInterval>(getRemoteId(), intervalNs);
}

long long Roamling::ScenarioHeartbeatIntervalGet() const
{
    if (!Offers<Mobile::GetScenarioHeartbeatInterval>(getClient())) {
        return 0;
    }
    return getClient().send<Mobile::GetScenarioHeartbeatInterval>(getRemoteId());
}

DeviceStatus Roamling::StatusGet() const
{
    return Detail::DeviceStatusFromWire(getClient().send<Mobile::StateGet>(getRemoteId()));
}

// The pointers do not own: the capabilities belong to Impl and go with it in Finalize.
std::vector<Capability*> Roamling::CapabilityListGet() const
{
    std::vector<Capability*> capabilities;
    capabilities.reserve(fImpl->capabilities.size());
    for (const ChildObject<Capability>& handle : fImpl->capabilities) {
        capabilities.push_back(handle.Get());
    }
    return capabilities;
}

Capability* Roamling::CapabilityGetByName(const std::string& name) const
{
    for (const ChildObject<Capability>& handle : fImpl->capabilities) {
        if (handle.Get()->NameGet() == name) {
            return handle.Get();
        }
    }
    throw PrivateExceptions::UnsupportedConfig("Capability " + name + " is not available!");
}

// Reduces a capability of whatever type to yes or no, and takes an unknown name as no instead of
// throwing. The default VlanStacking of 0 therefore gives false, and a number of 2 would give
// true.
bool Roamling::CapabilityIsSupported(const std::string& name) const
{
    const Capability* capability = nullptr;
    try {
        capability = CapabilityGetByName(name);
    } catch (const PrivateExceptions::UnsupportedConfig&) {
        return false;
    }
    const CapabilityValue* value = capability->ValueGet();
    switch (value->TypeGet()) {
    case CapabilityValue::Type::BOOLEAN:
        return value->BooleanGet();
    case CapabilityValue::Type::INTEGER:
        return value->IntegerGet() > 0;
    case CapabilityValue::Type::STRING:
        return !value->StringGet().empty();
    }
    return false;
}

void Roamling::PrepareAsync() { fImpl->sendInto<Mobile::Prepare>(fImpl->prepare); }

// A prepare already pending from PrepareAsync is joined rather than sent twice: sendInto then
// sends nothing, and take waits for the earlier request. Start and ResultGet work the same way.
void Roamling::Prepare()
{
    PrepareAsync();
    fImpl->take(fImpl->prepare, "Roamling.Prepare");
}

void Roamling::StartAsync() { fImpl->sendInto<Mobile::Start>(fImpl->start); }

long long Roamling::Start()
{
    StartAsync();
    return fImpl->take(fImpl->start, "Roamling.Start");
}

void Roamling::StopAsync()
{
    fImpl->checkStop();
    fImpl->sendInto<Mobile::Stop>(fImpl->stop);
}

void Roamling::Stop()
{
    // A pending stop has already passed the support check in StopAsync, so the call goes straight
    // to waiting for it.
    if (!fImpl->stop.Pending()) {
        StopAsync();
    }
    fImpl->take(fImpl->stop, "Roamling.Stop");
}

void Roamling::ResultAsyncGet() { fImpl->sendInto<Mobile::GetResult>(fImpl->result); }

void Roamling::ResultGet()
{
    ResultAsyncGet();
    fImpl->take(fImpl->result, "Roamling.ResultGet");
}

void Roamling::ResultClear() { getClient().send<Mobile::ClearResult>(getRemoteId()); }

void Detail::PrepareInTurn(const std::vector<Roamling*>& roamlings, const char* call)
{
    // Each Roamling is reached through a proxy taken before the first wait,
    // with its identifier for the error that names it once it is gone.
    struct Turn {
        proxy::Proxy<Roamling> roamling;
        std::string identifier;
    };
    std::vector<Turn> turns;
    turns.reserve(roamlings.size());
    for (Roamling* roamling : roamlings) {
        // The identifier is copied now, since it can no longer be read once the Roamling is gone.
        // A null entry is kept with an empty text and refused only at its turn.
        turns.push_back({proxy::Proxy<Roamling>(roamling), roamling ? roamling->DeviceIdentifierGet() : std::string()});
    }
    for (const Turn& turn : turns) {
        // Address tells an entry that was null from the start apart from one destroyed since,
        // which TryGet reports. With {a, null, b}, a is prepared, then the exception is thrown and
        // b is never reached.
        if (turn.roamling.Address() == nullptr) {
            throw PrivateExceptions::NullPointerException("Roamling");
        }
        Roamling* roamling = turn.roamling.TryGet();
        if (roamling == nullptr) {
            throw Korbalux::RPC::CalledObjectDestroyed(std::string(call) + ": Roamling " + turn.identifier +
                                                       " was destroyed by another thread during the call");
        }
        // Waits for the reply before the next turn. Other threads' calls can run meanwhile, which
        // is why each later Roamling is checked again at its own turn.
        roamling->Prepare();
    }
}

// A reference into Impl, valid until Finalize.
Detail::RoamlingTrafficLists& Roamling::TrafficObjectsGet() { return fImpl->traffic; }

// ---- Traffic objects: one row per kind --------------------------------------

using Detail::RoamlingTrafficKind;

// Here and in the rows below, the kind and the class always go together: Add, Get and Remove of a
// row name the same kind. A new row has to keep to that pairing. Add also receives this Roamling,
// for which the object is made.
StreamMobile* Roamling::TxStreamAdd() { return fImpl->traffic.Add<StreamMobile>(RoamlingTrafficKind::Stream, *this); }

std::vector<StreamMobile*> Roamling::TxStreamGet() const
{
    return fImpl->traffic.Get<StreamMobile>(RoamlingTrafficKind::Stream);
}

void Roamling::TxStreamRemove(StreamMobile& stream) { fImpl->traffic.Remove(RoamlingTrafficKind::Stream, stream); }

TriggerBasicMobile* Roamling::RxTriggerBasicAdd()
{
    return fImpl->traffic.Add<TriggerBasicMobile>(RoamlingTrafficKind::TriggerBasic, *this);
}

std::vector<TriggerBasicMobile*> Roamling::RxTriggerBasicGet() const
{
    return fImpl->traffic.Get<TriggerBasicMobile>(RoamlingTrafficKind::TriggerBasic);
}

void Roamling::RxTriggerBasicRemove(TriggerBasicMobile& trigger)
{
    fImpl->traffic.Remove(RoamlingTrafficKind::TriggerBasic, trigger);
}

LatencyBasicMobile* Roamling::RxLatencyBasicAdd()
{
    return fImpl->traffic.Add<LatencyBasicMobile>(RoamlingTrafficKind::LatencyBasic, *this);
}

std::vector<LatencyBasicMobile*> Roamling::RxLatencyBasicGet() const
{
    return fImpl->traffic.Get<LatencyBasicMobile>(RoamlingTrafficKind::LatencyBasic);
}

void Roamling::RxLatencyBasicRemove(LatencyBasicMobile& latency)
{
    fImpl->traffic.Remove(RoamlingTrafficKind::LatencyBasic, latency);
}

LatencyDistributionMobile* Roamling::RxLatencyDistributionAdd()
{
    return fImpl->traffic.Add<LatencyDistributionMobile>(RoamlingTrafficKind::LatencyDistribution, *this);
}

std::vector<LatencyDistributionMobile*> Roamling::RxLatencyDistributionGet() const
{
    return fImpl->traffic.Get<LatencyDistributionMobile>(RoamlingTrafficKind::LatencyDistribution);
}

void Roamling::RxLatencyDistributionRemove(LatencyDistributionMobile& latency)
{
    fImpl->traffic.Remove(RoamlingTrafficKind::LatencyDistribution, latency);
}

HTTPClientMobile* Roamling::ProtocolHttpClientAdd()
{
    return fImpl->traffic.Add<HTTPClientMobile>(RoamlingTrafficKind::HttpClient, *this);
}

std::vector<HTTPClientMobile*> Roamling::ProtocolHttpClientGet() const
{
    return fImpl->traffic.Get<HTTPClientMobile>(RoamlingTrafficKind::HttpClient);
}

void Roamling::ProtocolHttpClientRemove(HTTPClientMobile& client)
{
    fImpl->traffic.Remove(RoamlingTrafficKind::HttpClient, client);
}

AbstractObject& Roamling::NodeGet() { return *this; }

} // namespace API
