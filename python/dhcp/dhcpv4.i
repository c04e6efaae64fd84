// The DHCPv4 client of an IPv4 configuration and its session information.
// The configuration creates the client (IPv4Configuration.ProtocolDhcpGet), the
// client its session information; scripts never construct either.

%{
#include "api/dhcp/DHCPv4Protocol.h"
#include "api/dhcp/DHCPv4SessionInfo.h"
%}

%checked_handle(API::DHCPv4SessionInfo)
%checked_handle(API::DHCPv4Protocol)


namespace API {
class DHCPv4SessionInfo : public AbstractObject {
public:
    long long RefreshTimestampGet() const;
    long long TxGet() const;
    long long RxGet() const;
    long long DiscoverTimestampLastGet() const;
    long long OfferTimestampLastGet() const;
    long long RequestTimestampLastGet() const;
    long long AckTimestampLastGet() const;
    long long TransactionIDGet() const;
    long long LeaseTimeGet() const;
    std::string SiAddrGet() const;
    std::string GiAddrGet() const;
    std::string DHCPServerAddrGet() const;
    std::map<long long, std::string> DHCPOptionGet() const;
};

class DHCPv4Protocol : public AbstractObject {
public:
    void Perform();
    void PerformAsync();
    void Release();
    void ReleaseEnable(bool enable);
    bool ReleaseIsEnabled() const;
    void BroadcastFlagEnable(bool enable);
    bool BroadcastFlagIsEnabled() const;
    void DiscoverInitialTimeoutSet(long long timeout);
    long long DiscoverInitialTimeoutGet() const;
    void DiscoverMaxRetriesSet(int retries);
    int DiscoverMaxRetriesGet() const;
    void RequestInitialTimeoutSet(long long timeout);
    long long RequestInitialTimeoutGet() const;
    void RequestMaxRetriesSet(int retries);
    int RequestMaxRetriesGet() const;
    void RetransmissionPolicySet(RetransmissionPolicy policy);
    RetransmissionPolicy RetransmissionPolicyGet() const;
    DHCPv4SessionInfo* DHCPv4SessionInfoGet();
};
}
