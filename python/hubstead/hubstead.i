// Hubstead servers and their Roamlings (their handles: hubsteadhandles.i): the connection (the root's HubsteadAdd),
// its service information and users, the Roamlings with their run control and
// capabilities, their device and network information, network interfaces and
// network-information monitors with their histories. Scripts construct none of
// them. Included after the module's lists (core/lists.i), so that its own list
// types join them.
//
// Texts a device supplies (names, models, logs, SSIDs) are not necessarily
// UTF-8: the texts returned here are decoded with replacement characters, so
// that reading or printing one never fails.

%{
#include "api/hubstead/DeviceInfo.h"
#include "api/hubstead/FrameMobile.h"
#include "api/hubstead/HTTPClientMobile.h"
#include "api/hubstead/Hubstead.h"
#include "api/hubstead/HubsteadServiceInfo.h"
#include "api/hubstead/LatencyBasicMobile.h"
#include "api/hubstead/LatencyDistributionMobile.h"
#include "api/hubstead/NetworkInfo.h"
#include "api/hubstead/NetworkInfoMonitor.h"
#include "api/hubstead/NetworkInfoMonitorResultData.h"
#include "api/hubstead/NetworkInfoMonitorResultHistory.h"
#include "api/hubstead/NetworkInterface.h"
#include "api/hubstead/Roamling.h"
#include "api/hubstead/RoamlingEnums.h"
#include "api/hubstead/StreamMobile.h"
#include "api/hubstead/TriggerBasicMobile.h"
#include "api/hubstead/UserMobile.h"
%}

%typemap(out, noblock=1) std::string {
    $result = PyUnicode_DecodeUTF8($1.data(), static_cast<Py_ssize_t>($1.size()), "replace");
}
%typemap(out, noblock=1) const std::string & {
    $result = PyUnicode_DecodeUTF8($1->data(), static_cast<Py_ssize_t>($1->size()), "replace");
}

