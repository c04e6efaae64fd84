// The object framework's published bases: every API object is an
// AbstractObject; each connection's service information is a ServiceInfo.

%{
#include "api/core/ServiceInfo.h"
%}

%checked_handle(API::AbstractObject)
%checked_handle(API::ServiceInfo)

%extend API::AbstractObject {
%pythoncode %{
    def __eq__(self, other):
        return isinstance(other, AbstractObject) and _HandleIdentity(self) == _HandleIdentity(other)

    def __hash__(self):
        return hash(_HandleIdentity(self))
%}
}

namespace API {
class AbstractObject {
public:
    void Refresh();
    AbstractObject* ParentGet();
    std::string DescriptionGet(DescriptionFormat format = DescriptionFormat::PlainText);
};

class ServiceInfo : public AbstractObject {
public:
    std::string TypeGet() const;
    std::string SeriesGet() const;
    std::string VersionGet() const;
    std::string MachineIDGet() const;
    std::string ServiceIDGet() const;
};
}
