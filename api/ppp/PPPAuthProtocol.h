#pragma once

// The authentication protocols of a PPP link (PAP, CHAP). They hold
// credentials: a description shows kMaskedCredential in place of any held
// value, and nothing of the library logs one.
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
