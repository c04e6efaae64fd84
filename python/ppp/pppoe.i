// The PPPoE client of a port's layer 2.5, with its status. Clients come from
// BurstmillPort.Layer25PPPoEAdd and belong to the port; scripts never
// construct them. The client's PPP object (PppGet) carries PAP, CHAP, IPCP and
// IPv6CP (ppp.i, included before this file so that PppGet returns its handle).

%{
#include "api/ppp/PPPoEClient.h"
#include "api/ppp/PPPoEStatus.h"
%}

%checked_handle(API::PPPoEClient)


namespace API {
class PPPProtocol;

enum class PPPoEStatus { Initial = 0, Discovering = 1, Requesting = 2, SessionActive = 3, Terminated = 4 };

std::string ConvertPPPoEStatusToString(PPPoEStatus status);

class PPPoEClient : public Layer25Configuration {
public:
    PPPProtocol* PppGet();
    void ServiceNameSet(const std::string& serviceName);
    std::string ServiceNameGet() const;
    int SessionIdGet() const;
    int Start();
    void StartAsync();
    void Terminate();
    PPPoEStatus StatusGet() const;
    BurstmillServer* ServerGet();
};
}
