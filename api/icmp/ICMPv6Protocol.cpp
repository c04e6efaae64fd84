#include "api/icmp/ICMPv6Protocol.h"

#include <algorithm>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/icmp/EchoIdentifier.h"
#include "api/icmp/ICMPv6EchoSession.h"
#include "api/port/IPv6Configuration.h"

namespace API {

class ICMPv6Protocol::Impl {
public:
    explicit Impl(IPv6Configuration& configuration) : configuration(configuration) {}

    // Oldest session first, whatever order the vector would pick.
    ~Impl()
    {
        for (ChildObject<ICMPv6EchoSession>& session : sessions) {
            session = ChildObject<ICMPv6EchoSession>();
        }
    }

    IPv6Configuration& configuration;
    std::vector<ChildObject<ICMPv6EchoSession>> sessions;
};

ICMPv6Protocol::ICMPv6Protocol(IPv6Configuration& configuration)
    : AbstractObject(configuration, "ICMPv6Protocol"), fImpl(std::make_unique<Impl>(configuration))
{
}

ICMPv6Protocol::~ICMPv6Protocol() = default;

bool ICMPv6Protocol::Initialize() { return AbstractObject::Initialize(); }

bool ICMPv6Protocol::Finalize()
{
    std::unique_ptr<Impl> released = std::move(fImpl);
    released.reset();
    return AbstractObject::Finalize();
}

ICMPv6EchoSession* ICMPv6Protocol::SessionAdd() { return SessionAdd(Detail::NextEchoIdentifier<ICMPv6Protocol>()); }

ICMPv6EchoSession* ICMPv6Protocol::SessionAdd(std::int32_t identifier)
{
    ChildObject<ICMPv6EchoSession> session = MakeChildObject<ICMPv6EchoSession>(*this, identifier);
    fImpl->sessions.push_back(session);
    return session.Get();
}

std::vector<ICMPv6EchoSession*> ICMPv6Protocol::SessionGet() const
{
    std::vector<ICMPv6EchoSession*> sessions;
    sessions.reserve(fImpl->sessions.size());
    for (const ChildObject<ICMPv6EchoSession>& session : fImpl->sessions) {
        sessions.push_back(session.Get());
    }
    return sessions;
}

void ICMPv6Protocol::SessionDestroy(ICMPv6EchoSession& session)
{
    auto& sessions = fImpl->sessions;
    const auto found =
        std::find_if(sessions.begin(), sessions.end(),
                     [&session](const ChildObject<ICMPv6EchoSession>& entry) { return entry.Get() == &session; });
    if (found != sessions.end()) {
        sessions.erase(found);
    }
}

BurstmillPort* ICMPv6Protocol::PortGet() const { return &fImpl->configuration.PortGet(); }

} // namespace API
