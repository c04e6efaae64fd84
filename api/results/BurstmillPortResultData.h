#pragma once

// One sample of a port's receive counters, over one sampling interval or since
// counting began, as BurstmillPortResultHistory's IntervalGet and CumulativeGet
// return them: the unicast, broadcast and combined counters at one moment.
//
// Made and owned by BurstmillPortResultHistory only. A sample is not listed
// among its history's description children, so refreshing or describing the
// history does not walk the samples. UpdateCounters keeps the three counter
// sets and replaces their counters, so pointers from RxUnicastGet and the
// like stay valid for the sample's life.
//
// When a record carries no interval duration, the combined set takes the
// history's SamplingIntervalDurationGet() (one request).
// Threads: the API thread only.

#include "api/core/Proxy.h"
#include "api/core/ResultDataType.h"
#include "api/results/BurstmillPortResultRxData.h"
#include "communication/ResultRecords.h"

namespace API {

class BurstmillPortResultHistory;

class BurstmillPortResultData : public AbstractObject, public proxy::Proxiable<BurstmillPortResultData> {
public:
    // Builds the three counter sets; what the interval fallback throws leaves
    // the constructor.
    BurstmillPortResultData(BurstmillPortResultHistory& history, const Korbalux::Communication::Port::Snapshot& record,
                            ResultDataType type);
    ~BurstmillPortResultData() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "Snapshot.Type" and "Timestamp".
    const AttributeTable& DescriptionAttributes() const override;
    // Releases the counter sets. Sends nothing.
    bool Finalize() override;

    // Takes the counters of `record` (or of another sample) in place.
    void UpdateCounters(const Korbalux::Communication::Port::Snapshot& record);
    void UpdateCounters(const BurstmillPortResultData& other);

    // Whether the sample is cumulative (counts since the start) or covers one
    // sampling interval; sends nothing.
    ResultDataType TypeGet() const { return fType; }
    // The sample's counters of the unicast frames the port received; sends
    // nothing.
    BurstmillPortResultRxData* RxUnicastGet() const;
    // The sample's counters of the broadcast frames the port received; sends
    // nothing.
    BurstmillPortResultRxData* RxBroadcastGet() const;
    // The sample's counters of all frames the port received; sends nothing.
    BurstmillPortResultRxData* RxAllGet() const;
    // The server's time of the sample, in nanoseconds, as the counters of the
    // unicast frames give it; CounterUnavailable when they lack it. Sends
    // nothing.
    long long TimestampGet() const;
    // The interval the sample covers, in nanoseconds, as the counters of the
    // unicast frames give it; CounterUnavailable when they lack it. Sends
    // nothing.
    long long IntervalDurationGet() const;

private:
    BurstmillPortResultHistory& fHistory;
    const ResultDataType fType;
    Korbalux::Communication::Port::Snapshot fRecord;
    Detail::PortCounterSets fSets;
};

} // namespace API
