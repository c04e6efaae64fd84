// IGMP multicast memberships of an IPv4 configuration. The configuration
// creates the protocol object (ProtocolIgmpGet), the protocol its member
// sessions and its counters, a session its counters; scripts never construct
// any. The IGMP schedules (IGMPJoin, IGMPLeave, IGMPIPMulticastListen) stay
// in the library.


namespace API {
enum class IGMPVersion { IGMPv1 = 1, IGMPv2 = 2, IGMPv3 = 3 };
enum class MulticastSourceFilter { Exclude = 0, Include = 1 };

std::string IGMPVersionToString(IGMPVersion version);
IGMPVersion ParseIGMPVersion(const std::string& text);
std::string MulticastFilterToString(MulticastSourceFilter filter);
MulticastSourceFilter ParseMulticastFilter(const std::string& text);

class IGMPMemberSession;
class IGMPProtocol;

class IGMPMemberSessionInfo : public AbstractRefreshableResult {
public:
    long long RxGet() const;
    long long RxQueriesGet() const;
    long long RxVersion1ReportsGet() const;
    long long RxVersion2ReportsGet() const;
    long long TxGet() const;
    long long TxVersion1ReportsGet() const;
    long long TxVersion2ReportsGet() const;
    long long TxVersion2LeavesGet() const;
    long long TxVersion3ReportsGet() const;
    long long RefreshTimestampGet() const;
};

class IGMPProtocolInfo : public AbstractRefreshableResult {
public:
    long long RxGet() const;
    long long RxQueriesGet() const;
    long long RxReportsGet() const;
    long long RxVersion1QueriesGet() const;
    long long RxVersion1ReportsGet() const;
    long long RxVersion2QueriesGet() const;
    long long RxVersion2ReportsGet() const;
    long long RxVersion2LeavesGet() const;
    long long RxVersion3QueriesGet() const;
    long long RxVersion3ReportsGet() const;
    long long TxGet() const;
    long long TxReportsGet() const;
    long long TxVersion1ReportsGet() const;
    long long TxVersion2ReportsGet() const;
    long long TxVersion2LeavesGet() const;
    long long TxVersion3ReportsGet() const;
    long long RefreshTimestampGet() const;
};

class IGMPMemberSession : public SchedulableObject {
public:
    std::string MulticastAddressGet() const;
    IGMPVersion VersionGet() const;
    IGMPMemberSessionInfo* SessionInfoGet();
    void SessionInfoDestroy(IGMPMemberSessionInfo& info);
};

class IGMPv1MemberSession : public IGMPMemberSession {
public:
    void Join();
    void Leave();
};

class IGMPv2MemberSession : public IGMPMemberSession {
public:
    void Join();
    void Leave();
};

class IGMPv3MemberSession : public IGMPMemberSession {
public:
    void MulticastListen(MulticastSourceFilter filter, const std::vector<std::string>& sources);
    MulticastSourceFilter SourceFilterModeGet() const;
    std::vector<std::string> SourceListGet() const;
};

class IGMPProtocol : public AbstractObject {
public:
    IGMPv1MemberSession* SessionV1Add(const std::string& group);
    IGMPv2MemberSession* SessionV2Add(const std::string& group);
    IGMPv3MemberSession* SessionV3Add(const std::string& group);
    void SessionDestroy(IGMPv1MemberSession& session);
    void SessionDestroy(IGMPv2MemberSession& session);
    void SessionDestroy(IGMPv3MemberSession& session);
    IGMPProtocolInfo* ProtocolInfoGet();
    void ProtocolInfoDestroy(IGMPProtocolInfo& info);
};
}
