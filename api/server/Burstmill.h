#pragma once

// The root of the object tree and the entry point of every script, as BM() or
// Burstmill.InstanceGet() returns it: it adds and removes the connections to
// traffic servers (ServerAdd) and Hubstead servers (HubsteadAdd), makes the
// schedule groups (ScheduleGroupCreate), and runs what acts on many ports,
// schedules, Roamlings or results at once.
//
// It owns the traffic-server connections, the Hubstead connections and the
// schedule groups.
//
// One root per process, created on first use. DestroyInstance (or process exit)
// tears the tree down in a fixed order: the traffic-server connections in add
// order, then the Hubstead connections in add order, then the schedule groups in
// creation order. After DestroyInstance, InstanceGet throws std::runtime_error
// "BM Instance already destroyed."; no second root is ever made.
//
// Objects handed out are plain pointers owned by the root's lists; removing a
// connection (or destroying the root) finalises and deletes it with its subtree.
//
// Threads: one caller at a time (the embedding's lock); the lists take no lock.
// The bulk run control of Roamlings lets other callers in while it waits
// (rpc/CallerHandOff.h). Only the first-use construction of the root is
// guarded against a race.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"
#include "api/core/LeftOnServer.h"
#include "api/core/Proxy.h"

namespace API {

class AbstractRefreshableResult;
class BurstmillPort;
class Hubstead;
class Roamling;
class BurstmillServer;
class Schedule;
class ScheduleGroup;
class Burstmill;

namespace Detail {

// The one owner of the root; builds it on first use. Emptied by DestroyInstance.
std::shared_ptr<ChildObject<Burstmill>>& GetBMPtr();

// The root's teardown when the process ends, when a root was made (none is
// made for it): the traffic-server and Hubstead connections removed side by
// side (api/core/SideBySideRemoval.h), each removal's waits, its close
// included, ending after that connection's time limit, after which the rest of
// it is sent without waiting, so that a stopped or hung server cannot hold
// the process and the whole waits at most the longest limit; then
// DestroyInstance. Returns what each connection's removal may have left on its
// server (destroys unanswered or refused), in add order, traffic servers
// first, with what the removals of calls the exit gave up on may have left
// (api/core/LeftAtExit.h), counted in their server's entry. For whoever embeds the library and may end the process
// without destroying its static objects, as Python does when a script ends with an uncaught KeyboardInterrupt (it kills
// itself with SIGINT once finalised); without it the teardown runs, unbounded, when the static root is destroyed. A
// second call does nothing. Never throws.
std::vector<LeftOnServer> TearDownAtExit() noexcept;

// For the child of a fork, right after it, on its only thread: the root and its
// connections are the parent's, whose threads the child does not have. They
// are kept as they are for good: neither TearDownAtExit, DestroyInstance nor
// the end of the process destroys them or sends anything on a connection (the
// parent's sockets stay as the parent has them). Never throws.
void KeepParentsRootAfterFork() noexcept;

} // namespace Detail

// Timeouts are nanoseconds throughout the API.
inline constexpr long long Burstmill_DefaultTimeout = 10000000000LL;
inline constexpr int Burstmill_DefaultServerPort = 9002;

class Burstmill : public AbstractObject, public proxy::Proxiable<Burstmill> {
public:
    // A root of its own, with no servers; scripts use InstanceGet. Tests and
    // embedders own such a root through a ChildObject<Burstmill>.
    Burstmill();
    // The root; created (and initialised) on the first call. Throws
    // std::runtime_error "BM Instance already destroyed." after DestroyInstance.
    static Burstmill& InstanceGet();
    // Finalises and deletes the root with its whole tree (creating it first when
    // nobody asked for it yet): its connections removed side by side, each
    // going on while its server answers and given up once that server has said
    // nothing for the connection's own time limit; then logs a WARNING per
    // server that may hold what was left ("Burstmill: its removal may have left
    // 3 objects (with what they hold) on 192.0.2.7:9002: ..."). A second call
    // does nothing.
    static void DestroyInstance();

    ~Burstmill() override;

    // "2.21.0"
    std::string APIVersionGet() const;

    // Connects a traffic server on the calling thread and keeps the connection.
    // `port` must lie in 1..65535; the time limit, the last argument (in
    // nanoseconds, counted in whole seconds, at least one; 0 or less means
    // 10 s), bounds the whole set-up: resolving the host,
    // connecting, the command list, the interface discovery and, after a
    // failed set-up, the probe of the old servers' port; the call returns or
    // raises within it (a probe still unanswered then counts as no old
    // server). Ctrl-C ends it at any step. Throws:
    //   ConfigError                  port outside 1..65535 (nothing is tried)
    //   BurstmillServerUnreachable   refused, timed out, unresolvable, or lost
    //                                during set-up while no old server answers
    //                                on the old port (info "host:port"), or the
    //                                peer serves no traffic commands ("host:port
    //                                is a Hubstead server, not a traffic server")
    //   BurstmillServerIncompatible  set-up failed and an old server answers on
    //                                the old port (info: the host text)
    //   the translated server error of the interface discovery.
    // Every failure leaves the server list unchanged.
    BurstmillServer* ServerAdd(const std::string& host, int port = Burstmill_DefaultServerPort,
                               long long timeoutNs = Burstmill_DefaultTimeout);
    // Finalises and deletes that connection (identity, not host); an object that
    // is not listed is ignored. Its waits for the server, the connection's
    // close included, end after the connection's time limit (counted from the
    // first one), after which the rest of the removal is sent without waiting;
    // a removal that gave up so with destroys unanswered warns ("BurstmillServer:
    // its removal may have left 3 objects (with what they hold) on
    // 192.0.2.7:9002: the server did not answer their removal": a
    // BurstmillWarning in Python).
    void ServerRemove(BurstmillServer& server);
    // Finalises and deletes every traffic-server connection, in add order.
    void ServerRemoveAll();
    // The traffic-server connections in add order (a new list, not owning);
    // sends nothing.
    std::vector<BurstmillServer*> ServerGet();
    // The number of traffic-server connections; sends nothing.
    int ServerCount() const;

