/*
 * Ties a server-side protocol object to the sessions and the counter object made from it, all held
 * in State. Construction creates the server object, AddSession and ProtocolInfoGet add children,
 * and Finalize takes State away and removes children and protocol in the order the family's rules
 * choose. The methods that reach for children dereference State, so they must not be called after
 * Finalize.
 */
#pragma once

// The members of MulticastProtocolCore, for the one source of each family that
// instantiates it (`template class MulticastProtocolCore<ItsFamily>;`), where
// the family's configuration, protocol, session and counter classes are
// complete.

#include <utility>

#include "api/core/ChildList.h"
#include "api/core/ChildObject.h"
#include "api/multicast/MulticastAddresses.h"
#include "api/multicast/MulticastCounters.h"
#include "api/multicast/MulticastProtocolCore.h"
#include "rpc/Client.h"

namespace API {

template <typename Family>
struct MulticastProtocolCore<Family>::State {
    // Sessions first (oldest first), then the counter object.
    void Release()
    {
        sessions.Clear();
        info = ChildObject<Info>();
    }

    // Members are destroyed in reverse order, which would take the counter object first; calling
    // Release keeps the sessions ahead of it.
    ~State() { Release(); }

    ChildList<Session> sessions;
    ChildObject<Info> info;
};

template <typename Family>
MulticastProtocolCore<Family>::MulticastProtocolCore(Owner& configuration)
    : AbstractObject(configuration.NodeGet(), Family::Protocol::kRules.name),
      Korbalux::RPC::ClientObject<typename Family::Protocol>(
          configuration.getClient(),
          configuration.getClient().template send<typename Family::Wire::Create>(configuration.getRemoteId())),
      fState(std::make_unique<State>())
{
}

template <typename Family>
MulticastProtocolCore<Family>::~MulticastProtocolCore() = default;

template <typename Family>
bool MulticastProtocolCore<Family>::Initialize()
{
    return AbstractObject::Initialize();
}

template <typename Family>
bool MulticastProtocolCore<Family>::Finalize()
{
    using Destroy = typename Family::Wire::Destroy;
    constexpr MulticastProtocolRules rules = Family::Protocol::kRules;
    std::unique_ptr<State> released = std::move(fState);
    auto destroy = [this] {
        if constexpr (rules.destroyAwaited) {
            SendForRemoval<Destroy>(this->getClient(), this->getRemoteId());
        } else {
            this->getClient().template send_no_return<Destroy>(this->getRemoteId());
        }
    };
    if constexpr (rules.destroyFirst) {
        try {
            destroy();
        } catch (...) {
            // The children are finalised even when the destroy command fails, and only then does
            // its error go on.
            released.reset();
            throw;
        }
        released.reset();
    } else {
        released.reset();
        destroy();
    }
    return AbstractObject::Finalize();
}

template <typename Family>
auto MulticastProtocolCore<Family>::SessionGet() const -> std::vector<Session*>
{
    return fState->sessions.Get();
}

template <typename Family>
auto MulticastProtocolCore<Family>::ProtocolInfoGet() -> Info*
{
    if (!fState->info) {
        auto& protocol = static_cast<typename Family::Protocol&>(*this);
        fState->info = MakeChildObject<Info>(protocol);
    }
    return fState->info.Get();
}

template <typename Family>
void MulticastProtocolCore<Family>::ProtocolInfoDestroy(Info& info)
{
    // Checked before the reset below, which would delete the held object whichever one was passed.
    Detail::RequireHeldInfo(fState->info, info, Family::Protocol::kRules.name);
    fState->info = ChildObject<Info>();
}

template <typename Family>
auto MulticastProtocolCore<Family>::AddSession(typename Family::Version version, const std::string& group) -> Session*
{
    using Wire = typename Family::Wire;
    // Parsed first, so a bad text throws while the server has no session to undo.
    const typename Family::Address address = Detail::ParseGroup<Family>(group);
    const Korbalux::RPC::RemoteId id =
        this->getClient().template send<typename Wire::CreateSession>(this->getRemoteId(), version, address);
    Session* made = nullptr;
    // Covers only the making: until an object exists, nothing owns `id`, so it is destroyed by
    // hand. From `session` on, the ChildObject's cleanup removes it.
    try {
        made = Family::Protocol::NewSession(static_cast<typename Family::Protocol&>(*this), version, id, address);
    } catch (...) {
        this->getClient().template send_no_return<typename Wire::DestroySession>(id);
        throw;
    }
    ChildObject<Session> session(made);
    session.Get()->Initialize();
    // Added only after Initialize returned, so a session whose Initialize throws is never listed;
    // `made` stays valid because the move passes on ownership, not the object.
    fState->sessions.Append(std::move(session));
    return made;
}

template <typename Family>
void MulticastProtocolCore<Family>::DestroySession(Session& session)
{
    fState->sessions.Remove(session);
}

} // namespace API
