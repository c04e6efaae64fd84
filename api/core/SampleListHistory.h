#pragma once

// The class template behind every sampled result history (port, stream,
// frame, ...): the sampled counters of one server object.
//
// The server samples the object once per sampling interval and keeps a bounded
// buffer of cumulative and interval samples, the running sample last. Every
// refresh merges the reply into two local lists (oldest first) that grow until
// Clear or a change of the sampling interval empties them: interval samples
// first, then cumulative ones (the other way round where Self sets
// kCumulativeFirst, which also orders Clear), each placed by MergePolicy
// (api/core/HistoryMergePolicies.h) from its timestamp. What a reply lists
// decides the policy: MergeByTimestamp where the server lists its whole buffer
// at every read, MergeLatestInPlace where it lists each closed sample once and
// the running one at every read, AppendEach where it lists each closed sample
// once and never the running one (the history then sets kNewestIntervalRuns
// false).
//
// A new family plugs in with a sample class and a policy:
//
//     class TriggerResultHistory
//         : public SampleListHistory<TriggerResultHistory, TriggerResultData,
//                                    Korbalux::Communication::Trigger::Results, MergeLatestInPlace>,
//           public proxy::Proxiable<TriggerResultHistory> { ... };
//
// Data: the sample class, constructed as Data(Self&, const Sample&,
// ResultDataType) where Sample is one entry of the record's lists. For a
// counter map (CounterResultData) nothing else is needed; another Sample shape
// hides the static hooks ReceivedTimestamp, HeldTimestamp and UpdateHeld in
// Self (and RecordProblem to refuse records by rules of its own). Commands: the owner's area's SampledResults
// (communication/commands/Command.h), of which the history sends GetHistory
// (its reply is the record, also batched), GetIntervalDuration /
// SetIntervalDuration and GetBufferLength / SetBufferLength, each addressed by
// the owner's remote id.
//
// The two sampling values are cached after the first answer, unless Self sets
// kCachesSampling to false (the server shares them with other objects, so they
// may change under us); where Self sets kMinusOneIsUnknown, an answer of -1
// means the server does not know the value yet and is asked again next time.
// The setters send the value, and SetIntervalDuration then drops every local
// sample.
//
// Sample pointers handed out stay valid until Clear, a successful
// SamplingIntervalDurationSet, or the history's destruction. Lookups that find
// nothing throw PrivateExceptions::OutOfRange.
// Threads: the API thread only; every remote call blocks until its reply.

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/CounterLookup.h"
#include "api/core/HistoryMergePolicies.h"
#include "api/core/Owner.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/core/ResultRecordChecks.h"
#include "api/core/ResultDataType.h"
#include "api/core/ResultInterfaces.h"
#include "api/core/SamplePlace.h"
#include "common/Duration.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"

