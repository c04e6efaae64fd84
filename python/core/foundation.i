// Enumerations, their text conversions and the module's plain functions.
// An enumeration crosses as a plain int, any value: the API checks it.

%{
#include "api/server/LinkStatus.h"
#include "api/server/LinkType.h"
#include "api/server/PhysicalInterfaceType.h"
#include "api/core/DescriptionFormat.h"
#include "api/core/ResultDataType.h"
#include "api/core/TimeUnit.h"
%}

namespace API {
enum class TimeUnit { Seconds = 0, Milliseconds = 1, Microseconds = 2, Nanoseconds = 3 };
enum class LinkStatus { Offline = 0, Online = 1, Unplugged = 2, Unknown = 3 };
enum class LinkType { Ethernet = 0, USB = 1 };
enum class PhysicalInterfaceType { Trunk = 0, NonTrunk = 1, NonTrunkUSB = 2 };
enum class ResultDataType { Cumulative = 0, Interval = 1 };
enum class DescriptionFormat { PlainText = 0 };

std::string Demangle(const char* name);
long long ToNanoseconds(TimeUnit unit);
std::string ConvertTimeUnitToString(TimeUnit unit);
TimeUnit ParseTimeUnitFromString(const std::string& text);
std::string ConvertLinkStatusToString(LinkStatus status);
LinkStatus ParseLinkStatus(const std::string& text);
std::string ConvertLinkTypeToString(LinkType type);
LinkType ParseLinkType(const std::string& text);
std::string ConvertPhysicalInterfaceTypeToString(PhysicalInterfaceType type);
PhysicalInterfaceType ParsePhysicalInterfaceType(const std::string& text);
}
