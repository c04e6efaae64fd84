/*
 * Implements credential handling for PAP and CHAP from the family's kCredentials table, where one
 * index picks a field's description row, length limit, slot in fCredentials and place in the
 * command. CredentialSet checks the length, then stores and sends in the order kHoldsRefused
 * selects.
 */
#include "api/ppp/PPPAuthProtocolCore.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/ppp/PPPProtocol.h"

namespace API {

template <typename Family>
PPPAuthProtocolCore<Family>::PPPAuthProtocolCore(PPPProtocol& ppp) : PPPAuthProtocol(ppp, Family::kName), fPPP(ppp)
{
}

template <typename Family>
const AttributeTable& PPPAuthProtocolCore<Family>::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With(CredentialRows());
    return table;
}

template <typename Family>
std::vector<AttributeTable::Row<PPPAuthProtocolCore<Family>>> PPPAuthProtocolCore<Family>::CredentialRows()
{
    std::vector<AttributeTable::Row<PPPAuthProtocolCore>> rows;
    for (std::size_t field = 0; field < kFields; ++field) {
        const Detail::CredentialField& credential = Family::kCredentials[field];
        if (credential.secret) {
            // The index is captured by value because the row outlives the loop, in a static table.
            rows.emplace_back(credential.attribute, [field](const PPPAuthProtocolCore& self) {
                return Detail::MaskedCredential(self.CredentialGet(field));
            });
        } else {
            rows.emplace_back(credential.attribute,
                              [field](const PPPAuthProtocolCore& self) { return self.CredentialGet(field); });
        }
    }
    return rows;
}

template <typename Family>
std::string PPPAuthProtocolCore<Family>::CredentialGet(std::size_t field) const
{
    return fCredentials.at(field).value_or(std::string());
}

template <typename Family>
void PPPAuthProtocolCore<Family>::CredentialSet(std::size_t field, const std::string& value)
{
    const Detail::CredentialField& credential = Family::kCredentials.at(field);
    // Comes before both branches, so a 256-byte PAP password, one over its limit, changes nothing.
    Checks::RequireNoLongerThan(value, credential.maxBytes, std::string(Family::kName) + " " + credential.attribute);
    if constexpr (Family::kHoldsRefused) {
        fCredentials.at(field) = value;
        SendWhenComplete(fCredentials);
    } else {
        // Works on a copy: if sending throws, fCredentials is untouched.
        Held candidate = fCredentials;
        candidate.at(field) = value;
        SendWhenComplete(candidate);
        fCredentials = std::move(candidate);
    }
}

template <typename Family>
void PPPAuthProtocolCore<Family>::SendWhenComplete(const Held& credentials) const
{
    if (!std::all_of(credentials.begin(), credentials.end(), [](const auto& held) { return held.has_value(); })) {
        return;
    }
    // Unpacks the array into one argument per field, in table order: for PAP, credentials[0] then
    // credentials[1]. The check above guarantees that every optional dereferenced here has a
    // value.
    [&]<std::size_t... Field>(std::index_sequence<Field...>)
    {
        RemoteSet<typename Family::SetCredentials>(fPPP, *credentials[Field]...);
    }
    (std::make_index_sequence<kFields>());
}

// The member templates are defined only in this file, so a new family needs its instantiation
// here.
template class PPPAuthProtocolCore<PAPAuthentication>;
template class PPPAuthProtocolCore<CHAPAuthentication>;

} // namespace API