namespace API {

template <typename Self, typename Data, typename Commands, typename MergePolicy>
class SampleListHistory : public AbstractRefreshableResult,
                          private RefreshableResultImpl<Self, typename Commands::GetHistory>,
                          public ResultHistory<Data>,
                          public Detail::SampleHolder {
    using Batched = RefreshableResultImpl<Self, typename Commands::GetHistory>;

public:
    using Record = typename Commands::GetHistory::result_type;
    using Sample = typename decltype(Record::cumulative)::value_type;
    using BatchType = typename Batched::BatchType;

    // The server lists each closed interval once per connection: a batched
    // refresh asks for each history alone, so that a failing one costs the
    // others nothing (RefreshableResultImpl).
    static constexpr bool kListsEachRecordOnce = true;

    // Drops the interval samples, then the cumulative ones.
    ~SampleListHistory() override { DropAll(); }

    // Sends nothing.
    bool Initialize() override { return AbstractRefreshableResult::Initialize(); }

    // "Sampling.IntervalDuration", "Sampling.BufferLength" (both may ask the
    // server) and "Refresh.Timestamp" (a server time: decimal nanoseconds,
    // never a duration text); Self may override entries in its own table.
    const AttributeTable& DescriptionAttributes() const override
    {
        static const AttributeTable table =
            AbstractRefreshableResult::DescriptionAttributes().template With<SampleListHistory>({
                {"Sampling.IntervalDuration",
                 [](const SampleListHistory& self) { return Duration(self.SamplingIntervalDurationGet()); }},
                {"Sampling.BufferLength", &SampleListHistory::SamplingBufferLengthGet},
                {"Refresh.Timestamp", [](const SampleListHistory& self) { return self.RefreshTimestampGet(); }},
            });
        return table;
    }

    // Drops the samples; sends nothing.
    bool Finalize() override
    {
        DropAll();
        return AbstractRefreshableResult::Finalize();
    }

    // One request, awaited; the record is read whole before anything changes.
    void RefreshImpl() override { AcceptResult(fClient->template send<typename Commands::GetHistory>(*fRemoteId)); }

    // How often the server takes a sample, in nanoseconds: asked of the server
    // until known, then kept (see the class comment).
    long long SamplingIntervalDurationGet() const override
    {
        return Ask<typename Commands::GetIntervalDuration>(fIntervalDurationNs);
    }
    // The sampling interval duration already known, nanoseconds; nothing
    // where reading it would ask the server. Sends nothing.
    std::optional<long long> SamplingIntervalDurationKnown() const
    {
        return IsKnown(fIntervalDurationNs) ? fIntervalDurationNs : std::nullopt;
    }
    // Sends the sampling interval duration (nanoseconds) and waits; once the
    // server accepted it, keeps it and drops every local sample (the pointers
    // handed out go with them).
    void SamplingIntervalDurationSet(long long durationNs) override
    {
        fClient->template send<typename Commands::SetIntervalDuration>(*fRemoteId, durationNs);
        fIntervalDurationNs = durationNs;
        Clear();
    }
    // How many samples the server keeps in its buffer, the running one
    // included: asked of the server until known, then kept.
    long long SamplingBufferLengthGet() const override
    {
        return Ask<typename Commands::GetBufferLength>(fBufferLength);
    }
    // Sends the number of samples the server keeps and waits; kept once the
    // server accepted it. The local samples stay.
    void SamplingBufferLengthSet(long long length) override
    {
        fClient->template send<typename Commands::SetBufferLength>(*fRemoteId, length);
        fBufferLength = length;
    }

    // The cumulative samples held, oldest first, as of the last refresh (a new
    // list; the samples stay the history's); sends nothing.
    std::vector<Data*> CumulativeGet() const override { return Pointers(fCumulative); }
    // The cumulative sample at that position from the oldest (0);
    // PrivateExceptions::OutOfRange past the held samples. Sends nothing.
    Data* CumulativeGetByIndex(unsigned int index) const override { return AtIndex(fCumulative, index); }
    // The cumulative sample the server took at `timestampNs` (nanoseconds on
    // its clock); PrivateExceptions::OutOfRange when none was. Sends nothing.
    Data* CumulativeGetByTime(long long timestampNs) const override { return AtTime(fCumulative, timestampNs); }
    // The newest cumulative sample held; PrivateExceptions::OutOfRange when
    // none is. Sends nothing.
    Data* CumulativeLatestGet() const override
    {
        if (fCumulative.empty()) {
            throw OutOfRange("no cumulative sample");
        }
        return fCumulative.back().Get();
    }
    // The number of cumulative samples held, as of the last refresh; sends
    // nothing.
    std::size_t CumulativeLengthGet() const override { return fCumulative.size(); }

    // The interval samples held, oldest first, the running interval last
    // where the server lists it, as of the last refresh (a new list; the
    // samples stay the history's); sends nothing.
    std::vector<Data*> IntervalGet() const override { return Pointers(fInterval); }
    // The interval sample at that position from the oldest (0);
    // PrivateExceptions::OutOfRange past the held samples. Sends nothing.
    Data* IntervalGetByIndex(unsigned int index) const override { return AtIndex(fInterval, index); }
    // The interval sample the server took at `timestampNs` (nanoseconds on its
    // clock); PrivateExceptions::OutOfRange when none was. Sends nothing.
    Data* IntervalGetByTime(long long timestampNs) const override { return AtTime(fInterval, timestampNs); }
    // The newest closed interval: the one before the running (newest) one, or
    // the only one; the newest where the server lists closed intervals only
    // (a multi-session HTTP client's history). PrivateExceptions::OutOfRange
    // when no interval sample is held. Sends nothing.
    Data* IntervalLatestGet() const override
    {
        if (fInterval.empty()) {
            throw OutOfRange("no interval sample");
        }
        if constexpr (Self::kNewestIntervalRuns) {
            return fInterval[fInterval.size() >= 2 ? fInterval.size() - 2 : 0].Get();
        }
        return fInterval.back().Get();
    }
    // The number of interval samples held, as of the last refresh; sends
    // nothing.
    std::size_t IntervalLengthGet() const override { return fInterval.size(); }

    // The server's time of the last record merged, in nanoseconds on its
    // clock; 0 before one. Sends nothing.
    long long RefreshTimestampGet() const override { return fRefreshTimestamp; }

    // Destroys every sample held, interval and cumulative: a sample handed
    // out is gone from then on. The refresh time and the sampling values
    // stay. Sends nothing.
    void Clear()
    {
        if constexpr (Self::kCumulativeFirst) {
            Drop(fCumulative);
            Drop(fInterval);
        } else {
            DropAll();
        }
    }

    // Merges one record: interval samples first, then cumulative ones (or
    // the other way round, see kCumulativeFirst). A record holding what cannot
    // be true (Checks::ImpossibleIn) is refused as a malformed reply to the
    // history command and changes nothing.
    void AcceptResult(const Record& record)
    {
        self().RefuseRecordIf(Checks::ImpossibleIn(record));
        self().RefuseRecordIf(Self::RecordProblem(record));
        fRefreshTimestamp = record.refreshTimestamp;
        if constexpr (Self::kCumulativeFirst) {
            MergeAll(fCumulative, record.cumulative, ResultDataType::Cumulative);
            MergeAll(fInterval, record.interval, ResultDataType::Interval);
        } else {
            MergeAll(fInterval, record.interval, ResultDataType::Interval);
            MergeAll(fCumulative, record.cumulative, ResultDataType::Cumulative);
        }
    }

    void AppendToBatch(BatchType& batch) const { batch.append(*fRemoteId); }

protected:
    // Sends nothing: the concrete class refreshes once when it is complete.
    // `client` and `remoteId` belong to the owner, which outlives the history.
    SampleListHistory(AbstractObject& owner, const char* objectName, const Korbalux::RPC::Client& client,
                      const Korbalux::RPC::RemoteId& remoteId)
        : AbstractRefreshableResult(owner, objectName, client), fClient(&client), fRemoteId(&remoteId)
    {
    }
    // The same on the owner's connection, under the owner's remote id.
    SampleListHistory(Owner& owner, const char* objectName)
        : SampleListHistory(owner.NodeGet(), objectName, owner.getClient(), owner.getRemoteId())
    {
    }

    // ---- Hooks; Self hides the ones its family needs otherwise ----------------

    static constexpr bool kCachesSampling = true;
    static constexpr bool kMinusOneIsUnknown = false;
    // Whether a merge and Clear take the cumulative samples before the
    // interval ones (a failure in the first pass then leaves the second list
    // as it was).
    static constexpr bool kCumulativeFirst = false;
    // Whether the server's newest interval sample is the running one, which
    // IntervalLatestGet then passes over.
    static constexpr bool kNewestIntervalRuns = true;
    // Whether a failed lookup's OutOfRange names what was looked for (an
    // index, a time); without, it carries no information.
    static constexpr bool kOutOfRangeNamesValue = true;

    static std::optional<long long> ReceivedTimestamp(const Sample& received)
    {
        return TryGetCounter(received, Sample::key_type::Timestamp);
    }
    static std::optional<long long> HeldTimestamp(const Data& held)
    {
        return TryGetCounter(held.Counters(), Sample::key_type::Timestamp);
    }
    static void UpdateHeld(Data& held, const Sample& received) { held.update(received); }
    // What the family's own rules find wrong with a whole record (the text a
    // refusal carries), checked with ImpossibleIn before anything changes.
    static std::optional<std::string> RecordProblem(const Record& /*record*/) { return std::nullopt; }

    // Refuses the record being merged, as a malformed reply to the history
    // command the history sends, where `problem` says what is wrong with it.
    void RefuseRecordIf(const std::optional<std::string>& problem) const
    {
        Checks::RefuseIf<typename Commands::GetHistory>(*fClient, problem);
    }

    // A sample the policy dropped; MergeLatestInPlace drops none.
    void SampleDropped(std::optional<long long> /*receivedNs*/, const SamplePlacement& /*placement*/) {}

private:
    friend Batched;
    using Samples = std::vector<ChildObject<Data>>;
    // What some servers answer for a sampling value they do not know yet.
    static constexpr long long kUnknownAnswer = -1;

    Self& self() { return static_cast<Self&>(*this); }

    std::optional<Detail::SamplePlace> PlaceOf(const AbstractObject& sample) const final
    {
        if (const auto place = Detail::PlaceAmong(fCumulative, sample)) {
            return Detail::SamplePlace{"cumulative", *place};
        }
        if (const auto place = Detail::PlaceAmong(fInterval, sample)) {
            return Detail::SamplePlace{"interval", *place};
        }
        return std::nullopt;
    }

    static bool IsKnown(const std::optional<long long>& cache)
    {
        return Self::kCachesSampling && cache && !(Self::kMinusOneIsUnknown && *cache == kUnknownAnswer);
    }

    template <typename Cmd>
    long long Ask(std::optional<long long>& cache) const
    {
        if (IsKnown(cache)) {
            return *cache;
        }
        cache = fClient->template send<Cmd>(*fRemoteId);
        return *cache;
    }

    void MergeAll(Samples& list, const decltype(Record::cumulative)& received, ResultDataType type)
    {
        for (const Sample& sample : received) {
            Merge(list, sample, type);
        }
    }

    void Merge(Samples& list, const Sample& received, ResultDataType type)
    {
        const std::optional<long long> receivedNs = Self::ReceivedTimestamp(received);
        const SamplePlacement placement = MergePolicy::Place(
            list.size(), [&list](std::size_t n) { return Self::HeldTimestamp(*list[n].Get()); }, receivedNs);
        switch (placement.action) {
        case SamplePlacement::Action::Update:
            Self::UpdateHeld(*list[placement.index].Get(), received);
            return;
        case SamplePlacement::Action::Drop:
            self().SampleDropped(receivedNs, placement);
            return;
        case SamplePlacement::Action::Append:
            list.push_back(MakeChildObject<Data>(self(), received, type));
            return;
        }
    }

    static std::vector<Data*> Pointers(const Samples& list)
    {
        std::vector<Data*> pointers;
        pointers.reserve(list.size());
        for (const ChildObject<Data>& sample : list) {
            pointers.push_back(sample.Get());
        }
        return pointers;
    }

    template <typename Value>
    static PrivateExceptions::OutOfRange OutOfRange(const Value& lookedFor)
    {
        if constexpr (Self::kOutOfRangeNamesValue) {
            return PrivateExceptions::OutOfRange(lookedFor);
        }
        return PrivateExceptions::OutOfRange();
    }

    static Data* AtIndex(const Samples& list, unsigned int index)
    {
        if (index >= list.size()) {
            throw OutOfRange(index);
        }
        return list[index].Get();
    }

    static Data* AtTime(const Samples& list, long long timestampNs)
    {
        for (const ChildObject<Data>& sample : list) {
            if (Self::HeldTimestamp(*sample.Get()) == timestampNs) {
                return sample.Get();
            }
        }
        throw OutOfRange(timestampNs);
    }

    // Empties the list before the samples go, oldest first, so a sample's
    // Finalize never sees a half-emptied list.
    // Interval samples first: how the history goes.
    void DropAll()
    {
        Drop(fInterval);
        Drop(fCumulative);
    }

    static void Drop(Samples& list)
    {
        Samples dropped;
        dropped.swap(list);
        for (ChildObject<Data>& sample : dropped) {
            sample = ChildObject<Data>();
        }
    }

    const Korbalux::RPC::Client* fClient;
    const Korbalux::RPC::RemoteId* fRemoteId;
    mutable std::optional<long long> fIntervalDurationNs;
    mutable std::optional<long long> fBufferLength;
    long long fRefreshTimestamp = 0;
    Samples fCumulative;
    Samples fInterval;
};

} // namespace API
