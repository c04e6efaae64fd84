#pragma once

// The counter getters every result family shares, and the sample class
// template behind StreamResultData and FrameResultData.
//
// CountersFromMap<Interface, Map> implements the getters of Interface
// (ResultCounters or one derived from it) by reading the map the derived class
// returns from Counters(), through GetCounter: a missing counter throws
// PrivateExceptions::CounterUnavailable naming it. Frame sizes are the low 32
// bits of the counter.
//
// CounterResultData<Self, Map, Interface> is one sample of a history: a copy of one
// counter map and whether it is cumulative or covers one interval. It keeps
// its history as parent but leaves the history's description children, so
// refreshing or describing the history never walks its samples. It never
// talks to a server, except that IntervalDurationGet() asks the history's
// sampling interval when the sample lacks its own, unless Self sets
// kIntervalFromHistory to false (a cumulative sample would report the
// history's interval as its own). Self names the history class in
// Self::kHistoryName (the text of the NullPointerException thrown when the
// parent is not that history). Threads: the API thread only.

#include <memory>
#include <vector>
#include <utility>

#include "api/core/BurstmillObject.h"
#include "api/core/CounterLookup.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/ResultDataType.h"
#include "api/core/ResultInterfaces.h"
#include "common/DataSize.h"
#include "common/Duration.h"

namespace API {

template <typename Interface, typename Map>
class CountersFromMap : public Interface {
public:
    using CounterMap = Map;
    using CounterId = typename Map::key_type;

    long long TimestampGet() const override { return GetCounter(Counters(), CounterId::Timestamp); }
    long long TimestampFirstGet() const override { return GetCounter(Counters(), CounterId::TimestampFirst); }
    long long TimestampLastGet() const override { return GetCounter(Counters(), CounterId::TimestampLast); }
    long long PacketCountGet() const override { return GetCounter(Counters(), CounterId::PacketCount); }
    long long ByteCountGet() const override { return GetCounter(Counters(), CounterId::ByteCount); }
    int FramesizeMaximumGet() const override
    {
        return static_cast<int>(GetCounter(Counters(), CounterId::FramesizeMaximum));
    }
    int FramesizeMinimumGet() const override
    {
        return static_cast<int>(GetCounter(Counters(), CounterId::FramesizeMinimum));
    }

protected:
    virtual const Map& Counters() const = 0;

    // The description attributes of the counter getters, for the table of
    // Object, followed by `more` (Object's other attributes). Times of the
    // server's clock ("Timestamp", "Timestamp.First", "Timestamp.Last") print
    // as decimal nanoseconds: they are moments, not durations. Object's
    // IntervalDurationGet() supplies "Interval.Duration" when Map counts one (a
    // size distribution does not). A family's CountersFromMap hides this to add
    // its own counters.
    template <typename Object>
    static AttributeTable CounterAttributes(const AttributeTable& base, std::vector<AttributeTable::Row<Object>> more)
    {
        std::vector<AttributeTable::Row<Object>> rows{
            {"PacketCount", [](const Object& self) { return self.PacketCountGet(); }},
            {"ByteCount", [](const Object& self) { return DataSize(self.ByteCountGet()); }},
            {"Timestamp", [](const Object& self) { return self.TimestampGet(); }},
            {"Timestamp.First", [](const Object& self) { return self.TimestampFirstGet(); }},
            {"Timestamp.Last", [](const Object& self) { return self.TimestampLastGet(); }},
            {"Framesize.Minimum", [](const Object& self) { return DataSize(self.FramesizeMinimumGet()); }},
            {"Framesize.Maximum", [](const Object& self) { return DataSize(self.FramesizeMaximumGet()); }},
        };
        if constexpr (requires { CounterId::IntervalDuration; }) {
            rows.push_back(
                {"Interval.Duration", [](const Object& self) { return Duration(self.IntervalDurationGet()); }});
        }
        rows.insert(rows.end(), more.begin(), more.end());
        return base.With<Object>(rows);
    }
};

// The getters of Interface over Map. A family whose interface adds getters to
// ResultCounters specialises this with a class deriving from CountersFromMap
// that implements them (and hides CounterAttributes to describe them).
template <typename Interface, typename Map>
struct CounterGetters {
    using type = CountersFromMap<Interface, Map>;
};

template <typename Self, typename Map, typename Interface = ResultCounters>
class CounterResultData : public AbstractObject, public CounterGetters<Interface, Map>::type {
public:
    ~CounterResultData() override = default;

    // Sends nothing.
    bool Initialize() override { return AbstractObject::Initialize(); }

    // "Snapshot.Type" and the counter attributes.
    const AttributeTable& DescriptionAttributes() const override
    {
        static const AttributeTable table = CounterResultData::template CounterAttributes<CounterResultData>(
            AbstractObject::DescriptionAttributes(),
            {
                {"Snapshot.Type", [](const CounterResultData& self) { return self.fType; }},
            });
        return table;
    }

    // Sends nothing.
    bool Finalize() override { return AbstractObject::Finalize(); }

    // Nanoseconds: the sample's own counter, else its history's sampling
    // interval (which may ask the server); NullPointerException naming the
    // history class when the parent is not one. Without the fallback, a
    // missing counter throws CounterUnavailable.
    long long IntervalDurationGet() const
    {
        if constexpr (!Self::kIntervalFromHistory) {
            return GetCounter(fCounters, Map::key_type::IntervalDuration);
        }
        if (const auto value = TryGetCounter(fCounters, Map::key_type::IntervalDuration)) {
            return *value;
        }
        const auto* history = dynamic_cast<const ResultHistory<Self>*>(ParentGet());
        if (history == nullptr) {
            throw PrivateExceptions::NullPointerException(std::string(Self::kHistoryName));
        }
        return history->SamplingIntervalDurationGet();
    }

    // Whether the sample is cumulative (counts since the start) or covers one
    // sampling interval; sends nothing.
    ResultDataType TypeGet() const { return fType; }

    // Replaces the whole counter map; the type stays.
    void update(const Map& counters) { fCounters = counters; }

    const Map& Counters() const override { return fCounters; }

protected:
    // Whether a sample without its own interval duration reads the history's.
    static constexpr bool kIntervalFromHistory = true;

    template <typename History>
    CounterResultData(History& history, const Map& counters, ResultDataType type, const char* objectName)
        : AbstractObject(history, objectName), fCounters(counters), fType(type)
    {
        history.UnregisterChild(this);
    }

private:
    Map fCounters;
    const ResultDataType fType;
};

} // namespace API
