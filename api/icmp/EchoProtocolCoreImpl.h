#pragma once

// The members of EchoProtocolCore, for the one source of each family that
// instantiates it (`template class EchoProtocolCore<ItsFamily>;`), where the
// family's configuration and session classes are complete.

#include <algorithm>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/icmp/EchoIdentifier.h"
#include "api/icmp/EchoProtocolCore.h"

namespace API {

template <typename Family>
struct EchoProtocolCore<Family>::State {
    explicit State(Configuration& configuration) : configuration(configuration) {}

    // Oldest session first, whatever order the vector would pick.
    ~State()
    {
        for (ChildObject<Session>& session : sessions) {
            session = ChildObject<Session>();
        }
    }

    Configuration& configuration;
    std::vector<ChildObject<Session>> sessions;
};

template <typename Family>
EchoProtocolCore<Family>::EchoProtocolCore(Configuration& configuration)
    : AbstractObject(configuration, Family::Protocol::kObjectName), fState(std::make_unique<State>(configuration))
{
}

template <typename Family>
EchoProtocolCore<Family>::~EchoProtocolCore() = default;

template <typename Family>
bool EchoProtocolCore<Family>::Initialize()
{
    return AbstractObject::Initialize();
}

template <typename Family>
bool EchoProtocolCore<Family>::Finalize()
{
    std::unique_ptr<State> released = std::move(fState);
    released.reset();
    return AbstractObject::Finalize();
}

template <typename Family>
auto EchoProtocolCore<Family>::SessionAdd() -> Session*
{
    return SessionAdd(Detail::NextEchoIdentifier<Family>());
}

template <typename Family>
auto EchoProtocolCore<Family>::SessionAdd(std::int32_t identifier) -> Session*
{
    auto& protocol = static_cast<typename Family::Protocol&>(*this);
    ChildObject<Session> session = MakeChildObject<Session>(protocol, identifier);
    fState->sessions.push_back(session);
    return session.Get();
}

template <typename Family>
auto EchoProtocolCore<Family>::SessionGet() const -> std::vector<Session*>
{
    std::vector<Session*> sessions;
    sessions.reserve(fState->sessions.size());
    for (const ChildObject<Session>& session : fState->sessions) {
        sessions.push_back(session.Get());
    }
    return sessions;
}

template <typename Family>
void EchoProtocolCore<Family>::SessionDestroy(Session& session)
{
    auto& sessions = fState->sessions;
    const auto found = std::find_if(sessions.begin(), sessions.end(),
                                    [&session](const ChildObject<Session>& entry) { return entry.Get() == &session; });
    if (found != sessions.end()) {
        sessions.erase(found);
    }
}

template <typename Family>
BurstmillPort* EchoProtocolCore<Family>::PortGet() const
{
    return &fState->configuration.PortGet();
}

template <typename Family>
auto EchoProtocolCore<Family>::ConfigurationGet() const -> Configuration&
{
    return fState->configuration;
}

} // namespace API
