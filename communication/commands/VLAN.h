#pragma once

// A port's 802.1Q tags. Every command names the port; the stacking forms add
// the tag's position in the port's list. A bool travels as INT32 0 or 1.

#include <climits>

#include "communication/RangedValue.h"
#include "communication/commands/Command.h"

namespace Korbalux::Communication::VLAN {

struct AddVLANTag : Command<void, RemoteId> {};
// The number of tags the port holds now.
struct GetCount : NewerCommand<int, RemoteId> {};

// The port's first tag.
struct GetId : Command<int, RemoteId> {};
struct SetId : Command<void, RemoteId, int> {};
struct GetPriority : Command<int, RemoteId> {};
struct SetPriority : Command<void, RemoteId, int> {};
struct GetDropEligible : Command<bool, RemoteId> {};
struct SetDropEligible : Command<void, RemoteId, bool> {};

// Port id, tag index (, value).
struct GetIdByIndex : NewerCommand<int, RemoteId, int> {};
struct SetIdByIndex : NewerCommand<void, RemoteId, int, int> {};
struct GetPriorityByIndex : NewerCommand<int, RemoteId, int> {};
struct SetPriorityByIndex : NewerCommand<void, RemoteId, int, int> {};
struct GetDropEligibleByIndex : NewerCommand<bool, RemoteId, int> {};
struct SetDropEligibleByIndex : NewerCommand<void, RemoteId, int, bool> {};
// A TPID is never negative: the reply reader refuses one with InvalidConfig
// carrying the value.
struct GetProtocolIdByIndex : NewerCommand<RangedValue<int, 0, INT_MAX>, RemoteId, int> {};
struct SetProtocolIdByIndex : NewerCommand<void, RemoteId, int, int> {};

using Commands =
    CommandList<AddVLANTag, GetCount, GetId, SetId, GetPriority, SetPriority, GetDropEligible, SetDropEligible,
                GetIdByIndex, SetIdByIndex, GetPriorityByIndex, SetPriorityByIndex, GetDropEligibleByIndex,
                SetDropEligibleByIndex, GetProtocolIdByIndex, SetProtocolIdByIndex>;

} // namespace Korbalux::Communication::VLAN
