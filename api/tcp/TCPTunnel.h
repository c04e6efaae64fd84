#pragma once

// A port mapping, as BurstmillPort.TunnelTcpAdd makes it: once started, the
// tunnel listens on a local TCP port of this machine and relays every
// connection a local application opens to it through the traffic server of its
// port, to a fixed remote address and TCP port in the test network, as if the
// application sat behind the traffic port.
//
// Each relayed connection is one TCP socket object on the server
// (api/tcp/TCPTunnelRelay.h).
//
// The tunnel has no server object of its own and sends nothing while it is
// configured, started or stopped; only its relayed connections talk to the
// server, on the port's connection. The settings have no getters: the
// description shows them ("LocalAddress", "LocalPort", "RemoteAddress",
// "RemotePort", "SessionLimit", "Status").
//
// Owned by its port (BurstmillPort::TunnelTcpAdd / TunnelTcpRemove); Finalize
// stops it. Removing the port removes its tunnels first.
//
// Errors: ConfigError subclasses (IncompleteConfig, InvalidConfig,
// BadIPAddress, SystemError), InProgressError (ConfigAttemptedDuringRun) and
// TechnicalError, as each method says. Errors of a relayed connection never
// reach the script: they are logged at WARNING ("TCP Tunnel: ...") and end that
// connection. A relayed connection ends as its remote side's did: a clean end
// of the remote stream reaches the local application as the end of the stream,
// anything else (a reset, a lost server connection, a refused send or set-up,
// Stop) as a reset, after the bytes the remote side sent before. The same holds
// the other way: the local application's end of the stream reaches the remote
// side as such, its reset as a reset (the server socket is destroyed).
// Threads: the interpreter's thread calls every method; a started tunnel runs
// one thread of its own for its listener and relayed connections.

#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"

namespace API {

class BurstmillPort;

class TCPTunnel : public AbstractObject, public proxy::Proxiable<TCPTunnel> {
public:
    // Concurrent relayed connections when SessionLimitSet was not called.
    static constexpr int kDefaultSessionLimit = 64;

    // Sends nothing; the tunnel starts stopped, with nothing set but the local
    // address (127.0.0.1) and the session limit.
    explicit TCPTunnel(BurstmillPort& port);
    ~TCPTunnel() override;

    bool Initialize() override;
    const AttributeTable& DescriptionAttributes() const override;
    // Stops the tunnel as Stop does.
    bool Finalize() override;

    // The port whose server relays the connections; no request.
    BurstmillPort& PortGet() const;

    // The TCP port to listen on, 1 to 65535: another value raises
    // InvalidConfig carrying it. While started: ConfigAttemptedDuringRun
    // "AlreadyStarted". Kept for Start; sends nothing.
    void LocalPortSet(int port);
    // The address to listen on: an IPv4 or IPv6 address, 127.0.0.1 unless set
    // (an empty text sets that again). A scoped IPv6 address ("fe80::1%eth0")
    // is taken when its scope names an interface of this machine: a
    // link-local address is reached through one. Another text (a host name, a
    // zero byte or other control character in it, an unknown scope) raises
    // InvalidConfig carrying it. An address other than a loopback one lets
    // other machines use the tunnel: Start warns about it (a WARNING of the
    // library's log, which a Python script gets as a BurstmillWarning). While
    // started: ConfigAttemptedDuringRun "AlreadyStarted". Kept for Start;
    // sends nothing.
    void LocalAddressSet(const std::string& address);
    // The remote TCP port, 1 to 65535: another value raises InvalidConfig
    // carrying it. While started: ConfigAttemptedDuringRun "AlreadyStarted".
    // Kept for Start; sends nothing.
    void RemotePortSet(int port);
    // The remote address: an IPv4 or IPv6 address, sent to the server
    // unchanged with each relayed connection (the server refuses one its port
    // cannot reach, per connection); an empty text unsets it. Another text (a
    // host name among them) raises BadIPAddress (a ConfigError) carrying it.
    // While started: ConfigAttemptedDuringRun "AlreadyStarted". Kept for
    // Start; sends nothing.
    void RemoteAddressSet(const std::string& address);
    // How many relayed connections may run at once, 1 and up (InvalidConfig
    // carrying the value otherwise); 64 unless set. Further local connections
    // wait, unaccepted, until one ends. While started:
    // ConfigAttemptedDuringRun "AlreadyStarted". Kept for Start; sends
    // nothing.
    void SessionLimitSet(int sessions);

    // Opens the listener and starts relaying on the tunnel's own thread;
    // returns once the listener is open, without waiting for a connection.
    // Sends nothing itself. Raises IncompleteConfig naming
    // the first setting missing ("LocalPort", "RemotePort", "RemoteAddress"),
    // ConfigAttemptedDuringRun "AlreadyStarted" while started, SystemError
    // "<step>: <reason>" when the listener cannot be opened (step "open",
    // "set_option", "bind" or "listen"; an address in use among them) and
    // TechnicalError for any other failure; the tunnel stays stopped then.
    void Start();
    // Stops listening and ends every relayed connection at once, whatever it
    // is doing: local connections are reset, each server socket is destroyed
    // (not awaited) and replies still pending are dropped. Returns once the
    // tunnel's thread has ended. Nothing on a stopped tunnel. Reports no error
    // of the server or the connection.
    void Stop();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