namespace API {
enum class DeviceStatus { Unavailable = 0, Available = 1, Reserved = 2, Starting = 3, Running = 4 };
enum class LogLevel { Debug = 0, Info = 1, Warning = 2, Error = 3, Critical = 4 };
enum class DeviceOsType { Android = 0, iOS = 1, OSx = 2, Linux = 3, Windows = 4, Unknown = 5 };
enum class NetworkInterfaceType { Unknown = 0, Loopback = 1, Ethernet = 2, WiFi = 3 };

std::string ConvertToString(LogLevel level);
LogLevel ConvertLogLevelFromString(const std::string& text);
std::string NetworkInterfaceTypeToString(NetworkInterfaceType type);

class Roamling;
class UserMobile;
class StreamMobile;

// The traffic objects that run on a Roamling: a stream with its frame, a basic
// trigger, a basic latency analyser, a latency distribution and an HTTP client. The receive
// analysers take a filter by parts (address, UDP ports, duration) instead of
// a text.
class FrameMobile : public AbstractObject {
public:
    std::string PayloadGet() const;
    void PayloadSet(const std::string& bytes);
    StreamMobile* StreamGet() const;
    FrameResultSnapshot* ResultGet();
    FrameResultHistory* ResultHistoryGet();
    FrameTagTx* FrameTagTimeGet();
    void ResultClear();
};

// A schedule group takes no Roamling stream (MembersAdd raises ConfigError).
class StreamMobile : public AbstractObject, public GroupSchedulableObject {
public:
    long long NumberOfFramesGet() const;
    void NumberOfFramesSet(long long count);
    long long InterFrameGapGet() const;
    void InterFrameGapSet(long long gapNs);
    long long InitialTimeToWaitGet() const;
    void InitialTimeToWaitSet(long long waitNs);
    int TypeOfServiceGet() const;
    void TypeOfServiceSet(int tos);
    void SourcePortSet(int port);
    int SourcePortGet() const;
    void DestinationPortSet(int port);
    int DestinationPortGet() const;
    void DestinationAddressSet(const std::string& address);
    std::string DestinationAddressGet() const;
    void ResultClear();
    // Replaced by the stream's next refresh: a handle to an earlier one raises
    // ReferenceError from then on.
    StreamResultSnapshot* ResultGet();
    StreamResultHistory* ResultHistoryGet();
    FrameMobile* FrameAdd();
    std::vector<FrameMobile*> FrameGet();
    void FrameDestroy(FrameMobile& frame);
    Roamling* RoamlingGet() const;
};

class TriggerBasicMobile : public Trigger {
public:
    void FilterSourceAddressSet(const std::string& address);
    std::string FilterSourceAddressGet() const;
    void FilterUdpSourcePortSet(int port);
    int FilterUdpSourcePortGet() const;
    void FilterUdpDestinationPortSet(int port);
    int FilterUdpDestinationPortGet() const;
    void DurationSet(long long durationNs);
    long long DurationGet() const;
    void ResultClear();
    TriggerBasicResultSnapshot* ResultGet();
    TriggerBasicResultHistory* ResultHistoryGet();
};

class LatencyBasicMobile : public Latency {
public:
    void FilterSourceAddressSet(const std::string& address);
    std::string FilterSourceAddressGet() const;
    void FilterUdpSourcePortSet(int port);
    int FilterUdpSourcePortGet() const;
    void FilterUdpDestinationPortSet(int port);
    int FilterUdpDestinationPortGet() const;
    void DurationSet(long long durationNs);
    long long DurationGet() const;
    void ResultClear();
    LatencyBasicResultSnapshot* ResultGet();
    LatencyBasicResultHistory* ResultHistoryGet();
};

class HTTPClientMobile : public AbstractObject {
public:
    void RemoteAddressSet(const std::string& address);
    std::string RemoteAddressGet() const;
    void RemotePortSet(int port);
    int RemotePortGet() const;
    void LocalPortSet(int port);
    int LocalPortGet() const;
    void RequestDurationSet(long long durationNs);
    long long RequestDurationGet() const;
    void RequestInitialTimeToWaitSet(long long waitNs);
    long long RequestInitialTimeToWaitGet() const;
    void RequestRateLimitSet(long long bytesPerSecond);
    long long RequestRateLimitGet() const;
    void HttpMethodSet(HTTPRequestMethod method);
    void HttpMethodSet(const std::string& method);
    HTTPRequestMethod HttpMethodGet() const;
    void LatencyEnable(bool enabled = true);
    void RestartEnable(bool enabled);
    bool RestartIsEnabled() const;
    void TypeOfServiceSet(int tos);
    int TypeOfServiceGet() const;
    void HistorySamplingIntervalDurationSet(long long intervalNs);
    long long HistorySamplingIntervalDurationGet() const;
    std::string ClientIdGet() const;
    std::string ServerIdGet() const;
    std::string ServerClientIdGet() const;
    HTTPRequestStatus RequestStatusGet() const;
    std::string ErrorMessageGet() const;
    HTTPSessionInfo* HttpSessionInfoGet();
    void HttpSessionInfoDestroy();
    HTTPResultSnapshot* ResultGet();
    HTTPResultHistory* ResultHistoryGet();
};

class LatencyDistributionMobile : public Latency {
public:
    void FilterSourceAddressSet(const std::string& address);
    std::string FilterSourceAddressGet() const;
    void FilterUdpSourcePortSet(int port);
    int FilterUdpSourcePortGet() const;
    void FilterUdpDestinationPortSet(int port);
    int FilterUdpDestinationPortGet() const;
    void DurationSet(long long durationNs);
    long long DurationGet() const;
    void RangeSet(long long minimumNs, long long maximumNs);
    std::pair<long long, long long> RangeGet() const;
    long long RangeMinimumGet() const;
    long long RangeMaximumGet() const;
    long long BucketWidthGet() const;
    int BucketCountGet() const;
    void ResultClear();
    // A new snapshot on every call: a handle to an earlier one raises
    // ReferenceError from then on.
    LatencyDistributionResultSnapshot* ResultGet();
    LatencyDistributionResultHistory* ResultHistoryGet();
};
class NetworkInfo;
class NetworkInfoMonitor;
class NetworkInfoMonitorResultData;

class HubsteadServiceInfo : public ServiceInfo {
public:
    std::string ConnectionHostGet() const;
    std::string ConnectionIPAddressGet() const;
    int ConnectionPortNumberGet() const;
    std::vector<std::string> ManagementIPAddressGet() const;
};

class UserMobile : public AbstractObject {
public:
    const std::string& NameGet() const;
    const std::string& UUIDGet() const;
};

%lets_other_callers_in(Hubstead::DevicesPrepare)
%lets_other_callers_in(Hubstead::DevicesStart)
%lets_other_callers_in(Hubstead::DevicesStartAll)

class Hubstead : public AbstractObject {
public:
    HubsteadServiceInfo* ServiceInfoGet();
    std::vector<Roamling*> DeviceListGet();
    Roamling* DeviceGet(const std::string& deviceIdentifier);
    void DeviceDestroy(Roamling& roamling);
    int DeviceListLengthGet() const;
    std::vector<std::string> DeviceIdentifiersGet() const;
    void DevicesPrepare(const std::vector<Roamling*>& roamlings);
    void DevicesPrepareAsync(const std::vector<Roamling*>& roamlings);
    long long DevicesStart(const std::vector<Roamling*>& roamlings);
    long long DevicesStartAll();
    long long TimestampGet() const;
    void ResultsRefreshAll();
    std::vector<UserMobile*> UsersGet();
};

class NetworkInterface : public AbstractObject {
public:
    NetworkInterfaceType TypeGet() const;
    std::string NameGet() const;
    std::string DisplayNameGet() const;
    std::string MacGet() const;
    std::vector<std::string> IPv4Get() const;
    std::vector<std::string> IPv6LinkLocalGet() const;
    std::vector<std::string> IPv6GlobalGet() const;
    std::string WiFiSsidGet() const;
    std::string WiFiBssidGet() const;
    long long WiFiRssiGet() const;
    long long WiFiTxRateGet() const;
    long long WiFiRxRateGet() const;
    long long WiFiChannelGet() const;
    long long SpeedGet() const;
};

class NetworkInfo : public AbstractObject {
public:
    std::string SSIDGet() const;
    std::string BSSIDGet() const;
    std::string IPv4Get() const;
    std::vector<std::string> IPv6GlobalGet() const;
    std::vector<std::string> IPv6LinkLocalGet() const;
    std::vector<NetworkInterface*> InterfaceGet() const;
};

class NetworkInfoMonitorResultData : public AbstractObject {
public:
    long long TimestampGet() const;
    long long IntervalDurationGet() const;
    std::vector<NetworkInterface*> InterfaceGet() const;
};

class NetworkInfoMonitorResultHistory : public AbstractRefreshableResult {
public:
    long long RefreshTimestampGet() const;
    void SamplingIntervalDurationSet(long long durationNs);
    long long SamplingIntervalDurationGet() const;
    void Clear();
    size_t IntervalLengthGet() const;
    std::vector<NetworkInfoMonitorResultData*> IntervalGet() const;
    NetworkInfoMonitorResultData* IntervalGetByIndex(unsigned int index) const;
    NetworkInfoMonitorResultData* IntervalGetByTime(long long timestampNs) const;
    NetworkInfoMonitorResultData* IntervalLatestGet() const;
};

class NetworkInfoMonitor : public AbstractObject {
public:
    NetworkInfoMonitorResultHistory* ResultHistoryGet();
};

class DeviceInfo : public AbstractObject {
public:
    std::string TypeGet() const;
    DeviceOsType OsTypeGet() const;
    std::string OsVersionGet() const;
    long long BatteryLevelGet() const;
    std::string GivenNameGet() const;
    NetworkInfo* NetworkInfoGet() const;
    NetworkInfoMonitor* NetworkInfoMonitorAdd();
    std::vector<NetworkInfoMonitor*> NetworkInfoMonitorGet();
    void NetworkInfoMonitorRemove(NetworkInfoMonitor& monitor);
};

%lets_other_callers_in(Roamling::Prepare)
%lets_other_callers_in(Roamling::Start)
%lets_other_callers_in(Roamling::Stop)
%lets_other_callers_in(Roamling::ResultGet)

class Roamling : public AbstractObject {
public:
    std::string DeviceIdentifierGet() const;
    Hubstead* HubsteadGet() const;
    std::string AppVersionGet() const;
    DeviceInfo* DeviceInfoGet() const;
    void Lock(bool lock) const;
    bool LockGet() const;
    bool LockIsOwner() const;
    bool LockTry(bool lock, bool expected) const;
    std::string LockOwnerGet() const;
    std::string LogGet() const;
    void LogClear() const;
    LogLevel LogLevelGet() const;
    void LogLevelSet(LogLevel level) const;
    void HeartbeatIntervalSet(long long intervalNs);
    long long HeartbeatIntervalGet() const;
    void HeartbeatMaxFailcountSet(long long count);
    long long HeartbeatMaxFailcountGet() const;
    long long HeartbeatCountGet() const;
    long long HeartbeatTimestampLastGet() const;
    void ScenarioDurationSet(long long durationNs) const;
    long long ScenarioDurationGet() const;
    void ScenarioHeartbeatIntervalSet(long long intervalNs);
    long long ScenarioHeartbeatIntervalGet() const;
    DeviceStatus StatusGet() const;
    std::vector<Capability*> CapabilityListGet() const;
    Capability* CapabilityGetByName(const std::string& name) const;
    bool CapabilityIsSupported(const std::string& name) const;
    void PrepareAsync();
    void Prepare();
    void StartAsync();
    long long Start();
    void StopAsync();
    void Stop();
    void ResultAsyncGet();
    void ResultGet();
    void ResultClear();
    StreamMobile* TxStreamAdd();
    std::vector<StreamMobile*> TxStreamGet() const;
    void TxStreamRemove(StreamMobile& stream);
    TriggerBasicMobile* RxTriggerBasicAdd();
    std::vector<TriggerBasicMobile*> RxTriggerBasicGet() const;
    void RxTriggerBasicRemove(TriggerBasicMobile& trigger);
    LatencyBasicMobile* RxLatencyBasicAdd();
    std::vector<LatencyBasicMobile*> RxLatencyBasicGet() const;
    void RxLatencyBasicRemove(LatencyBasicMobile& latency);
    LatencyDistributionMobile* RxLatencyDistributionAdd();
    std::vector<LatencyDistributionMobile*> RxLatencyDistributionGet() const;
    void RxLatencyDistributionRemove(LatencyDistributionMobile& latency);
    HTTPClientMobile* ProtocolHttpClientAdd();
    std::vector<HTTPClientMobile*> ProtocolHttpClientGet() const;
    void ProtocolHttpClientRemove(HTTPClientMobile& client);
};
}

