/*
 * Serves one set of receive counters to scripts, and builds the unicast, broadcast and combined
 * sets of a sample. PortCounterSets::Update places the two received sets as they are and has
 * CombinePortCounters work out the third, one rule per counter. A getter looks its counter up at
 * every call and throws when it is absent, so replacing the counters through SetResults shows at
 * once through pointers already handed out.
 */
#include "api/results/BurstmillPortResultRxData.h"

#include <algorithm>
#include <map>
#include <typeinfo>
#include <utility>

#include "api/core/EnumNames.h"
#include "api/core/PrivateExceptions.h"
#include "common/DataSize.h"
#include "common/Duration.h"
#include "common/Logger.h"

namespace API {

namespace {

using Korbalux::Communication::Trigger::CounterId;
using Counters = BurstmillPortResultRxData::Counters;

constexpr Detail::EnumName<BurstmillPortResultRxData::CounterType> kCounterTypeNames[] = {
    {BurstmillPortResultRxData::CounterType::RxBroadcast, "RxBroadcast"},
    {BurstmillPortResultRxData::CounterType::RxUnicast, "RxUnicast"},
    {BurstmillPortResultRxData::CounterType::RxAll, "RxAll"},
};

void Warn(const char* text)
{
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
        helper.ss() << text;
    }
}

// Logged when neither side carries a timestamp, byte count or packet count.
constexpr const char* kOldServer = "An old server version is detected! Please update your server!";

} // namespace

BurstmillPortResultRxData::BurstmillPortResultRxData(AbstractObject& holder, CounterType type, Counters counters)
    : AbstractObject(holder, "BurstmillPortResultRxData"), fType(type), fCounters(std::move(counters))
{
}

bool BurstmillPortResultRxData::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& BurstmillPortResultRxData::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<BurstmillPortResultRxData>({
        {"Counter.Type", [](const BurstmillPortResultRxData& self) { return ConvertCounterType(self.fType); }},
        {"PacketCount", &BurstmillPortResultRxData::PacketCountGet},
        {"ByteCount", [](const BurstmillPortResultRxData& self) { return DataSize(self.ByteCountGet()); }},
        {"ByteCount.WithCRC",
         [](const BurstmillPortResultRxData& self) { return DataSize(self.ByteCountWithCRCGet()); }},
        {"Timestamp", [](const BurstmillPortResultRxData& self) { return self.TimestampGet(); }},
        {"Timestamp.First", [](const BurstmillPortResultRxData& self) { return self.TimestampFirstGet(); }},
        {"Timestamp.Last", [](const BurstmillPortResultRxData& self) { return self.TimestampLastGet(); }},
        {"Framesize.Minimum",
         [](const BurstmillPortResultRxData& self) { return DataSize(self.FramesizeMinimumGet()); }},
        {"Framesize.Maximum",
         [](const BurstmillPortResultRxData& self) { return DataSize(self.FramesizeMaximumGet()); }},
        {"Interval.Duration",
         [](const BurstmillPortResultRxData& self) { return Duration(self.IntervalDurationGet()); }},
    });
    return table;
}

bool BurstmillPortResultRxData::Finalize() { return AbstractObject::Finalize(); }

// Replaces the whole set: a counter absent from the new one becomes unavailable instead of keeping
// its old value.
void BurstmillPortResultRxData::SetResults(const Counters& counters) { fCounters = counters; }

// find() stops at the shorter of the id and value lists, so an id without a
// value reads as unavailable instead of as some other counter's value.
long long BurstmillPortResultRxData::CounterGet(CounterId id) const
{
    if (const long long* value = fCounters.find(id)) {
        return *value;
    }
    throw PrivateExceptions::CounterUnavailable(id);
}

