#pragma once

#include "api/core/Exception.h"

// The error classes that scripts see and catch. Each class's public name and
// message key is its own name without namespace; the translation of server errors
// relies on that, since the servers send the same names.
//
// Note the tree: TCPConnectionResetByPeer and TCPConnectionAborted are DomainErrors
// but not InitializationErrors, unlike the other TCP connection errors, and
// TCPConnectionTimout is spelled like the server's error name.
//
// The comment above each class is its help in Python: what went wrong, and where
// a script meets it.
namespace API {

// Something went wrong that a script cannot mend by changing its call: a reply
// the library cannot read, a server error of no known class, or a fault of the
// library or the system. The text says what.
BURSTMILL_PUBLIC_EXCEPTION(TechnicalError, Exception);
// What a script asked for could not be done, as the library or the server
// judged it: a setting or argument refused (ConfigError), a set-up on a port
// that failed (InitializationError), a call while something runs
// (InProgressError), a limit reached, or a connection it cannot use. The text
// says what.
BURSTMILL_PUBLIC_EXCEPTION(DomainError, Exception);

// A setting or argument refused, by the library before anything is sent or by
// the server: a value out of range, an address or text that does not parse, a
// setting the server does not take. The text names the value.
BURSTMILL_PUBLIC_EXCEPTION(ConfigError, DomainError);
// Setting up a protocol or a connection on a port failed: an address that could
// not be resolved or obtained, a router missing, a TCP connection not made.
BURSTMILL_PUBLIC_EXCEPTION(InitializationError, DomainError);
// Refused because something is running: a setting changed while its object
// runs, or a second call of what another caller still waits for.
BURSTMILL_PUBLIC_EXCEPTION(InProgressError, DomainError);
// The server does not offer what the call needs (an older server, or one
// without the feature); the text names the feature, or says to update the
// server. Nothing was sent.
BURSTMILL_PUBLIC_EXCEPTION(UnsupportedFeature, DomainError);
// An answer did not come in time: a Roamling's device missed the deadline of a
// run-control call (the request stays pending, and the next call waits for it
// again), or TelnetClient.Send found no room on the server for its text. The
// text names what was waited for.
BURSTMILL_PUBLIC_EXCEPTION(ResponseTimeout, DomainError);
// The remote end reset a TCP connection the traffic server had open for the
// test.
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionResetByPeer, DomainError);
// A TCP connection the traffic server had open for the test was aborted, or the
// client it served was removed meanwhile.
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionAborted, DomainError);
// The traffic server cannot be reached: Burstmill.ServerAdd could not connect
// in time, or the connection was lost; every later call on that server's
// objects raises it too. The text says why.
BURSTMILL_PUBLIC_EXCEPTION(BurstmillServerUnreachable, DomainError);
// The Hubstead server cannot be reached: Burstmill.HubsteadAdd could not
// connect, or the connection was lost; every later call on that server's
// objects, its Roamlings included, raises it too. The text says why.
BURSTMILL_PUBLIC_EXCEPTION(HubsteadUnreachable, DomainError);
// The traffic server speaks an older protocol (a 1.x server) that this client
// cannot use: the server needs an update.
BURSTMILL_PUBLIC_EXCEPTION(BurstmillServerIncompatible, DomainError);

// A TCP or UDP port number the test asked for is in use already on the traffic
// port. The text names it.
BURSTMILL_PUBLIC_EXCEPTION(PortNumberAlreadyUsed, ConfigError);

// The traffic server could not resolve an address the test needs: nobody
// answered for it.
BURSTMILL_PUBLIC_EXCEPTION(AddressResolutionFailed, InitializationError);
// A port's DHCP exchange (DHCPv4Protocol.Perform, DHCPv6Protocol.Perform) got
// no address.
BURSTMILL_PUBLIC_EXCEPTION(DHCPFailed, InitializationError);
// A destination can be reached only through a router, and the port has none.
// The text names the destination.
BURSTMILL_PUBLIC_EXCEPTION(RouterRequired, InitializationError);
// An IPv6 port's router solicitation got no answer: no router advertised
// itself.
BURSTMILL_PUBLIC_EXCEPTION(RouterSolicitationFailed, InitializationError);
// A TCP connection the test asked to open is open already.
BURSTMILL_PUBLIC_EXCEPTION(TCPAlreadyConnected, InitializationError);
// The remote end refused a TCP connection the traffic server opened for the
// test.
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionRefused, InitializationError);
// A TCP connection the traffic server tried to open for the test got no answer
// in time.
BURSTMILL_PUBLIC_EXCEPTION(TCPConnectionTimout, InitializationError);

} // namespace API