    // Connects a Hubstead server on the calling thread and keeps the connection.
    // `port` must lie in 1..65535; the time limit, the last argument (in
    // nanoseconds), bounds the set-up (whole seconds, at least one; 0 or less
    // means 10 s). Throws:
    //   ConfigError           port outside 1..65535 (nothing is tried)
    //   HubsteadUnreachable   refused, timed out, unresolvable, lost during
    //                         set-up (info "host:port"), or the peer is no
    //                         Hubstead (a traffic server's port)
    // Every failure leaves the Hubstead list unchanged.
    Hubstead* HubsteadAdd(const std::string& host, int port = 9101, long long timeoutNs = Burstmill_DefaultTimeout);
    // Finalises and deletes that connection with its Roamlings (identity, not
    // host); an object that is not listed is ignored.
    void HubsteadRemove(Hubstead& hubstead);
    // Finalises and deletes every Hubstead connection with its Roamlings, in
    // add order.
    void HubsteadRemoveAll();
    // The Hubstead connections in add order (a new list, not owning); sends
    // nothing.
    std::vector<Hubstead*> HubsteadGet();

    // A new schedule group owned by the root; destroyed only with the root.
    // Sends nothing.
    ScheduleGroup* ScheduleGroupCreate();
    // The schedule groups in creation order (a new list, not owning); sends
    // nothing.
    std::vector<ScheduleGroup*> ScheduleGroupGet();

    // Bulk operations. Each groups its whole input by owning connection before
    // anything is sent (so an unowned object fails the call with nothing sent),
    // then runs the groups one after the other in the order the connections were
    // added; input order holds within a group, duplicates included. The first
    // error stops the call; earlier groups stay done.

    // Starts (stops) the ports: one "Server.StartPorts" ("Server.StopPorts")
    // per server concerned, with only that server's ports, each waiting for
    // its server's answer before the next server is asked; the input is
    // grouped by connection first (a port of no connection fails the call,
    // nothing sent). An empty list sends nothing.
    void PortsStart(const std::vector<BurstmillPort*>& ports);
    void PortsStop(const std::vector<BurstmillPort*>& ports);
    // Starts (stops) every port of every server: PortsStartAll (PortsStopAll)
    // of each server in add order, each waiting for its server's answer.
    void PortsStartAll();
    void PortsStopAll();
    // Start() (Stop()) of every schedule, grouped by server, one awaited
    // request each. A schedule without a server throws std::runtime_error
    // "There is no server" before any schedule is touched.
    void SchedulesStart(const std::vector<Schedule*>& schedules);
    void SchedulesStop(const std::vector<Schedule*>& schedules);
    // Batched refresh: one request per connection (traffic servers in add
    // order, then Hubsteads in add order) and result class, all handed out
    // before the first reply is awaited; replies are then taken last to first.
    // On failure, results of replies not yet taken keep their old data.
    void ResultsRefresh(const std::vector<AbstractRefreshableResult*>& results);

    // Prepare() of each Roamling in list order, whatever its Hubstead, each
    // waiting for its reply within its deadline; the first failure stops the
    // loop. Other threads' calls run while it waits, and Ctrl-C ends the
    // wait; a Roamling of the list that another thread destroyed before its
    // turn ends the call there (ReferenceError in Python, naming the
    // Roamling's identifier), the Roamlings before it prepared.
    void RoamlingsPrepare(const std::vector<Roamling*>& roamlings);
    // PrepareAsync() of each Roamling in list order, whatever its Hubstead:
    // sends without waiting, the replies left pending; the first failure
    // stops the loop.
    void RoamlingsPrepareAsync(const std::vector<Roamling*>& roamlings);
    // Starts the Roamlings, all of one Hubstead, with one request (its
    // DevicesStart, waiting for the reply, not for the start, with other
    // threads' calls let in meanwhile) and returns the
    // local time, in nanoseconds since the epoch,
    // at which they start (the start time less the Hubstead's clock, added to
    // the local clock). TechnicalError (NotImplemented) "Unable to start
    // Roamlings across multiple Hubsteads", with nothing sent, for Roamlings of
    // several Hubsteads; an empty list sends nothing and returns the local time.
    long long RoamlingsStart(const std::vector<Roamling*>& roamlings);
    // RoamlingsStart, then sleeps until the start time: other threads' calls
    // run during the sleep, and Ctrl-C ends it. Another thread that destroys
    // the root, removes the Hubstead or destroys one of the Roamlings during
    // the call ends it at once with ReferenceError
    // "Burstmill.RoamlingsStartAndWait: Roamling <identifier> was destroyed by
    // another thread during the call" ("Hubstead <host>:<port> was removed",
    // "the Burstmill root was destroyed"), naming the outermost object that
    // went.
    void RoamlingsStartAndWait(const std::vector<Roamling*>& roamlings);

    bool Initialize() override;
    // The teardown described above.
    bool Finalize() override;

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
