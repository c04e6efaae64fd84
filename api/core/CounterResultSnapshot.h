#pragma once

// The snapshot class template behind StreamResultSnapshot, FrameResultSnapshot
// and FrameSizeModifierResultSnapshot: the cumulative counters of one server
// object as its server last reported them.
//
// Self derives from CounterResultSnapshot<Self, Cmd, Interface>; Cmd is the
// single request (LIST[remote id] -> one record with `refreshTimestamp` and
// `counters`), and also names the batched form (RefreshableResultImpl). The
// whole record is kept, so a family whose record carries more (the per-size
// counts of a size modifier) reads it through RecordGet().
//
// When a record lacks the interval duration, a snapshot made to ask its owner
// (IntervalSource::OwnerHistory) appends the sampling interval of the owner's
// history (Owner::SampledHistoryGet, which may create that history, then its
// sampling interval, which may ask the server); otherwise, or when the owner keeps no history, the counter
// stays unavailable. A map with no room left for it fails once the history
// is made, before its interval is asked. A failure there reaches the refresh's caller with the new counters
// already stored.
//
// The client and remote id are the owner's; the owner outlives the snapshot.
// Errors of a refresh: the server's error as the connection translates it, a
// malformed record; the stored record is then unchanged.
// Threads: the API thread only; refreshes block until the reply.

#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

#include "api/core/CounterLookup.h"
#include "api/core/CounterResultData.h"
#include "api/core/Owner.h"
#include "api/core/RefreshableResult.h"
#include "api/core/ResultRecordChecks.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"

