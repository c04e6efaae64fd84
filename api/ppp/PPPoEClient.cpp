#include "api/ppp/PPPoEClient.h"

#include <cstddef>
#include <string>
#include <tuple>

#include "api/core/ChildObject.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/port/BurstmillPort.h"
#include "api/ppp/PPPProtocol.h"
#include "communication/commands/PPPoE.h"
#include "rpc/Client.h"
#include "rpc/Future.h"

namespace API {

namespace {

namespace ClientWire = Korbalux::Communication::PPPoE::Client;

// A session id is a 16-bit field of every PPPoE packet; 0 is what a PADS
// carries when no session was opened.
constexpr long long kHighestSessionId = 65535;
// A Service-Name tag's value; its length is the tag's 16-bit length field.
constexpr std::size_t kMaxServiceNameBytes = 65535;

Korbalux::RPC::RemoteId CreateOnServer(BurstmillPort& port)
{
    return port.getClient().send<ClientWire::Create>(port.getRemoteId());
}

} // namespace

struct PPPoEClient::Impl {
    explicit Impl(BurstmillPort& port) : port(port) {}

    BurstmillPort& port;
    ChildObject<PPPProtocol> ppp;
    // A start sent and not yet collected; dropping it never waits.
    Korbalux::RPC::Future<int> startFuture;
    int sessionId = 0;
    std::string serviceName;
};

PPPoEClient::PPPoEClient(BurstmillPort& port)
    : Layer25Configuration(port, "PPPoEClient"),
      Korbalux::RPC::ClientObject<PPPoEClient>(port.getClient(), CreateOnServer(port)),
      fImpl(std::make_unique<Impl>(port))
{
}

PPPoEClient::~PPPoEClient() = default;

bool PPPoEClient::Initialize()
{
    fImpl->ppp = MakeChildObject<PPPProtocol>(*this);
    return Layer25Configuration::Initialize();
}

const AttributeTable& PPPoEClient::DescriptionAttributes() const
{
    static const AttributeTable table = Layer25Configuration::DescriptionAttributes().With<PPPoEClient>({
        {"ServiceName", &PPPoEClient::ServiceNameGet},
        {"Status", &PPPoEClient::StatusGet},
    });
    return table;
}

bool PPPoEClient::Finalize()
{
    // Members go in reverse order: the pending start is abandoned before the
    // PPP object and its children are finalised.
    fImpl.reset();
    return Layer25Configuration::Finalize();
}

void PPPoEClient::ServiceNameSet(const std::string& serviceName)
{
    Checks::RequireNoLongerThan(serviceName, kMaxServiceNameBytes, "PPPoE service name");
    SendThenKeep<ClientWire::SetServiceName>(*this, fImpl->serviceName, serviceName);
}

std::string PPPoEClient::ServiceNameGet() const { return fImpl->serviceName; }

int PPPoEClient::Start()
{
    StartAsync();
    // get() leaves the future empty whatever the reply, except when Ctrl-C
    // ends the wait: the start then stays pending for the next Start.
    const int sessionId =
        Checks::InRange<ClientWire::Start>(getClient(), fImpl->startFuture.get(), 0, kHighestSessionId, "session id");
    fImpl->sessionId = sessionId;
    return sessionId;
}

void PPPoEClient::StartAsync()
{
    if (fImpl->startFuture.valid()) {
        return;
    }
    fImpl->startFuture = getClient().do_send_async<ClientWire::Start>(std::make_tuple(getRemoteId()));
}

int PPPoEClient::SessionIdGet() const { return fImpl->sessionId; }

void PPPoEClient::Terminate() { getClient().send<ClientWire::Terminate>(getRemoteId()); }

PPPoEStatus PPPoEClient::StatusGet() const
{
    return static_cast<PPPoEStatus>(Checks::InRange<ClientWire::GetStatus>(
        getClient(), RemoteGet<ClientWire::GetStatus>(*this), static_cast<int>(PPPoEStatus::Initial),
        static_cast<int>(PPPoEStatus::Terminated), "status"));
}

PPPProtocol* PPPoEClient::PppGet() { return fImpl->ppp.Get(); }

BurstmillServer* PPPoEClient::ServerGet() { return fImpl->port.ServerGet(); }

Schedule* PPPoEClient::createSchedule(const std::type_info&) { throw PrivateExceptions::NotImplemented(); }

} // namespace API
