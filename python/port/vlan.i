// The 802.1Q tags of a port's layer 2.5. Tags come from
// BurstmillPort.Layer25VlanAdd and belong to the port; scripts never construct
// them. A new tag has ID 0, priority 0 and drop eligible disabled.

%{
#include "api/port/VLANTag.h"
%}

%checked_handle(API::VLANTag)

%feature("docstring") API::VLANTag::IDGet
"The VLAN ID: a 12-bit field, 0x000 and 0xFFF reserved. A new tag has 0.

:rtype: int";
%feature("docstring") API::VLANTag::IDSet
"Sets the VLAN ID: a 12-bit field, 0x000 and 0xFFF reserved. The server
decides which values it accepts.";
%feature("docstring") API::VLANTag::PriorityGet
"The IEEE 802.1p priority, a 3-bit field: 0 (best effort) to 7 (highest), where
1 is the lowest. A new tag has 0.

:rtype: int";
%feature("docstring") API::VLANTag::PrioritySet
"Sets the IEEE 802.1p priority, a 3-bit field: 0 (best effort) to 7 (highest),
where 1 is the lowest.";
%feature("docstring") API::VLANTag::DropEligibleGet
"The drop eligible indicator (formerly CFI), one bit. Disabled on a new tag.

:rtype: bool";
%feature("docstring") API::VLANTag::DropEligibleSet
"Sets the drop eligible indicator (formerly CFI), one bit. Takes a bool only.";
%feature("docstring") API::VLANTag::ProtocolIDGet
"The tag protocol identifier (TPID), a 16-bit field: 0x8100 (the C-TAG) on a
single tag; when tags are stacked, 0x8100 on the innermost tag (closest to the
payload) and 0x88a8 (the S-TAG) on all others.

:rtype: int";

namespace API {
class VLANTag : public Layer25Configuration {
public:
    int IDGet() const;
    void IDSet(int id);
    int PriorityGet() const;
    void PrioritySet(int priority);
    bool DropEligibleGet() const;
    void DropEligibleSet(bool enable);
    int ProtocolIDGet() const;
    void ProtocolIDSet(int tpid);
};
}
