#pragma once

// The receive counters of one basic trigger since counting began, as the server
// last reported them, as TriggerBasic.ResultGet returns them. Refresh, or
// Burstmill.ResultsRefresh with the other results of its server, fetches them
// anew.
//
// The cumulative receive counters of one basic trigger, as its server last
// reported them ("Trigger.GetCounters", alone or batched with the other trigger
// snapshots of the server). When a record lacks the interval duration, the
// trigger's history supplies it (and is created for that if the trigger has
// none yet). Clear only forgets the local record: the trigger's ResultClear
// clears the server's counters. Behaviour and errors:
// api/core/CounterResultSnapshot.h.
//
// Created by TriggerBasic::ResultGet (the constructor refreshes once and throws
// what that refresh throws); owned by the trigger, which outlives it.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "communication/commands/TriggerResults.h"

namespace API {

class TriggerBasicResultSnapshot
    : public CounterResultSnapshot<TriggerBasicResultSnapshot, Korbalux::Communication::Trigger::Results::GetCounters,
                                   ResultCounters>,
      public proxy::Proxiable<TriggerBasicResultSnapshot> {
public:
    // `owner`: a port's basic trigger or a Roamling's.
    explicit TriggerBasicResultSnapshot(Owner& owner);
    ~TriggerBasicResultSnapshot() override;
};

} // namespace API
