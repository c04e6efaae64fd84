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

// The registry of live API objects, whose report at process exit names those
// never destroyed. Scripts may ask for the report before (after their own
// teardown, say) and take an object out of it or put it back; an object goes
// in and out by itself as it is built and destroyed.
%{
#include "common/InstanceCounter.h"
%}

%typemap(in, noblock=1) const API::CountedInstance * (API::AbstractObject* object) {
    if (!bmpy::ObjectFromPython($input, $descriptor(bmpy::CheckedHandle *), object, false, "$symname", $argnum,
                                "AbstractObject")) SWIG_fail;
    $1 = object;
}

%feature("autodoc", "Push(AbstractObject instance)") API::LeakChecker::Push;
%feature("autodoc", "Pop(AbstractObject instance)") API::LeakChecker::Pop;
%extend API::LeakChecker {
%pythoncode %{
    def _shown_as(self):
        return "<burstmill.LeakChecker>"
%}
}

%nodefaultctor API::LeakChecker;
%nodefaultdtor API::LeakChecker;
namespace API {
class CountedInstance;
class LeakChecker {
public:
    static LeakChecker& Instance();
    static void Push(const CountedInstance* instance);
    static void Pop(const CountedInstance* instance);
    void ReportLeaks() const;
};
}
