#pragma once

// One Roamling: a mobile or desktop device registered with a Hubstead server,
// as Hubstead.DeviceListGet and Hubstead.DeviceGet return it. A script locks it
// for its own use (Lock), adds its traffic (TxStreamAdd, RxTriggerBasicAdd,
// ProtocolHttpClientAdd, ...), prepares, starts and stops it, and fetches its
// results (ResultGet).
//
// The Hubstead represents it as one device object ("MobileDevice" commands).
// Its Hubstead connection creates it (DeviceListGet, DeviceGet), owns it and
// destroys it; every request goes on that connection's client, naming the
// device object by its RemoteId. It owns its device information, its
// capabilities and its traffic objects.
//
// Nothing the device reports is cached: every getter asks the server. Times,
// intervals and durations are nanoseconds. Server errors arrive translated
// (ConfigError DeviceAlreadyLocked, DeviceNotLocked, UnknownMobileDevice, ...).
//
// Run control: Prepare, Start, Stop and ResultGet each have an asynchronous
// form that sends the request and leaves it pending (a second one sends
// nothing while it is), and a synchronous form that sends it when none is
// pending, then waits for the reply within a deadline of 10 s, or twice the
// heartbeat interval when that is longer, or twice the scenario heartbeat
// interval when that is longer still (both asked anew on each call, at once).
// The deadline counts from the call and bounds all of it: the interval
// requests are awaited within the first 10 s. A reply that misses the
// deadline raises ResponseTimeout and stays pending: the next call waits for
// it again. Ctrl-C ends the wait (KeyboardInterrupt), the request still
// pending. Other callers' calls run while a synchronous call waits (where the
// embedding lets them in, rpc/CallerHandOff.h; the Python module does): a
// second synchronous call of the same command meanwhile raises
// InProgressError, and one that destroys the Roamling ends the wait with
// CalledObjectDestroyed (ReferenceError in Python).
//
// Threads: one caller at a time (the embedding's lock).

#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "api/hubstead/RoamlingEnums.h"
#include "rpc/ClientObject.h"
#include "rpc/RemoteId.h"

