// MLD multicast listener sessions of an IPv6 configuration. The configuration
// creates the protocol object (ProtocolMldGet), the protocol its listener
// sessions and its counters, a session its counters; scripts never construct
// any of these. The schedules (MLDv1StartListening, MLDv1StopListening,
// MLDv2IPMulticastListen) are the scripts' own: constructed from a session,
// deleted with their Python object (sending nothing), never in the session's
// schedule list; once their session is destroyed their calls raise
// ConfigError.


namespace API {
enum class MLDVersion { MLDv1 = 1, MLDv2 = 2 };

std::string MLDVersionToString(MLDVersion version);
MLDVersion ParseMLDVersion(const std::string& text);

class MLDMulticastListenerSession;
class MLDv1MulticastListenerSession;
class MLDv2MulticastListenerSession;

class MLDMulticastListenerSessionInfo : public AbstractRefreshableResult {
public:
    long long RxGet() const;
    long long RxListenerQueriesGet() const;
    long long RxVersion1ListenerReportsGet() const;
    long long TxGet() const;
    long long TxVersion1ListenerReportsGet() const;
    long long TxVersion1ListenerDonesGet() const;
    long long TxVersion2ListenerReportsGet() const;
    long long RefreshTimestampGet() const;
};

class MLDProtocolInfo : public AbstractRefreshableResult {
public:
    long long RxGet() const;
    long long RxListenerQueriesGet() const;
    long long RxListenerReportsGet() const;
    long long RxVersion1ListenerQueriesGet() const;
    long long RxVersion1ListenerReportsGet() const;
    long long RxVersion1ListenerDonesGet() const;
    long long RxVersion2ListenerQueriesGet() const;
    long long RxVersion2ListenerReportsGet() const;
    long long TxGet() const;
    long long TxListenerReportsGet() const;
    long long TxVersion1ListenerReportsGet() const;
    long long TxVersion1ListenerDonesGet() const;
    long long TxVersion2ListenerReportsGet() const;
    long long RefreshTimestampGet() const;
};

class MLDMulticastListenerSession : public SchedulableObject {
public:
    std::string MulticastAddressGet() const;
    MLDVersion VersionGet() const;
    MLDMulticastListenerSessionInfo* SessionInfoGet();
    void SessionInfoDestroy(MLDMulticastListenerSessionInfo& info);
};

class MLDv1MulticastListenerSession : public MLDMulticastListenerSession {
public:
    void ListeningStart();
    void ListeningStop();
};

class MLDv2MulticastListenerSession : public MLDMulticastListenerSession {
public:
    void MulticastListen(MulticastSourceFilter filter, const std::vector<std::string>& sources);
    MulticastSourceFilter SourceFilterModeGet() const;
    std::vector<std::string> SourceListGet() const;
};

class MLDProtocol : public AbstractObject {
public:
    MLDv1MulticastListenerSession* SessionV1Add(const std::string& group);
    MLDv2MulticastListenerSession* SessionV2Add(const std::string& group);
    void SessionDestroy(MLDv1MulticastListenerSession& session);
    void SessionDestroy(MLDv2MulticastListenerSession& session);
    MLDProtocolInfo* ProtocolInfoGet();
    void ProtocolInfoDestroy(MLDProtocolInfo& info);
};

class MLDv1StartListening {
public:
    explicit MLDv1StartListening(MLDv1MulticastListenerSession& session);
    ~MLDv1StartListening();
};

class MLDv1StopListening {
public:
    explicit MLDv1StopListening(MLDv1MulticastListenerSession& session);
    ~MLDv1StopListening();
};

class MLDv2IPMulticastListen {
public:
    explicit MLDv2IPMulticastListen(MLDv2MulticastListenerSession& session);
    ~MLDv2IPMulticastListen();
    MulticastSourceFilter SourceFilterGet() const;
    void SourceFilterSet(MulticastSourceFilter filter);
    std::vector<std::string> MulticastSourcesGet() const;
    void MulticastSourcesSet(std::vector<std::string> sources);
};
}