long long BurstmillPortResultRxData::PacketCountGet() const { return CounterGet(CounterId::PacketCount); }
long long BurstmillPortResultRxData::ByteCountGet() const { return CounterGet(CounterId::ByteCount); }
long long BurstmillPortResultRxData::ByteCountWithCRCGet() const
{
    const long long bytes = ByteCountGet();
    // Adds the four-byte Ethernet checksum of each frame: 10 packets with 640 bytes give 680.
    // Throws CounterUnavailable when either the byte or the packet count is missing.
    return bytes + 4 * PacketCountGet();
}
long long BurstmillPortResultRxData::TimestampGet() const { return CounterGet(CounterId::Timestamp); }
long long BurstmillPortResultRxData::TimestampFirstGet() const { return CounterGet(CounterId::TimestampFirst); }
long long BurstmillPortResultRxData::TimestampLastGet() const { return CounterGet(CounterId::TimestampLast); }
long long BurstmillPortResultRxData::FramesizeMinimumGet() const { return CounterGet(CounterId::FramesizeMinimum); }
long long BurstmillPortResultRxData::FramesizeMaximumGet() const { return CounterGet(CounterId::FramesizeMaximum); }
long long BurstmillPortResultRxData::IntervalDurationGet() const { return CounterGet(CounterId::IntervalDuration); }

std::string ConvertCounterType(BurstmillPortResultRxData::CounterType type)
{
    const char* name = Detail::FindEnumName(kCounterTypeNames, type);
    // A type without a row in the table gives a fixed text instead of an exception.
    return name != nullptr ? name : "UNKNOWN";
}

std::ostream& operator<<(std::ostream& out, BurstmillPortResultRxData::CounterType type)
{
    return out << ConvertCounterType(type);
}

