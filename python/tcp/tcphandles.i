// The TCP classes as checked handles: the tunnel and the telnet client, and
// the TCP view of a connection with its results. Their typemaps must be in
// force before the classes that hand them out are declared (the port in
// ports.i, the HTTP session information in http/sessions.i).

%{
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "api/tcp/TCPConnectionState.h"
#include "api/tcp/TCPResultData.h"
#include "api/tcp/TCPResultHistory.h"
#include "api/tcp/TCPResultSnapshot.h"
#include "api/tcp/TCPSessionInfo.h"
#include "api/tcp/TCPTunnel.h"
#include "api/tcp/TelnetClient.h"
%}

%checked_handle(API::TCPTunnel)
%checked_handle(API::TelnetClient)
%checked_handle(API::TCPSessionInfo)
%checked_handle(API::TCPResultSnapshot)
%checked_handle(API::TCPResultHistory)
%checked_handle(API::TCPResultData)
