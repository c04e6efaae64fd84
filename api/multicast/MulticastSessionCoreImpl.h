/*
 * Holds a session's client-side data in one heap-allocated State: what construction fixed, the
 * last accepted listen and the optional counter object. Joins, leaves and listens go out through
 * the client and remote id of the RPC base, while the accessors answer from State. Finalize
 * releases State before it tells the server, so the accessors and SendListen must not be called
 * after it.
 */
#pragma once

// The members of MulticastSessionCore, for the one source of each family that
// instantiates it (`template class MulticastSessionCore<ItsFamily>;`), where
// the family's protocol, session and counter classes are complete.

#include <utility>

#include "api/core/ChildObject.h"
#include "api/multicast/MulticastAddresses.h"
#include "api/multicast/MulticastCounters.h"
#include "api/multicast/MulticastSessionCore.h"
#include "rpc/Client.h"

namespace API {

template <typename Family>
struct MulticastSessionCore<Family>::State {
    State(Protocol& protocol, WireVersion version, Address group) : protocol(protocol), version(version), group(group)
    {
    }

    // Not owned: the protocol owns its sessions and has to outlive them.
    Protocol& protocol;
    WireVersion version;
    Address group;
    MulticastSourceFilter filter = MulticastSourceFilter::Include;
    std::vector<std::string> sources;
    // Empty until SessionInfoGet fills it. As the last member it is destroyed first, while the
    // rest of State still exists.
    ChildObject<Info> info;
};

template <typename Family>
MulticastSessionCore<Family>::MulticastSessionCore(Protocol& protocol, const Korbalux::RPC::RemoteId& id,
                                                   WireVersion version, Address group)
    : SchedulableObject(protocol, Family::Session::kObjectName),
      Korbalux::RPC::ClientObject<typename Family::Session>(protocol.getClient(), id),
      fState(std::make_unique<State>(protocol, version, group))
{
}

template <typename Family>
MulticastSessionCore<Family>::~MulticastSessionCore()
{
    *fAttached = false;
}

template <typename Family>
bool MulticastSessionCore<Family>::Initialize()
{
    return SchedulableObject::Initialize();
}

template <typename Family>
const AttributeTable& MulticastSessionCore<Family>::DescriptionAttributes() const
{
    using Session = typename Family::Session;
    // Each Family instantiation has its own static table, built on the first call and then shared
    // by that family's sessions.
    static const AttributeTable table = SchedulableObject::DescriptionAttributes().template With<Session>({
        {"MulticastAddress", &Session::MulticastAddressGet},
        {"Version", &Session::VersionGet},
    });
    return table;
}

template <typename Family>
bool MulticastSessionCore<Family>::Finalize()
{
    // Moving the pointer out leaves fState null during the teardown, and the explicit reset makes
    // the counter object go before the destroy command instead of at the end of the function.
    std::unique_ptr<State> released = std::move(fState);
    released.reset();
    SendForRemoval<typename Family::Wire::DestroySession>(this->getClient(), this->getRemoteId());
    return SchedulableObject::Finalize();
}

template <typename Family>
std::string MulticastSessionCore<Family>::MulticastAddressGet() const
{
    return fState->group.toString();
}

template <typename Family>
auto MulticastSessionCore<Family>::SessionInfoGet() -> Info*
{
    if (!fState->info) {
        // The cast holds because the family's session class derives from this one. The holder is
        // assigned only after MakeChildObject returns, so an exception leaves it empty.
        auto& session = static_cast<typename Family::Session&>(*this);
        fState->info = MakeChildObject<Info>(session);
    }
    return fState->info.Get();
}

template <typename Family>
void MulticastSessionCore<Family>::SessionInfoDestroy(Info& info)
{
    Detail::RequireHeldInfo(fState->info, info, Family::Session::kObjectName);
    // Assigning an empty holder drops the counter object, so the caller's reference dangles from
    // here on.
    fState->info = ChildObject<Info>();
}

template <typename Family>
auto MulticastSessionCore<Family>::VersionSent() const -> WireVersion
{
    return fState->version;
}

template <typename Family>
auto MulticastSessionCore<Family>::ProtocolGet() const -> Protocol&
{
    return fState->protocol;
}

template <typename Family>
void MulticastSessionCore<Family>::SendJoin()
{
    this->getClient().template send<typename Family::Wire::Join>(this->getRemoteId());
}

template <typename Family>
void MulticastSessionCore<Family>::SendLeave()
{
    this->getClient().template send<typename Family::Wire::Leave>(this->getRemoteId());
}

template <typename Family>
void MulticastSessionCore<Family>::SendListen(MulticastSourceFilter filter, const std::vector<std::string>& sources)
{
    // Both conversions can throw, so they run before the send. With Include and one source kept, a
    // call with Exclude and a malformed second source throws in ParseSources, and ListenFilter and
    // ListenSources still give the old pair.
    const auto mode = Detail::FilterModeOf(filter);
    auto parsed = Detail::ParseSources<Family>(sources);
    this->getClient().template send<typename Family::Wire::Listen>(this->getRemoteId(), mode, std::move(parsed));
    // Copied before either field changes: the copy may throw, the two assignments below do not, so
    // filter and sources change together.
    std::vector<std::string> kept = sources;
    fState->filter = filter;
    fState->sources = std::move(kept);
}

template <typename Family>
MulticastSourceFilter MulticastSessionCore<Family>::ListenFilter() const
{
    return fState->filter;
}

template <typename Family>
std::vector<std::string> MulticastSessionCore<Family>::ListenSources() const
{
    return fState->sources;
}

} // namespace API
