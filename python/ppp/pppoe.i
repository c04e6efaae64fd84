// The PPPoE client of a port's layer 2.5, with its status. Clients come from
// BurstmillPort.Layer25PPPoEAdd and belong to the port; scripts never
// construct them. The client's PPP object (PppGet) carries PAP, CHAP, IPCP and
// IPv6CP (ppp.i, included before this file so that PppGet returns its handle).

%{
#include "api/ppp/PPPoEClient.h"
#include "api/ppp/PPPoEStatus.h"
%}

%checked_handle(API::PPPoEClient)

%feature("docstring") API::PPPoEClient::ServiceNameSet
"Sets the service name the discovery asks for; the empty name asks for any
service. Kept once the server accepted it.";
%feature("docstring") API::PPPoEClient::Start
"Starts the client and waits until its session is up (discovery, session, PPP,
authentication and network control protocols), or collects the start that
StartAsync sent. Returns the PPPoE session id. Raises the server's error when
the start fails (PPPoEDiscoveryTimeout, PPPoEServiceNameError,
InitializationError for refused credentials or no address left).

:rtype: int";
%feature("docstring") API::PPPoEClient::StartAsync
"Sends a start and returns at once; Start collects its outcome. Does nothing
while a start is pending.";
%feature("docstring") API::PPPoEClient::SessionIdGet
"The session id the last successful Start returned; 0 before.

:rtype: int";
%feature("docstring") API::PPPoEClient::Terminate
"Ends the session: the network control protocols first, then PPP, then the
PPPoE session.";
%feature("docstring") API::PPPoEClient::StatusGet
"The client's status, asked of the server: one of the PPPoEStatus_ constants.

:rtype: int";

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
