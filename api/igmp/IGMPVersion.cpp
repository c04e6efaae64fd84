/*
 * Converts IGMP versions to and from their text. Both directions share the same three constants,
 * so what IGMPVersionToString writes, ParseIGMPVersion reads back as the same version.
 */
#include "api/igmp/IGMPVersion.h"

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

const std::string IGMPVersion1 = "1";
const std::string IGMPVersion2 = "2";
const std::string IGMPVersion3 = "3";

} // namespace

std::string IGMPVersionToString(IGMPVersion version)
{
    switch (version) {
    case IGMPVersion::IGMPv1:
        return IGMPVersion1;
    case IGMPVersion::IGMPv2:
        return IGMPVersion2;
    case IGMPVersion::IGMPv3:
        return IGMPVersion3;
    }
    throw InvalidEnumException<IGMPVersion>(version);
}

IGMPVersion ParseIGMPVersion(const std::string& text)
{
    // The whole text is compared: "2" falls to the second test and gives IGMPv2, while "02" or
    // "v2" matches none and throws.
    if (text == IGMPVersion1) {
        return IGMPVersion::IGMPv1;
    }
    if (text == IGMPVersion2) {
        return IGMPVersion::IGMPv2;
    }
    if (text == IGMPVersion3) {
        return IGMPVersion::IGMPv3;
    }
    throw PrivateExceptions::ParseEnumException("Not a valid IGMP version: " + text);
}

// The text is made before the insertion, so an invalid version throws with nothing written to the
// stream.
std::ostream& operator<<(std::ostream& out, IGMPVersion version) { return out << IGMPVersionToString(version); }

} // namespace API
