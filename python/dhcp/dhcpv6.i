// The DHCPv6 client of an IPv6 configuration and its session information.
// The configuration creates the client (IPv6Configuration.ProtocolDhcpGet), the
// client its session information; scripts never construct either.

%{
#include "api/dhcp/DHCPv6Protocol.h"
#include "api/dhcp/DHCPv6SessionInfo.h"
%}

%checked_handle(API::DHCPv6SessionInfo)
%checked_handle(API::DHCPv6Protocol)


namespace API {
class DHCPv6SessionInfo : public AbstractObject {
public:
    long long RefreshTimestampGet() const;
    long long TxGet() const;
    long long RxGet() const;
    long long SolicitTimestampLastGet() const;
    long long AdvertiseTimestampLastGet() const;
    long long RequestTimestampLastGet() const;
    long long ReplyTimestampLastGet() const;
};

class DHCPv6Protocol : public AbstractObject {
public:
    void Perform();
    void PerformAsync();
    void Release();
    void ReleaseEnable(bool enable);
    bool ReleaseIsEnabled() const;
    void RetransmissionPolicySet(RetransmissionPolicy policy);
    RetransmissionPolicy RetransmissionPolicyGet() const;
    void SolicitInitialTimeoutSet(long long timeout);
    long long SolicitInitialTimeoutGet() const;
    void SolicitMaxTimeoutSet(long long timeout);
    long long SolicitMaxTimeoutGet() const;
    void SolicitMaxRetriesSet(int retries);
    int SolicitMaxRetriesGet() const;
    void SolicitMaxDurationSet(long long duration);
    long long SolicitMaxDurationGet() const;
    void RequestInitialTimeoutSet(long long timeout);
    long long RequestInitialTimeoutGet() const;
    void RequestMaxTimeoutSet(long long timeout);
    long long RequestMaxTimeoutGet() const;
    void RequestMaxRetriesSet(int retries);
    int RequestMaxRetriesGet() const;
    void RequestMaxDurationSet(long long duration);
    long long RequestMaxDurationGet() const;
    void ConfirmInitialTimeoutSet(long long timeout);
    long long ConfirmInitialTimeoutGet() const;
    void ConfirmMaxTimeoutSet(long long timeout);
    long long ConfirmMaxTimeoutGet() const;
    void ConfirmMaxRetriesSet(int retries);
    int ConfirmMaxRetriesGet() const;
    void ConfirmMaxDurationSet(long long duration);
    long long ConfirmMaxDurationGet() const;
    void RenewInitialTimeoutSet(long long timeout);
    long long RenewInitialTimeoutGet() const;
    void RenewMaxTimeoutSet(long long timeout);
    long long RenewMaxTimeoutGet() const;
    void RenewMaxRetriesSet(int retries);
    int RenewMaxRetriesGet() const;
    void RenewMaxDurationSet(long long duration);
    long long RenewMaxDurationGet() const;
    void InformInitialTimeoutSet(long long timeout);
    long long InformInitialTimeoutGet() const;
    void InformMaxTimeoutSet(long long timeout);
    long long InformMaxTimeoutGet() const;
    void InformMaxRetriesSet(int retries);
    int InformMaxRetriesGet() const;
    void InformMaxDurationSet(long long duration);
    long long InformMaxDurationGet() const;
    DHCPv6SessionInfo* DHCPv6SessionInfoGet();
};
}
