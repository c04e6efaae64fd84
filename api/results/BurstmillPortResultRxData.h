#pragma once

// One set of a port's receive counters, as a port's snapshot or history sample
// gives them (RxUnicastGet, RxBroadcastGet, RxAllGet): the unicast frames, the
// broadcast frames, or both together.
//
// The server sends only the first two; the combined set is computed here
// (CombinePortCounters).
//
// A counter set belongs to its holder (a port result snapshot or a history
// sample), which creates it once and then only replaces its counters, so a
// pointer taken from the holder stays valid for the holder's life.
//
// Getters answer from the counters held; a counter the server did not send
// raises PrivateExceptions::CounterUnavailable naming it. Units: counts in
// frames, sizes in bytes, times in nanoseconds on the server's clock.
// Threads: the API thread only.

#include <functional>
#include <optional>
#include <ostream>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/ChildObject.h"
#include "api/core/Proxy.h"
#include "communication/ResultRecords.h"

namespace API {

class BurstmillPortResultRxData : public AbstractObject, public proxy::Proxiable<BurstmillPortResultRxData> {
public:
    using Counters = Korbalux::Communication::Trigger::Counters;

    enum class CounterType : int {
        RxBroadcast = 0,
        RxUnicast = 1,
        RxAll = 2,
    };

    BurstmillPortResultRxData(AbstractObject& holder, CounterType type, Counters counters);

    // Sends nothing.
    bool Initialize() override;
    // "Counter.Type" and nine counter attributes ("PacketCount", "ByteCount", ...).
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing.
    bool Finalize() override;

    // Replaces every counter; the type stays.
    void SetResults(const Counters& counters);

    // Which received frames the set counts: RxUnicast, RxBroadcast or RxAll; sends
    // nothing.
    CounterType CounterTypeGet() const { return fType; }

    // The frames the port received of the set's kind, as of the last refresh;
    // sends nothing.
    long long PacketCountGet() const;
    // The bytes of those frames, without the 4-byte CRC of each, as of the last
    // refresh; sends nothing.
    long long ByteCountGet() const;
    // The bytes of those frames with their CRC: ByteCountGet() plus 4 per frame (a
    // missing byte count is reported first), as of the last refresh; sends
    // nothing.
    long long ByteCountWithCRCGet() const;
    // When the server took these counters, in nanoseconds on its clock, as of the
    // last refresh; sends nothing.
    long long TimestampGet() const;
    // When the first frame of the set's kind arrived, in nanoseconds on the
    // server's clock; absent (CounterUnavailable) until a frame arrived. Sends
    // nothing.
    long long TimestampFirstGet() const;
    // When the last frame of the set's kind arrived, in nanoseconds on the
    // server's clock; absent (CounterUnavailable) until a frame arrived. Sends
    // nothing.
    long long TimestampLastGet() const;
    // The smallest frame of the set's kind received, in bytes; absent
    // (CounterUnavailable) until a frame arrived. Sends nothing.
    long long FramesizeMinimumGet() const;
    // The largest frame of the set's kind received, in bytes; absent
    // (CounterUnavailable) until a frame arrived. Sends nothing.
    long long FramesizeMaximumGet() const;
    // The sampling interval the counters were taken with, in nanoseconds; sends
    // nothing.
    long long IntervalDurationGet() const;

private:
    long long CounterGet(Korbalux::Communication::Trigger::CounterId id) const;

    const CounterType fType;
    Counters fCounters;
};

// "RxBroadcast", "RxUnicast", "RxAll"; "UNKNOWN" for any other value.
std::string ConvertCounterType(BurstmillPortResultRxData::CounterType type);
std::ostream& operator<<(std::ostream& out, BurstmillPortResultRxData::CounterType type);

namespace Detail {

// The counters of all received frames from the unicast and broadcast maps:
// counts and bytes added, first time and smallest size the lower, last time
// and largest size the higher, each over the sides that carry the counter.
// Timestamp and interval duration are taken from one side (unicast when the
// two differ), with a warning logged for values only an old server sends.
// `intervalFallback` is asked only when neither map carries an interval
// duration; its exception propagates. The result is in ascending id order.
BurstmillPortResultRxData::Counters CombinePortCounters(const BurstmillPortResultRxData::Counters& unicast,
                                                        const BurstmillPortResultRxData::Counters& broadcast,
                                                        const std::function<long long()>& intervalFallback);

// The three counter sets of one port record, as a snapshot or a history sample
// holds them. Created on the first Update with `holder` as their parent (in
// the order unicast, broadcast, all), updated in place afterwards. Released
// broadcast first, then unicast, then all.
class PortCounterSets {
public:
    // Unicast and broadcast are written before the combined set is computed,
    // so when `intervalFallback` throws those two are already new.
    void Update(AbstractObject& holder, const Korbalux::Communication::Port::Snapshot& record,
                const std::function<long long()>& intervalFallback);
    // Empties the counters of every set in place: held pointers stay valid and
    // report every counter unavailable.
    void Clear();
    // Finalises and deletes the sets: broadcast, unicast, then all.
    void Release();

    // The unicast, broadcast and all-frames sets; each throws
    // std::runtime_error "...: value not set." before the first Update.
    BurstmillPortResultRxData* Unicast() const { return Held(fUnicast); }
    BurstmillPortResultRxData* Broadcast() const { return Held(fBroadcast); }
    BurstmillPortResultRxData* All() const { return Held(fAll); }

private:
    using Slot = std::optional<ChildObject<BurstmillPortResultRxData>>;

    static BurstmillPortResultRxData* Held(const Slot& slot);
    static void Place(Slot& slot, AbstractObject& holder, BurstmillPortResultRxData::CounterType type,
                      const BurstmillPortResultRxData::Counters& counters);

    // Released last-declared first.
    Slot fAll;
    Slot fUnicast;
    Slot fBroadcast;
};

} // namespace Detail

} // namespace API
