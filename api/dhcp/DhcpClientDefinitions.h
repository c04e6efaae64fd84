/*
 * Implements the client core as a thin layer over server commands: the settings and Release go
 * straight to the server and leave nothing here. The only state the core itself adds is fState,
 * which holds a possible pending exchange and the session information; Perform, PerformAsync and
 * SessionInfoGet go through it. Finalize drops that state, so these three need an object that has
 * not been finalized.
 */
#pragma once

// The members of Detail::DhcpClient, for the one source of each published
// class that instantiates it.

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/RemoteSetting.h"
#include "api/dhcp/DhcpClient.h"
#include "api/dhcp/PendingPerform.h"
#include "rpc/Client.h"

namespace API::Detail {

template <typename Self, typename Family, typename SessionInfo>
struct DhcpClient<Self, Family, SessionInfo>::State {
    // Declared before the session information, so that it goes after it.
    PendingPerform<typename Family::Perform> pendingPerform;
    LazyChild<SessionInfo> sessionInfo;
};

// Starts with nothing pending and no session information; creating the latter here would send its
// requests, and this constructor sends none.
template <typename Self, typename Family, typename SessionInfo>
DhcpClient<Self, Family, SessionInfo>::DhcpClient(AbstractObject& configuration, Korbalux::RPC::Client& client,
                                                  const Korbalux::RPC::RemoteId& id)
    : AbstractObject(configuration, Family::kName),
      Korbalux::RPC::ClientObject<Self>(client, id),
      fState(std::make_unique<State>())
{
}

// Defaulted here rather than in the class because destroying fState needs the complete State.
template <typename Self, typename Family, typename SessionInfo>
DhcpClient<Self, Family, SessionInfo>::~DhcpClient() = default;

template <typename Self, typename Family, typename SessionInfo>
bool DhcpClient<Self, Family, SessionInfo>::Initialize()
{
    return AbstractObject::Initialize();
}

template <typename Self, typename Family, typename SessionInfo>
const AttributeTable& DhcpClient<Self, Family, SessionInfo>::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().template With<DhcpClient>({
        {"RetransmissionPolicy",
         [](const DhcpClient& self) { return ConvertRetransmissionPolicyToString(self.RetransmissionPolicyGet()); }},
    });
    return table;
}

template <typename Self, typename Family, typename SessionInfo>
bool DhcpClient<Self, Family, SessionInfo>::Finalize()
{
    // The session information was constructed with this object as its parent, so it goes before
    // the base finalizes the parent.
    fState.reset();
    return AbstractObject::Finalize();
}

template <typename Self, typename Family, typename SessionInfo>
void DhcpClient<Self, Family, SessionInfo>::Perform()
{
    fState->pendingPerform.perform(this->getClient(), this->getRemoteId());
}

template <typename Self, typename Family, typename SessionInfo>
void DhcpClient<Self, Family, SessionInfo>::PerformAsync()
{
    fState->pendingPerform.performAsync(this->getClient(), this->getRemoteId());
}

template <typename Self, typename Family, typename SessionInfo>
void DhcpClient<Self, Family, SessionInfo>::Release()
{
    // Leaves pendingPerform alone: the outcome of an exchange started by PerformAsync still waits
    // for the next Perform.
    this->getClient().template send<typename Family::Release>(this->getRemoteId());
}

template <typename Self, typename Family, typename SessionInfo>
void DhcpClient<Self, Family, SessionInfo>::ReleaseEnable(bool enable)
{
    RemoteSet<typename Family::SetReleaseEnabled>(*this, enable);
}

template <typename Self, typename Family, typename SessionInfo>
bool DhcpClient<Self, Family, SessionInfo>::ReleaseIsEnabled() const
{
    return RemoteGet<typename Family::GetReleaseEnabled>(*this);
}

template <typename Self, typename Family, typename SessionInfo>
void DhcpClient<Self, Family, SessionInfo>::RetransmissionPolicySet(RetransmissionPolicy policy)
{
    // The conversion is an argument, so it runs first, and a policy it refuses throws before
    // anything is sent.
    RemoteSet<typename Family::SetRetransmissionPolicy>(*this, RetransmissionPolicyToWire(policy));
}

template <typename Self, typename Family, typename SessionInfo>
RetransmissionPolicy DhcpClient<Self, Family, SessionInfo>::RetransmissionPolicyGet() const
{
    return RetransmissionPolicyFromWire(RemoteGet<typename Family::GetRetransmissionPolicy>(*this));
}

template <typename Self, typename Family, typename SessionInfo>
SessionInfo* DhcpClient<Self, Family, SessionInfo>::SessionInfoGet()
{
    // The session information's constructor takes the published class, hence the cast, which is
    // valid only while Self derives from this core.
    return fState->sessionInfo.Get([this] { return MakeChildObject<SessionInfo>(static_cast<Self&>(*this)); });
}

} // namespace API::Detail
