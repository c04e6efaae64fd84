#pragma once

// A PPPoE client at layer 2.5 of a port, as BurstmillPort.Layer25PPPoEAdd makes
// it: the traffic server runs the discovery, the session and PPP over it, with
// the authentication and network control protocols a script adds to its PPP
// object (PppGet). A script sets the service name, starts the client (Start, or
// StartAsync without waiting), ends it (Terminate) and reads its status.
//
// This object creates the server's client and remembers the session id of the
// last completed start; it owns the one PPP object that holds PAP, CHAP, IPCP
// and IPv6CP.
//
// Only the port creates clients (BurstmillPort::Layer25PPPoEAdd) and owns them.
// No command destroys one: dropping the object sends nothing, and the server's
// client goes with the port.
//
// Errors: server refusals arrive as the API exceptions the connection's
// translation gives them (PPPoEDiscoveryTimeout, PPPoEServiceNameError,
// InitializationError for a failed authentication or address assignment, ...);
// a lost connection as the connection error. The client checks nothing itself.
//
// Threads: the API thread only. A background start is completed by the
// connection's input/output thread and collected on the API thread.

#include <memory>
#include <string>
#include <typeinfo>

#include "api/core/Proxy.h"
#include "api/port/Layer25Configuration.h"
#include "api/ppp/PPPoEStatus.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillServer;
class PPPProtocol;
class Schedule;

class PPPoEClient : public Layer25Configuration,
                    public Korbalux::RPC::ClientObject<PPPoEClient>,
                    public proxy::Proxiable<PPPoEClient> {
public:
    // Sends "PPPoE.Client.Create" with the port's id on the port's client and
    // waits; its error leaves the constructor and nothing exists.
    explicit PPPoEClient(BurstmillPort& port);
    ~PPPoEClient() override;

    // Creates the PPP object ("PPP.CreateOnTopOfPPPoE").
    bool Initialize() override;
    // Description attributes: "ServiceName" (held here) and "Status" (asked of
    // the server at each description).
    const AttributeTable& DescriptionAttributes() const override;
    // Abandons a background start unread, finalises the PPP object and its
    // children. Sends nothing.
    bool Finalize() override;

    // Sent as given (the empty name asks for any service) unless longer than a
    // PPPoE tag holds, 65535 bytes: OutOfRange, nothing sent. Held once the
    // server accepted it, so a refused name leaves the previous one.
    // Sets the service name the discovery asks for; the empty name asks for any service. Kept once the server accepted
    // it.
    void ServiceNameSet(const std::string& serviceName);
    std::string ServiceNameGet() const;

    // Starts the client and waits until its session is up (discovery, session, PPP, authentication and network control
    // protocols), or collects the start that StartAsync sent. Returns the PPPoE session id. Raises the server's error
    // when the start fails (PPPoEDiscoveryTimeout, PPPoEServiceNameError, InitializationError for refused credentials
    // or no address left).
    // Collects the background start when one is pending, else sends
    // "PPPoE.Client.Start" and waits (no time limit; Ctrl-C interrupts the wait
    // and leaves the start pending). Returns the session id and keeps it. After
    // any outcome but an interrupted wait nothing is pending; a failure leaves
    // SessionIdGet unchanged. A session id outside the 16 bits of a PPPoE
    // header is a malformed reply (TechnicalError); 0, no session, is kept.
    int Start();
    // Sends "PPPoE.Client.Start" without waiting, unless a start is pending
    // (then nothing is sent, whether or not its reply has arrived).
    // Sends a start and returns at once; Start collects its outcome. Does nothing while a start is pending.
    void StartAsync();
    // The session id of the last successful Start; 0 before.
    // The session id the last successful Start returned; 0 before.
    int SessionIdGet() const;
    // Sends "PPPoE.Client.Terminate" and waits. Changes nothing held here.
    // Ends the session: the network control protocols first, then PPP, then the PPPoE session.
    void Terminate();
    // Asks the server at every call. A value outside the enumeration is a
    // malformed reply (TechnicalError naming the command and the value).
    // The client's status, asked of the server: one of the PPPoEStatus_ constants.
    PPPoEStatus StatusGet() const;

    // The PPP object, owned by this client: the same object on every call.
    // Sends nothing.
    PPPProtocol* PppGet();
    // The port's server; sends nothing.
    BurstmillServer* ServerGet();
    // A PPPoE client cannot be scheduled: always PrivateExceptions::NotImplemented.
    virtual Schedule* createSchedule(const std::type_info& type);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
