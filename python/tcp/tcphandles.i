// The TCP tunnel and the telnet client as checked handles. Their typemaps must
// be in force before the classes that hand them out are declared (the port in
// ports.i).

%{
#include "api/tcp/TCPTunnel.h"
#include "api/tcp/TelnetClient.h"
%}

%checked_handle(API::TCPTunnel)
%checked_handle(API::TelnetClient)
