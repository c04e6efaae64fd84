#pragma once

// One connection to one Hubstead server, through which a script reaches
// Roamlings (mobile and desktop devices), as Burstmill.HubsteadAdd makes it: a
// script lists and finds its Roamlings there (DeviceListGet, DeviceGet),
// prepares and starts several at once (DevicesPrepare, DevicesStart), lists its
// users (UsersGet), and ends the connection with Burstmill.HubsteadRemove.
//
// The root object creates it in HubsteadAdd and owns it. It owns the RPC client
// through which every object below it talks to the server (getClient), the
// server's service information, the Roamlings this client knows (by device
// identifier) and the users last listed.
//
// Life: the constructor connects and reads the command list; Initialize
// checks that the peer is a Hubstead and installs the error translation
// (api/server/ServerErrorTranslation.h: a lost connection becomes
// HubsteadUnreachable); the description attribute is "Timestamp"; Finalize
// puts the client's default error handling back, destroys the Roamlings (their
// destroy requests still go out), the users and the service information, and
// closes the client.
//
// Threads: one caller at a time (the embedding's lock); the bulk prepare and
// start let other callers in while they wait, as a Roamling's run control does.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/Client.h"

namespace API {

class Burstmill;
class HubsteadServiceInfo;
class Roamling;
class UserMobile;

inline constexpr int Burstmill_DefaultHubsteadPort = 9101;

class Hubstead : public AbstractObject, public proxy::Proxiable<Hubstead> {
public:
    // Connects to `host` on `port`, then reads the command list. `timeoutNs`
    // (rounded down to whole seconds, at least one; 0 or less means the
    // default 10 s) bounds the set-up, Initialize included. Throws
    // API::ConfigError for an empty host, a host holding a NUL character or a
    // port outside 1..65535 before trying anything, otherwise the client's
    // connection errors unchanged (the root turns them into
    // HubsteadUnreachable). Nothing remains when it throws.
    Hubstead(Burstmill& root, const std::string& host, int port, long long timeoutNs);
    ~Hubstead() override;

    // Throws HubsteadUnreachable when the peer does not serve the Hubstead
    // protocol (a traffic server's port, say).
    bool Initialize() override;
    // Closes the connection after restoring its default error handling.
    bool Finalize() override;
    // Description attribute "Timestamp".
    const AttributeTable& DescriptionAttributes() const override;

    // Valid from construction until Finalize has closed the connection.
    Korbalux::RPC::Client& getClient() const;
    // The host text the connection was made with, unchanged.
    const std::string& HostGet() const;

    // The server's service information (type, version, ...; each value asked
    // once) and the connection's host and port; the same object on every
    // call; no request.
    HubsteadServiceInfo* ServiceInfoGet();

    // Asks the server ("HSDaemon.GetDevices", with this client's identity
    // user@host) for this client's devices, creates the Roamlings not known yet
    // and returns every Roamling this connection holds, by device identifier
    // (byte order). The same objects on every call; a Roamling the server no
    // longer lists stays until DeviceDestroy. Raises the translated server
    // error, and TechnicalError for a reply that is no list of device ids or
    // lists more than 10000 devices, which takes nothing and sends nothing
    // more. A Roamling that fails to be made stops the call: those made before
    // it stay, and the server's handles of the devices not taken are destroyed.
    std::vector<Roamling*> DeviceListGet();
    // The Roamling of `deviceIdentifier`; unknown to this connection, it is
    // created on the server ("MobileDevice.Create"). Raises ConfigError
    // (UnknownMobileDevice) for a device the server does not know.
    Roamling* DeviceGet(const std::string& deviceIdentifier);
    // Destroys the Roamling (on the server too); one this connection does not
    // hold is ignored.
    void DeviceDestroy(Roamling& roamling);
    // The number of devices the server reports, its low 32 bits, asked of the
    // server on every call; creates no Roamling.
    int DeviceListLengthGet() const;
    // The identifiers of every device registered with the server, in its order;
    // creates no Roamling.
    std::vector<std::string> DeviceIdentifiersGet() const;
    // Prepare() of each Roamling in list order, each waiting for its reply
    // within its deadline; the first failure stops the loop. Other threads'
    // calls run while it waits, and Ctrl-C ends the wait; a Roamling of the
    // list that another thread destroyed before its turn ends the call there
    // (ReferenceError in Python, naming the Roamling's identifier), the
    // Roamlings before it prepared.
    void DevicesPrepare(const std::vector<Roamling*>& roamlings);
    // PrepareAsync() of each Roamling in list order: sends without waiting,
    // the replies left pending; the first failure stops the loop.
    void DevicesPrepareAsync(const std::vector<Roamling*>& roamlings);
    // Starts the Roamlings together with one "HSDaemon.StartMobileDevices"
    // (also for an empty list), waiting for the reply, not for the start;
    // returns the server time, in nanoseconds, at
    // which they start. Other threads' calls run while it waits for the reply,
    // and Ctrl-C ends the wait; another thread that removes this connection
    // meanwhile ends the call (ReferenceError in Python). Raises
    // ConfigError before sending anything when a
    // Roamling belongs to another Hubstead (ids are only meaningful on the
    // server that issued them), and the translated server error (a Roamling not
    // locked by this client: ConfigError DeviceNotLocked).
    long long DevicesStart(const std::vector<Roamling*>& roamlings);
    // DevicesStart with every Roamling of this connection, in creation order:
    // one request, waiting for the reply (other threads' calls run meanwhile),
    // not for the start.
    long long DevicesStartAll();
    // The server's clock, nanoseconds.
    long long TimestampGet() const;
    // Refreshes every result object below this connection in one batched refresh.
    void ResultsRefreshAll();
    // Replaces the users by the server's current answer ("HSDaemon.GetUsers"):
    // one per connection UUID and name, by UUID in byte order. The previous
    // users are destroyed first, also when the request fails.
    std::vector<UserMobile*> UsersGet();

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

namespace Detail {

class DepartureWatch;

// Hubstead::DevicesStart of `roamlings` on `hubstead`, its start time on the
// server's clock (ns). With a `watch`, the wait for the reply also ends as
// soon as an object the watch watches is destroyed (the root's bulk start
// watches its Roamlings, their Hubstead and itself): nullopt then, once the
// caller's lock is back, with nothing of the library touched since the wait
// began, and the reply dropped when it comes.
std::optional<long long> DevicesStartWatched(Hubstead& hubstead, const std::vector<Roamling*>& roamlings,
                                             const DepartureWatch* watch);

// Hubstead::TimestampGet of `hubstead`, whose wait for the reply lets other
// callers in and ends as soon as an object `watch` watches is destroyed (the
// watch must watch the Hubstead): nullopt then, as DevicesStartWatched.
std::optional<long long> TimestampGetWatched(Hubstead& hubstead, const DepartureWatch& watch);

} // namespace Detail

} // namespace API