// The root object's Hubstead connections and its bulk operations on Roamlings.
%lets_other_callers_in(API::Burstmill::RoamlingsPrepare)
%lets_other_callers_in(API::Burstmill::RoamlingsStart)
%lets_other_callers_in(API::Burstmill::RoamlingsStartAndWait)
%extend API::Burstmill {
    API::Hubstead* HubsteadAdd(const std::string& host, int port = 9101, long long timeout = 10000000000LL) {
        return $self->HubsteadAdd(host, port, timeout);
    }
    void HubsteadRemove(API::Hubstead& hubstead) { $self->HubsteadRemove(hubstead); }
    void HubsteadRemoveAll() { $self->HubsteadRemoveAll(); }
    std::vector<API::Hubstead*> HubsteadGet() { return $self->HubsteadGet(); }
    void RoamlingsPrepare(const std::vector<API::Roamling*>& roamlings) { $self->RoamlingsPrepare(roamlings); }
    void RoamlingsPrepareAsync(const std::vector<API::Roamling*>& roamlings) { $self->RoamlingsPrepareAsync(roamlings); }
    long long RoamlingsStart(const std::vector<API::Roamling*>& roamlings) { return $self->RoamlingsStart(roamlings); }
    void RoamlingsStartAndWait(const std::vector<API::Roamling*>& roamlings) { $self->RoamlingsStartAndWait(roamlings); }
}

// What follows in the module decodes its texts as before.
%typemap(out, noblock=1) std::string {
    $result = SWIG_From_std_string(static_cast< std::string >($1));
}
%typemap(out, noblock=1) const std::string & {
    $result = SWIG_From_std_string(*$1);
}

%object_list(HubsteadList, Hubstead)
%object_list(UserMobileList, UserMobile)
%object_list(RoamlingList, Roamling)
%object_list(NetworkInterfaceList, NetworkInterface)
%object_list(NetworkInfoMonitorList, NetworkInfoMonitor)
%object_list(NetworkInfoMonitorResultList, NetworkInfoMonitorResultData)
%object_list(StreamMobileList, StreamMobile)
%object_list(FrameMobileList, FrameMobile)
%object_list(TriggerBasicMobileList, TriggerBasicMobile)
%object_list(LatencyBasicMobileList, LatencyBasicMobile)
%object_list(LatencyDistributionMobileList, LatencyDistributionMobile)
%object_list(HTTPClientMobileList, HTTPClientMobile)
