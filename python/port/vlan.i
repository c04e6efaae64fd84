// The 802.1Q tags of a port's layer 2.5. Tags come from
// BurstmillPort.Layer25VlanAdd and belong to the port; scripts never construct
// them. A new tag has ID 0, priority 0 and drop eligible disabled.

%{
#include "api/port/VLANTag.h"
%}

%checked_handle(API::VLANTag)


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