namespace API {

template <typename Self, typename Cmd, typename Interface>
class CounterResultSnapshot : public AbstractRefreshableResult,
                              private RefreshableResultImpl<Self, Cmd>,
                              public CounterGetters<Interface, decltype(Cmd::result_type::counters)>::type {
    using Batched = RefreshableResultImpl<Self, Cmd>;

public:
    using Record = typename Cmd::result_type;
    using Map = decltype(Record::counters);
    using BatchType = typename Batched::BatchType;
    // Whether the family counts an interval duration (a size distribution does not).
    static constexpr bool kHasIntervalDuration = requires { Map::key_type::IntervalDuration; };

    ~CounterResultSnapshot() override = default;

    // Sends nothing.
    bool Initialize() override { return AbstractRefreshableResult::Initialize(); }

    // The counter attributes and "Refresh.Timestamp" (a server time: decimal
    // nanoseconds, never a duration text).
    const AttributeTable& DescriptionAttributes() const override
    {
        static const AttributeTable table = CounterResultSnapshot::template CounterAttributes<CounterResultSnapshot>(
            AbstractRefreshableResult::DescriptionAttributes(),
            {{"Refresh.Timestamp", [](const CounterResultSnapshot& self) { return self.RefreshTimestampGet(); }}});
        return table;
    }

    // Sends nothing: the snapshot has no server object of its own.
    bool Finalize() override { return AbstractRefreshableResult::Finalize(); }

    // One request, awaited.
    void RefreshImpl() override { AcceptResult(this->ConnectionGet().template send<Cmd>(*fRemoteId)); }

    // The interval the counters cover, in nanoseconds, as of the last
    // refresh (the owner's sampling interval where the record lacked it);
    // CounterUnavailable without one. Sends nothing.
    long long IntervalDurationGet() const { return GetCounter(fRecord.counters, Map::key_type::IntervalDuration); }
    // The server time of the last stored record (or the time the record was
    // taken, for a family whose records carry none), in nanoseconds; 0 before
    // one and after Clear. Sends nothing.
    long long RefreshTimestampGet() const { return fRecord.refreshTimestamp; }

    // Forgets the stored record; sends nothing.
    void Clear(std::optional<long long> keptIntervalNs = std::nullopt)
    {
        // Given an interval (nanoseconds; an analyser's ResultClear passes the
        // one its record covered), the emptied record keeps it.
        fRecord = Record();
        if constexpr (kHasIntervalDuration) {
            if (keptIntervalNs) {
                fRecord.counters[Map::key_type::IntervalDuration] = *keptIntervalNs;
            }
        }
    }

    // Takes one record (a reply, or one record of a batched reply). A record
    // holding what cannot be true (Checks::ImpossibleIn) is refused as a
    // malformed reply to Cmd and changes nothing.
    void AcceptResult(const Record& record)
    {
        static_cast<const Self&>(*this).RefuseRecordIf(Checks::ImpossibleIn(record));
        fRecord = record;
        // A record the server sends without a time of its own is stamped as
        // it is taken, where Self says how (a public static StampTaken(Record&)).
        if constexpr (requires(Record & taken) { Self::StampTaken(taken); }) {
            Self::StampTaken(fRecord);
        }
        if constexpr (kHasIntervalDuration) {
            if (!fIntervalOwner || fRecord.counters.contains(Map::key_type::IntervalDuration)) {
                return;
            }
            if (const SampledHistory* history = fIntervalOwner->SampledHistoryGet()) {
                RequireRoom(fRecord.counters);
                fRecord.counters[Map::key_type::IntervalDuration] = history->SamplingIntervalDurationGet();
            }
        }
    }

    void AppendToBatch(BatchType& batch) const { batch.append(*fRemoteId); }

protected:
    // Refuses the record being taken, as a malformed reply to Cmd, where
    // `problem` says what is wrong with it; Self hides it where it sends
    // another command (and befriends this class).
    void RefuseRecordIf(const std::optional<std::string>& problem) const
    {
        Checks::RefuseIf<Cmd>(this->ConnectionGet(), problem);
    }

    // Where a record that lacks the interval duration takes it from.
    enum class IntervalSource {
        Record,       // nowhere else: the counter stays unavailable
        OwnerHistory, // the owner's history (Owner::SampledHistoryGet)
    };

    // Refreshes once, unless `refreshNow` is false (Self, whose own RefreshImpl
    // differs, then refreshes in its own constructor); what that refresh
    // throws leaves the constructor.
    CounterResultSnapshot(Owner& owner, const char* objectName, IntervalSource intervalSource, bool refreshNow = true)
        : AbstractRefreshableResult(owner.NodeGet(), objectName, owner.getClient()),
          fRemoteId(&owner.getRemoteId()),
          fIntervalOwner(intervalSource == IntervalSource::OwnerHistory ? &owner : nullptr)
    {
        if (refreshNow) {
            RefreshImpl();
        }
    }
    // The same for an owner that is no Owner: `client` and `remoteId` are its
    // own, and a missing interval duration stays unavailable.
    CounterResultSnapshot(AbstractObject& owner, const char* objectName, const Korbalux::RPC::Client& client,
                          const Korbalux::RPC::RemoteId& remoteId, bool refreshNow = true)
        : AbstractRefreshableResult(owner, objectName, client), fRemoteId(&remoteId), fIntervalOwner(nullptr)
    {
        if (refreshNow) {
            RefreshImpl();
        }
    }

    const Map& Counters() const override { return fRecord.counters; }
    const Record& RecordGet() const { return fRecord; }
    // Replaces the stored counters, keeping the record's time; sends nothing
    // and checks nothing.
    void ReplaceCounters(Map counters) { fRecord.counters = std::move(counters); }

private:
    friend Batched;

    // std::runtime_error, as the map's own insertion, when a map of fixed
    // capacity has no room left in `counters`.
    static void RequireRoom(const Map& counters)
    {
        if constexpr (requires { Map::capacity(); }) {
            if (counters.size() >= Map::capacity()) {
                throw std::runtime_error("StaticVector Capacity exceeded.");
            }
        }
    }

    const Korbalux::RPC::RemoteId* fRemoteId;
    // Null unless the snapshot asks its owner for a missing interval duration.
    Owner* fIntervalOwner;
    Record fRecord;
};

} // namespace API
