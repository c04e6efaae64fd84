#include "api/icmp/ICMPProtocol.h"

#include <algorithm>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/icmp/EchoIdentifier.h"
#include "api/icmp/ICMPEchoSession.h"
#include "api/port/BurstmillPort.h"
#include "api/port/IPv4Configuration.h"
#include "communication/commands/ICMP.h"
#include "rpc/Client.h"

namespace API {

class ICMPProtocol::Impl {
public:
    explicit Impl(IPv4Configuration& configuration) : configuration(configuration) {}

    // Oldest session first, whatever order the vector would pick.
    ~Impl()
    {
        for (ChildObject<ICMPEchoSession>& session : sessions) {
            session = ChildObject<ICMPEchoSession>();
        }
    }

    IPv4Configuration& configuration;
    std::vector<ChildObject<ICMPEchoSession>> sessions;
};

ICMPProtocol::ICMPProtocol(IPv4Configuration& configuration)
    : AbstractObject(configuration, "ICMPProtocol"), fImpl(std::make_unique<Impl>(configuration))
{
}

ICMPProtocol::~ICMPProtocol() = default;

bool ICMPProtocol::Initialize() { return AbstractObject::Initialize(); }

bool ICMPProtocol::Finalize()
{
    std::unique_ptr<Impl> released = std::move(fImpl);
    released.reset();
    return AbstractObject::Finalize();
}

ICMPEchoSession* ICMPProtocol::SessionAdd() { return SessionAdd(Detail::NextEchoIdentifier<ICMPProtocol>()); }

ICMPEchoSession* ICMPProtocol::SessionAdd(std::int32_t identifier)
{
    BurstmillPort& port = fImpl->configuration.GetBurstmillPort();
    const Korbalux::RPC::RemoteId id =
        port.getClient().send<Korbalux::Communication::ICMPv4::CreateSession>(port.getRemoteId(), identifier);
    ChildObject<ICMPEchoSession> session = MakeChildObject<ICMPEchoSession>(*this, id, identifier);
    fImpl->sessions.push_back(session);
    return session.Get();
}

std::vector<ICMPEchoSession*> ICMPProtocol::SessionGet() const
{
    std::vector<ICMPEchoSession*> sessions;
    sessions.reserve(fImpl->sessions.size());
    for (const ChildObject<ICMPEchoSession>& session : fImpl->sessions) {
        sessions.push_back(session.Get());
    }
    return sessions;
}

void ICMPProtocol::SessionDestroy(ICMPEchoSession& session)
{
    auto& sessions = fImpl->sessions;
    const auto found =
        std::find_if(sessions.begin(), sessions.end(),
                     [&session](const ChildObject<ICMPEchoSession>& entry) { return entry.Get() == &session; });
    if (found != sessions.end()) {
        sessions.erase(found);
    }
}

BurstmillPort* ICMPProtocol::PortGet() const { return &fImpl->configuration.GetBurstmillPort(); }

BurstmillServer* ICMPProtocol::ServerGet() const { return fImpl->configuration.ServerGet(); }

} // namespace API
