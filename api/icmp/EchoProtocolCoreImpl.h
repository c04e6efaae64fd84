/*
 * Keeps the echo sessions of one configuration in a list held behind a private state object. Both
 * SessionAdd forms end in the list's Add, which gets the family's protocol object and an
 * identifier; SessionGet lists the sessions and SessionDestroy takes one out. Finalize gives the
 * state up, so the members that reach through fState, which they do unchecked, are usable only
 * before it.
 */
#pragma once

// The members of EchoProtocolCore, for the one source of each family that
// instantiates it (`template class EchoProtocolCore<ItsFamily>;`), where the
// family's configuration and session classes are complete.

#include <utility>

#include "api/core/ChildList.h"
#include "api/core/ChildObject.h"
#include "api/icmp/EchoIdentifier.h"
#include "api/icmp/EchoProtocolCore.h"

namespace API {

template <typename Family>
struct EchoProtocolCore<Family>::State {
    explicit State(Configuration& configuration) : configuration(configuration) {}

    Configuration& configuration;
    // Released oldest first, so their destroys reach the server in order.
    ChildList<Session> sessions;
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
    // Moving the state out leaves fState null while the sessions are being destroyed, and they are
    // gone before the base class finalises.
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
    // The list needs the family's protocol type, since the session's constructor takes that and
    // not this core.
    auto& protocol = static_cast<typename Family::Protocol&>(*this);
    return fState->sessions.Add(protocol, identifier);
}

template <typename Family>
auto EchoProtocolCore<Family>::SessionGet() const -> std::vector<Session*>
{
    return fState->sessions.Get();
}

template <typename Family>
void EchoProtocolCore<Family>::SessionDestroy(Session& session)
{
    fState->sessions.Remove(session);
}

template <typename Family>
BurstmillPort* EchoProtocolCore<Family>::PortGet() const
{
    // The address of a reference, so never null; session creation dereferences it unchecked.
    return &fState->configuration.PortGet();
}

template <typename Family>
auto EchoProtocolCore<Family>::ConfigurationGet() const -> Configuration&
{
    return fState->configuration;
}

} // namespace API