namespace API {

class Capability;
class DeviceInfo;
class Hubstead;
class HTTPClientMobile;
class LatencyBasicMobile;
class LatencyDistributionMobile;
class StreamMobile;
class TriggerBasicMobile;

namespace Detail {
class RoamlingTrafficLists;
}

class Roamling : public AbstractObject,
                 public Owner,
                 public Korbalux::RPC::ClientObject<Roamling>,
                 public proxy::Proxiable<Roamling> {
public:
    // Binds to an existing device object and asks its device identifier.
    Roamling(Hubstead& hubstead, const Korbalux::RPC::RemoteId& id);
    // Asks the server for a device object for `deviceIdentifier` and this
    // client's identity. When the object cannot be set up afterwards, the
    // server's device object is destroyed again and the error propagates.
    Roamling(Hubstead& hubstead, const std::string& deviceIdentifier);
    ~Roamling() override;

    bool Initialize() override;
    // "AppVersion", "DeviceID", "HeatbeatCount", "HeartBeatInterval",
    // "ScenarioHeartBeatInterval", "ScenarioDuration", "HeartbeatMaxFailCount",
    // "HeartbeatTimestampLast", "Locked", "LockOwner", "State".
    const AttributeTable& DescriptionAttributes() const override;
    // Drops pending run requests unanswered, destroys the device information,
    // capabilities and traffic objects, then the server's device object
    // ("MobileDevice.Destroy", not awaited).
    bool Finalize() override;

    // The device identifier; no request.
    std::string DeviceIdentifierGet() const;
    // The Hubstead connection this Roamling belongs to; no request.
    Hubstead* HubsteadGet() const;
    // The version of the app on the device, asked of the server on every
    // call.
    std::string AppVersionGet() const;
    // The device information made with the Roamling; no request.
    DeviceInfo* DeviceInfoGet() const;

    // Locks (true) or unlocks (false) the device in this client's name. Raises
    // ConfigError (DeviceAlreadyLocked) when another user holds the lock.
    void Lock(bool lock) const;
    // Whether anybody holds the lock.
    bool LockGet() const;
    // Whether this client holds it.
    bool LockIsOwner() const;
    // Changes the lock to `lock` if the device's lock state is `expected`;
    // whether it was changed.
    bool LockTry(bool lock, bool expected) const;
    // Who holds the lock (a client identity); empty when nobody does.
    std::string LockOwnerGet() const;

    // The device's log lines, one per line.
    std::string LogGet() const;
    // Empties the device's log.
    void LogClear() const;
    // TechnicalError (a malformed reply) for a level no LogLevel has.
    LogLevel LogLevelGet() const;
    // ConfigError naming the value for one outside LogLevel; nothing is sent then.
    void LogLevelSet(LogLevel level) const;

    // How often the device reports to its Hubstead, nanoseconds; sent as
    // given (the server refuses what it cannot use, ConfigError).
    void HeartbeatIntervalSet(long long intervalNs);
    long long HeartbeatIntervalGet() const;
    // How many heartbeats the device may miss before the Hubstead gives it up.
    // The setter sends it and waits; the getter asks the Hubstead every time.
    void HeartbeatMaxFailcountSet(long long count);
    long long HeartbeatMaxFailcountGet() const;
    // Heartbeats the device performed.
    long long HeartbeatCountGet() const;
    // Server time of the last heartbeat received, nanoseconds.
    long long HeartbeatTimestampLastGet() const;
    // How long a started scenario runs, nanoseconds (0: until stopped). The
    // setter sends it and waits; the getter asks the Hubstead every time.
    void ScenarioDurationSet(long long durationNs) const;
    long long ScenarioDurationGet() const;
    // How often the device reports while its scenario runs, nanoseconds; 0, the
    // value a device starts with, sets none (the run-control deadline then
    // follows the heartbeat interval alone). UnsupportedFeature on a server
    // without the command; nothing is sent then.
    void ScenarioHeartbeatIntervalSet(long long intervalNs);
    // 0, without a request, on a server without the command.
    long long ScenarioHeartbeatIntervalGet() const;

    // The device's state: Available (nobody holds the lock), Reserved (locked,
    // no scenario running), Starting, Running. TechnicalError (a malformed
    // reply naming the command) for a state no DeviceStatus has.
    DeviceStatus StatusGet() const;

    // All capabilities: the server's (when it lists them), completed with the
    // defaults of those it leaves out; asked once, when the Roamling is made.
    std::vector<Capability*> CapabilityListGet() const;
    // ConfigError (UnsupportedConfig) "Capability <name> is not available!"
    // when no capability has that exact name.
    Capability* CapabilityGetByName(const std::string& name) const;
    // Whether the capability is there and its value true, above 0 or not empty.
    bool CapabilityIsSupported(const std::string& name) const;

    // The scenario (see the class comment). A synchronous call returns or
    // raises ResponseTimeout within its deadline (10 s, or twice the longer
    // heartbeat interval), counted from the call; Ctrl-C ends its wait, and
    // other threads' calls run during it (InProgressError for a second
    // synchronous call of the same command meanwhile). An asynchronous one
    // sends the request and returns at once, leaving it pending for the
    // synchronous form to collect.

    // Sends "MobileDevice.Prepare" without waiting: the device loads its
    // scenario (its traffic objects and settings). Nothing is sent while a
    // prepare is pending; Prepare collects the reply.
    void PrepareAsync();
    // Has the device load its scenario ("MobileDevice.Prepare", or the one
    // PrepareAsync left pending) and waits for the reply within the deadline;
    // ResponseTimeout leaves the request pending.
    void Prepare();
    // Sends "MobileDevice.Start" without waiting: the device runs its
    // prepared scenario. Nothing is sent while a start is pending; Start
    // collects the reply.
    void StartAsync();
    // Has the device run its prepared scenario ("MobileDevice.Start", or the
    // one StartAsync left pending) and waits for the reply within the
    // deadline, not for the scenario to end; returns the server time, in
    // nanoseconds, at which the device starts.
    long long Start();
    // Sends "MobileDevice.Stop" without waiting: the device ends its running
    // scenario. UnsupportedFeature on a server without the command, sending
    // nothing; nothing is sent while a stop is pending.
    void StopAsync();
    // Has the device end its running scenario ("MobileDevice.Stop", or the one
    // StopAsync left pending) and waits for the reply within the deadline.
    // UnsupportedFeature on a server without the command, sending nothing.
    void Stop();
    // Sends "MobileDevice.GetResult" without waiting: the server fetches the
    // scenario's results from the device. Nothing is sent while one is
    // pending; ResultGet collects the reply.
    void ResultAsyncGet();
    // Has the server fetch the scenario's results from the device
    // ("MobileDevice.GetResult", or the one ResultAsyncGet left pending) and
    // waits for the reply within the deadline.
    void ResultGet();
    // Clears the results on the device; one awaited request, no pending slot.
    void ResultClear();

    // The traffic objects that run on the device, one list per kind, each in
    // creation order; pointers owned by the Roamling.

    // A new StreamMobile: a stream the device sends (UDP frames to an address and
    // port), created on the server (its creation command with this Roamling's id,
    // awaited) and kept last in the list; a failure adds nothing.
    StreamMobile* TxStreamAdd();
    // The Roamling's StreamMobile objects in creation order; sends nothing.
    std::vector<StreamMobile*> TxStreamGet() const;
    // Destroys the StreamMobile (its destroy command, not awaited) when this
    // Roamling holds it; otherwise nothing.
    void TxStreamRemove(StreamMobile& stream);
    // A new TriggerBasicMobile: a basic trigger that counts the frames the device
    // receives, created on the server (its creation command with this Roamling's
    // id, awaited) and kept last in the list; a failure adds nothing.
    TriggerBasicMobile* RxTriggerBasicAdd();
    // The Roamling's TriggerBasicMobile objects in creation order; sends nothing.
    std::vector<TriggerBasicMobile*> RxTriggerBasicGet() const;
    // Destroys the TriggerBasicMobile (its destroy command, not awaited) when this
    // Roamling holds it; otherwise nothing.
    void RxTriggerBasicRemove(TriggerBasicMobile& trigger);
    // A new LatencyBasicMobile: a basic latency analyser that measures the latency
    // of the tagged frames the device receives, created on the server (its
    // creation command with this Roamling's id, awaited) and kept last in the
    // list; a failure adds nothing.
    LatencyBasicMobile* RxLatencyBasicAdd();
    // The Roamling's LatencyBasicMobile objects in creation order; sends nothing.
    std::vector<LatencyBasicMobile*> RxLatencyBasicGet() const;
    // Destroys the LatencyBasicMobile (its destroy command, not awaited) when this
    // Roamling holds it; otherwise nothing.
    void RxLatencyBasicRemove(LatencyBasicMobile& latency);
    // A new LatencyDistributionMobile: a latency-distribution analyser that counts
    // the tagged frames the device receives by latency, created on the server (its
    // creation command with this Roamling's id, awaited) and kept last in the
    // list; a failure adds nothing.
    LatencyDistributionMobile* RxLatencyDistributionAdd();
    // The Roamling's LatencyDistributionMobile objects in creation order; sends
    // nothing.
    std::vector<LatencyDistributionMobile*> RxLatencyDistributionGet() const;
    // Destroys the LatencyDistributionMobile (its destroy command, not awaited)
    // when this Roamling holds it; otherwise nothing.
    void RxLatencyDistributionRemove(LatencyDistributionMobile& latency);
    // A new HTTP client on the device ("HTTP.Client.Create"), last of the list.
    HTTPClientMobile* ProtocolHttpClientAdd();
    // The HTTP clients in creation order; not owning.
    std::vector<HTTPClientMobile*> ProtocolHttpClientGet() const;
    // Destroys the client ("HTTP.Client.Destroy", not awaited) when this
    // Roamling holds it; otherwise nothing.
    void ProtocolHttpClientRemove(HTTPClientMobile& client);

    // The traffic-object lists (RoamlingTrafficLists.h), for the traffic
    // object classes' add, get and remove operations.
    Detail::RoamlingTrafficLists& TrafficObjectsGet();

private:
    // As the owner of its traffic objects: the Roamling itself.
    AbstractObject& NodeGet() override;

    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

namespace Detail {

// The bulk prepare of a Hubstead and of the root: Prepare() of each Roamling
// in list order, each waiting for its reply within its own deadline; the first
// failure stops the loop, the Roamlings after it untouched. Each Prepare lets
// other callers in while it waits (see the class comment), and one of them may
// destroy a Roamling further down the list: that Roamling's turn raises
// Korbalux::RPC::CalledObjectDestroyed naming `call` and its identifier. A null
// entry raises PrivateExceptions::NullPointerException at its turn.
void PrepareInTurn(const std::vector<Roamling*>& roamlings, const char* call);

} // namespace Detail

} // namespace API
