#pragma once

// The counters of one size-distribution trigger as the server last reported
// them, as TriggerSizeDistribution.ResultGet returns them: the frames counted
// per frame size and those below and above the sizes it tells apart.
//
// The receive counters of one size-distribution trigger as its server last
// reported them ("SizeDistribution.GetCounters", alone or batched with the
// other size-distribution snapshots of the server), with the packets counted
// per frame size and those below and above the sizes it tells apart. The
// trigger keeps no history, so its counters carry no interval duration.
// Behaviour and errors: api/core/CounterResultSnapshot.h.
//
// Created by TriggerSizeDistribution::ResultGet (the constructor refreshes once
// and throws what that refresh throws); owned by the trigger.
// Threads: the API thread only.

#include "api/core/CounterResultSnapshot.h"
#include "api/core/Owner.h"
#include "api/core/Proxy.h"
#include "communication/commands/SizeDistributionResults.h"

namespace API {

class TriggerSizeDistributionResultSnapshot
    : public CounterResultSnapshot<TriggerSizeDistributionResultSnapshot,
                                   Korbalux::Communication::SizeDistribution::GetCounters,
                                   ResultCountersSizeDistribution>,
      public proxy::Proxiable<TriggerSizeDistributionResultSnapshot> {
public:
    // `owner`: the port's size-distribution trigger.
    explicit TriggerSizeDistributionResultSnapshot(Owner& owner);
    ~TriggerSizeDistributionResultSnapshot() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: the counter attributes, "PacketCount.BelowMinimum"
    // and "PacketCount.AboveMaximum".
    const AttributeTable& DescriptionAttributes() const override;

    using ResultCountersSizeDistribution::PacketCountGet;
    long long PacketCountGet() const override;
    // Packets of exactly `size` bytes; 0 for a size the last record did not
    // list (and after Clear). Sends nothing.
    long long PacketCountGet(int size) const override;

    long long PacketCountBelowMinimumGet() const override;
    long long PacketCountAboveMaximumGet() const override;
};

} // namespace API
