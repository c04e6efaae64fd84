/*
 * Implements what IPv4CP and IPv6CP share, with the family supplying the commands, attribute names
 * and length limit. Open and Close send one command each; LocalValue and RemoteValue ask the
 * server on every call and keep nothing.
 */
#include "api/ppp/PPPNetworkControlCore.h"

#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/ppp/PPPProtocol.h"
#include "rpc/Client.h"

namespace API {

namespace {

// For commands whose only argument is the PPP object's id.
template <typename Cmd>
typename Cmd::result_type SendOn(PPPProtocol& ppp)
{
    return ppp.getClient().send<Cmd>(ppp.getRemoteId());
}

} // namespace

template <typename Family>
PPPNetworkControlCore<Family>::PPPNetworkControlCore(PPPProtocol& ppp)
    : PPPNetworkControlProtocol(ppp, Family::kName), fPPP(ppp)
{
}

template <typename Family>
const AttributeTable& PPPNetworkControlCore<Family>::DescriptionAttributes() const
{
    // One table per family, since each instantiation has its own static. It stores member
    // functions, so values are fetched when a description is made.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().template With<PPPNetworkControlCore>({
        {Family::kLocalAttribute, &PPPNetworkControlCore::LocalValue},
        {Family::kRemoteAttribute, &PPPNetworkControlCore::RemoteValue},
    });
    return table;
}

template <typename Family>
void PPPNetworkControlCore<Family>::Open()
{
    SendOn<typename Family::Open>(fPPP);
}

template <typename Family>
void PPPNetworkControlCore<Family>::Close()
{
    SendOn<typename Family::Close>(fPPP);
}

template <typename Family>
std::string PPPNetworkControlCore<Family>::LocalValue() const
{
    // The reply passes the family's length check before it is returned, so an overlong text never
    // reaches the caller as an address or identifier.
    return Checks::NoLongerThan<typename Family::GetLocal>(fPPP.getClient(), RemoteGet<typename Family::GetLocal>(fPPP),
                                                           Family::kMaxValueBytes, Family::kLocalAttribute);
}

template <typename Family>
std::string PPPNetworkControlCore<Family>::RemoteValue() const
{
    return Checks::NoLongerThan<typename Family::GetRemote>(fPPP.getClient(),
                                                            RemoteGet<typename Family::GetRemote>(fPPP),
                                                            Family::kMaxValueBytes, Family::kRemoteAttribute);
}

// Only these two families can be linked against, as the definitions above are visible in this file
// alone.
template class PPPNetworkControlCore<IPv4CPControl>;
template class PPPNetworkControlCore<IPv6CPControl>;

} // namespace API