namespace Detail {

namespace {

// How the two sides of one counter become the combined value.
enum class Combine { Sum, Lower, Higher, Timestamp, Interval };

// Pairs a counter with the rule that merges its unicast and broadcast values. A counter without an
// entry in the table below does not reach the combined set.
struct CombinedCounter {
    CounterId id;
    Combine rule;
};

// Order of evaluation, which is the order the warnings of one record appear in.
constexpr CombinedCounter kCombinedCounters[] = {
    {CounterId::Timestamp, Combine::Timestamp},    {CounterId::ByteCount, Combine::Sum},
    {CounterId::PacketCount, Combine::Sum},        {CounterId::FramesizeMaximum, Combine::Higher},
    {CounterId::FramesizeMinimum, Combine::Lower}, {CounterId::TimestampLast, Combine::Higher},
    {CounterId::TimestampFirst, Combine::Lower},   {CounterId::IntervalDuration, Combine::Interval},
};

// Zero stands for a missing timestamp, since the caller passes 0 for an absent side. So 0 and 900
// give 900 with a warning, 1000 and 900 give 1000 with a warning, and two equal non-zero values
// pass silently.
long long TimestampOf(long long u, long long b)
{
    if (u == 0 || b == 0) {
        Warn("An old server version is detected!  Please update your server!");
        return u != 0 ? u : b;
    }
    if (u != b) {
        Warn("Invalid unicast/broadcast timestamp received, selecting unicast timestamp. Please update your server!");
    }
    return u;
}

// Zero again means missing, but one missing side is accepted silently: 0 and 5 give 5, as do 5 and
// 0. Two different durations, such as 5 and 7, give the unicast 5 with a warning; two zeros also
// warn and give 0.
long long IntervalOf(long long u, long long b)
{
    if (u == 0 && b != 0) {
        return b;
    }
    if (u != 0 && (u == b || b == 0)) {
        return u;
    }
    Warn(
        "Invalid unicast/broadcast interval duration received, selecting unicast interval duration. Please update "
        "your server!");
    return u;
}

} // namespace

// Walks the rule table once and merges each counter from the sides that carry it. The fallback is
// called at most once, and what it throws leaves this function before a result exists.
Counters CombinePortCounters(const Counters& unicast, const Counters& broadcast,
                             const std::function<long long()>& intervalFallback)
{
    std::map<CounterId, long long> all;
    for (const CombinedCounter& counter : kCombinedCounters) {
        const long long* u = unicast.find(counter.id);
        const long long* b = broadcast.find(counter.id);
        // Neither side has the counter. Sums and the timestamp become 0 with a warning, and the
        // interval is asked of the fallback. Frame sizes and first and last times stay out of the
        // result, so their getters throw CounterUnavailable rather than report a made-up 0.
        if (u == nullptr && b == nullptr) {
            if (counter.rule == Combine::Sum || counter.rule == Combine::Timestamp) {
                Warn(kOldServer);
                all[counter.id] = 0;
            } else if (counter.rule == Combine::Interval) {
                all[counter.id] = intervalFallback();
            }
            continue;
        }
        // A missing side counts as 0, which is harmless in a sum and is what TimestampOf and
        // IntervalOf expect.
        const long long uv = u != nullptr ? *u : 0;
        const long long bv = b != nullptr ? *b : 0;
        switch (counter.rule) {
        case Combine::Sum:
            all[counter.id] = uv + bv;
            break;
        case Combine::Lower:
            // The pointers are tested, not the values, so the 0 of a missing side cannot win the
            // minimum: a unicast minimum of 64 with no broadcast value stays 64.
            all[counter.id] = u == nullptr ? bv : b == nullptr ? uv : std::min(uv, bv);
            break;
        case Combine::Higher:
            // Same test as for the lower value: a side without the counter takes no part in the
            // comparison.
            all[counter.id] = u == nullptr ? bv : b == nullptr ? uv : std::max(uv, bv);
            break;
        case Combine::Timestamp:
            all[counter.id] = TimestampOf(uv, bv);
            break;
        case Combine::Interval:
            all[counter.id] = IntervalOf(uv, bv);
            break;
        }
    }
    Counters combined;
    // The map yields each id once in ascending order, whatever the order of evaluation above.
    for (const auto& [id, value] : all) {
        combined[id] = value;
    }
    return combined;
}

// An empty slot, before the first Update or after Release, is reported as an unset child value
// instead of being dereferenced.
BurstmillPortResultRxData* PortCounterSets::Held(const Slot& slot)
{
    if (!slot) {
        ThrowChildValueNotSet(typeid(BurstmillPortResultRxData));
    }
    return slot->Get();
}

void PortCounterSets::Place(Slot& slot, AbstractObject& holder, BurstmillPortResultRxData::CounterType type,
                            const Counters& counters)
{
    // Later updates reuse the existing object, which keeps pointers to it valid. Holder and type
    // matter only on the first call, when the child is made.
    if (slot) {
        slot->Get()->SetResults(counters);
        return;
    }
    slot.emplace(MakeChildObject<BurstmillPortResultRxData>(holder, type, counters));
}

void PortCounterSets::Update(AbstractObject& holder, const Korbalux::Communication::Port::Snapshot& record,
                             const std::function<long long()>& intervalFallback)
{
    using Type = BurstmillPortResultRxData::CounterType;
    Place(fUnicast, holder, Type::RxUnicast, record.unicast);
    Place(fBroadcast, holder, Type::RxBroadcast, record.broadcast);
    // Combines from the record itself, not from the two sets just placed. The result is complete
    // before Place runs, so an exception from the fallback leaves this slot untouched.
    Place(fAll, holder, Type::RxAll, CombinePortCounters(record.unicast, record.broadcast, intervalFallback));
}

void PortCounterSets::Clear()
{
    // Empties the counters but keeps the objects: pointers stay valid, and their counter getters
    // throw CounterUnavailable until the next Update. Slots never filled are skipped.
    for (Slot* slot : {&fUnicast, &fBroadcast, &fAll}) {
        if (*slot) {
            (*slot)->Get()->SetResults({});
        }
    }
}

void PortCounterSets::Release()
{
    // Unlike Clear, this drops the objects themselves, in the fixed order broadcast, unicast,
    // combined. Pointers handed out earlier must not be used afterwards.
    fBroadcast.reset();
    fUnicast.reset();
    fAll.reset();
}

} // namespace Detail

} // namespace API
