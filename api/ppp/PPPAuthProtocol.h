#pragma once

// What the authentication protocols of a PPP link share (PAPProtocol,
// CHAPProtocol): they hold credentials, which a description shows masked and
// the library never logs.
//
// A description shows kMaskedCredential in place of any held value.
//
// Threads: the API thread only.

#include <string>

#include "api/core/BurstmillObject.h"

namespace API {

// What a description prints for a credential that is held and not empty.
inline constexpr const char* kMaskedCredential = "***";

class PPPAuthProtocol : public AbstractObject {
public:
    using AbstractObject::AbstractObject;

    bool Initialize() override = 0;
    bool Finalize() override = 0;
};

namespace Detail {

// A credential as a description shows it: "" (printed "(empty)") while none
// is held, the mask otherwise, so neither its text nor its length shows.
inline std::string MaskedCredential(const std::string& credential)
{
    return credential.empty() ? std::string() : std::string(kMaskedCredential);
}

} // namespace Detail

} // namespace API
