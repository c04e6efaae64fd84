// ICMP and ICMPv6 echo (ping) sessions of an IPv4 or IPv6 configuration. The
// configuration creates the protocol object (ProtocolIcmpGet), the protocol
// its sessions, a session its counters; scripts never construct any.

%{
#include "api/icmp/ICMPEchoSession.h"
#include "api/icmp/ICMPEchoSessionInfo.h"
#include "api/icmp/ICMPProtocol.h"
#include "api/icmp/ICMPv6EchoSession.h"
#include "api/icmp/ICMPv6EchoSessionInfo.h"
#include "api/icmp/ICMPv6Protocol.h"
%}

%checked_handle(API::ICMPEchoSessionInfo)
%checked_handle(API::ICMPEchoSession)
%checked_handle(API::ICMPProtocol)
%checked_handle(API::ICMPv6EchoSessionInfo)
%checked_handle(API::ICMPv6EchoSession)
%checked_handle(API::ICMPv6Protocol)


namespace API {
class ICMPEchoSession;

class ICMPEchoSessionInfo : public AbstractRefreshableResult {
public:
    long long TxEchoRequestsGet() const;
    long long TxEchoRepliesGet() const;
    long long RxEchoRequestsGet() const;
    long long RxEchoRepliesGet() const;
    long long RefreshTimestampGet() const;
};

class ICMPProtocol : public AbstractObject {
public:
    ICMPEchoSession* SessionAdd();
    ICMPEchoSession* SessionAdd(int32_t identifier);
    std::vector<ICMPEchoSession*> SessionGet() const;
    void SessionDestroy(ICMPEchoSession& session);
    BurstmillPort* PortGet() const;
    BurstmillServer* ServerGet() const;
};

class ICMPEchoSession : public AbstractObject {
public:
    std::string RemoteAddressGet() const;
    int TtlGet() const;
    int TypeOfServiceGet() const;
    int IdentifierGet() const;
    int DataSizeGet() const;
    long long EchoLoopIntervalGet() const;
    long long EchoLoopCountGet() const;
    ICMPProtocol* GetICMPProtocol();
    void RemoteAddressSet(const std::string& ipv4Address);
    void TtlSet(int ttl);
    void TypeOfServiceSet(int value) const;
    void DataSizeSet(int dataSize);
    void EchoLoopIntervalSet(long long loopInterval);
    void EchoLoopCountSet(long long packetCount);
    void EchoRequestSend();
    void EchoLoopStart();
    void EchoLoopStop();
    void EchoStatsClear();
    ICMPEchoSessionInfo* SessionInfoGet();
};

class ICMPv6EchoSession;

class ICMPv6EchoSessionInfo : public AbstractRefreshableResult {
public:
    long long TxEchoRequestsGet() const;
    long long TxEchoRepliesGet() const;
    long long RxEchoRequestsGet() const;
    long long RxEchoRepliesGet() const;
    long long RefreshTimestampGet() const;
};

class ICMPv6Protocol : public AbstractObject {
public:
    ICMPv6EchoSession* SessionAdd();
    ICMPv6EchoSession* SessionAdd(int32_t identifier);
    std::vector<ICMPv6EchoSession*> SessionGet() const;
    void SessionDestroy(ICMPv6EchoSession& session);
    BurstmillPort* PortGet() const;
};

class ICMPv6EchoSession : public AbstractObject {
public:
    std::string RemoteAddressGet() const;
    int HopLimitGet() const;
    int TrafficClassGet() const;
    int IdentifierGet() const;
    int DataSizeGet() const;
    long long EchoLoopIntervalGet() const;
    long long EchoLoopCountGet() const;
    ICMPv6Protocol* GetICMPv6Protocol();
    void RemoteAddressSet(const std::string& ipv6Address);
    void HopLimitSet(int hopLimit);
    void TrafficClassSet(int trafficClass);
    void DataSizeSet(int dataSize);
    void EchoLoopIntervalSet(long long loopInterval);
    void EchoLoopCountSet(long long packetCount);
    void EchoRequestSend();
    void EchoLoopStart();
    void EchoLoopStop();
    void EchoStatisticsClear();
    ICMPv6EchoSessionInfo* SessionInfoGet();
};
}
