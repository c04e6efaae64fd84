/*
 * Converts MLD versions to and from text. Both directions use the same two constants, so a text
 * that was written parses back to the same version.
 */
#include "api/mld/MLDVersion.h"

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

const std::string MLDVersion1 = "1";
const std::string MLDVersion2 = "2";

} // namespace

std::string MLDVersionToString(MLDVersion version)
{
    switch (version) {
    case MLDVersion::MLDv1:
        return MLDVersion1;
    case MLDVersion::MLDv2:
        return MLDVersion2;
    }
    // A cast can give the enum a value such as 3, which ends here.
    throw InvalidEnumException<MLDVersion>(version);
}

MLDVersion ParseMLDVersion(const std::string& text)
{
    // The comparison is exact: "01" and an empty text both reach the exception.
    if (text == MLDVersion1) {
        return MLDVersion::MLDv1;
    }
    if (text == MLDVersion2) {
        return MLDVersion::MLDv2;
    }
    throw PrivateExceptions::ParseEnumException("Not a valid MLD version: " + text);
}

std::ostream& operator<<(std::ostream& out, MLDVersion version) { return out << MLDVersionToString(version); }

} // namespace API
