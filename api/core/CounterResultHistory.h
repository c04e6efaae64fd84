#pragma once

// The history class template behind StreamResultHistory and
// FrameResultHistory: the sampled counters of one server object.
//
// The server samples the object once per sampling interval and keeps a bounded
// buffer of cumulative and interval samples, the running sample last. A reply
// lists each closed sample once: those closed since the previous reply (the
// first of them the one that was running then), then the running one. Every
// refresh merges the reply into two local lists (oldest first) that grow
// until Clear or a change of the sampling interval empties them:
//   - a received sample whose timestamp equals that of the last held sample of
//     its list is the newer state of that sample and updates it in place;
//   - any other received sample is appended (only the last held sample is
//     compared, so a sample a server listed twice would be held twice).
// Timestamps are compared only when both samples carry one: a sample without
// a timestamp is appended as it came and never blocks later merges.
//
// Commands (the Family's types, each addressed by the owner's remote id):
// GetHistory (also batched), GetIntervalDuration / SetIntervalDuration,
// GetBufferLength / SetBufferLength. The two sampling values are cached after
// the first answer other than -1; the setters store the value once the server
// accepted it, and SetIntervalDuration drops every local sample.
//
// Sample pointers handed out stay valid until Clear, a successful
// SetIntervalDuration, or the history's destruction. Lookups that find
// nothing throw PrivateExceptions::OutOfRange.
// Threads: the API thread only; every remote call blocks until its reply.

#include <cstddef>
#include <memory>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/CounterLookup.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RefreshableResult.h"
#include "api/core/ResultDataType.h"
#include "api/core/ResultInterfaces.h"
#include "common/Duration.h"
#include "rpc/Client.h"
#include "rpc/RemoteId.h"

namespace API {

// Self: the concrete history; Data: its sample class, constructed as
// Data(Self&, const Map&, ResultDataType); Family: the command types.
template <typename Self, typename Data, typename Family>
class CounterResultHistory : public AbstractRefreshableResult,
                             private RefreshableResultImpl<Self, typename Family::GetHistory>,
                             public ResultHistory<Data> {
    using Batched = RefreshableResultImpl<Self, typename Family::GetHistory>;

public:
    using Record = typename Family::GetHistory::result_type;
    using Map = typename decltype(Record::cumulative)::value_type;
    using BatchType = typename Batched::BatchType;

    // Drops the interval samples, then the cumulative ones.
    ~CounterResultHistory() override { Release(); }

    // Registers "Sampling.IntervalDuration", "Sampling.BufferLength" (both ask
    // the server while not cached) and "Refresh.Timestamp".
    bool Initialize() override
    {
        RegisterAttribute("Sampling.IntervalDuration", [this] { return Duration(SamplingIntervalDurationGet()); });
        RegisterAttribute("Sampling.BufferLength", [this] { return SamplingBufferLengthGet(); });
        RegisterAttribute("Refresh.Timestamp", [this] { return Duration(RefreshTimestampGet()); });
        return AbstractRefreshableResult::Initialize();
    }

    // Drops the samples; sends nothing.
    bool Finalize() override
    {
        Release();
        return AbstractRefreshableResult::Finalize();
    }

    // One request, awaited; the record is read whole before anything changes.
    void RefreshImpl() override { AcceptResult(fClient->template send<typename Family::GetHistory>(*fRemoteId)); }

    long long SamplingIntervalDurationGet() const override
    {
        return Cached<typename Family::GetIntervalDuration>(fIntervalDurationNs);
    }
    void SamplingIntervalDurationSet(long long durationNs) override
    {
        fClient->template send<typename Family::SetIntervalDuration>(*fRemoteId, durationNs);
        fIntervalDurationNs = durationNs;
        Clear();
    }
    long long SamplingBufferLengthGet() const override
    {
        return Cached<typename Family::GetBufferLength>(fBufferLength);
    }
    void SamplingBufferLengthSet(long long length) override
    {
        fClient->template send<typename Family::SetBufferLength>(*fRemoteId, length);
        fBufferLength = length;
    }

    std::vector<Data*> CumulativeGet() const override { return Pointers(fCumulative); }
    Data* CumulativeGetByIndex(unsigned int index) const override { return AtIndex(fCumulative, index); }
    Data* CumulativeGetByTime(long long timestampNs) const override { return AtTime(fCumulative, timestampNs); }
    Data* CumulativeLatestGet() const override
    {
        if (fCumulative.empty()) {
            throw PrivateExceptions::OutOfRange("no cumulative sample");
        }
        return fCumulative.back().Get();
    }
    std::size_t CumulativeLengthGet() const override { return fCumulative.size(); }

    std::vector<Data*> IntervalGet() const override { return Pointers(fInterval); }
    Data* IntervalGetByIndex(unsigned int index) const override { return AtIndex(fInterval, index); }
    Data* IntervalGetByTime(long long timestampNs) const override { return AtTime(fInterval, timestampNs); }
    Data* IntervalLatestGet() const override
    {
        if (fInterval.empty()) {
            throw PrivateExceptions::OutOfRange("no interval sample");
        }
        return fInterval[fInterval.size() >= 2 ? fInterval.size() - 2 : 0].Get();
    }
    std::size_t IntervalLengthGet() const override { return fInterval.size(); }

    long long RefreshTimestampGet() const override { return fRefreshTimestamp; }

    // Drops every local sample; the refresh time and the sampling values stay.
    // Sends nothing.
    void Clear()
    {
        Drop(fCumulative);
        Drop(fInterval);
    }

    // Merges one record: cumulative samples first, then interval samples.
    void AcceptResult(const Record& record)
    {
        fRefreshTimestamp = record.refreshTimestamp;
        for (const Map& sample : record.cumulative) {
            Merge(fCumulative, sample, ResultDataType::Cumulative);
        }
        for (const Map& sample : record.interval) {
            Merge(fInterval, sample, ResultDataType::Interval);
        }
    }

    void AppendToBatch(BatchType& batch) const { batch.append(*fRemoteId); }

protected:
    // Sends nothing: the concrete class refreshes once when it is complete.
    CounterResultHistory(AbstractObject& owner, const char* objectName, const Korbalux::RPC::Client& client,
                         const Korbalux::RPC::RemoteId& remoteId)
        : AbstractRefreshableResult(owner, objectName), fClient(&client), fRemoteId(&remoteId)
    {
    }

private:
    friend Batched;
    using Samples = std::vector<ChildObject<Data>>;
    // A sampling value the server has not given yet.
    static constexpr long long kUnknown = -1;

    template <typename Cmd>
    long long Cached(long long& cache) const
    {
        if (cache == kUnknown) {
            cache = fClient->template send<Cmd>(*fRemoteId);
        }
        return cache;
    }

    void Merge(Samples& list, const Map& received, ResultDataType type)
    {
        if (!list.empty()) {
            using Id = typename Map::key_type;
            Data& last = *list.back().Get();
            const auto receivedTime = TryGetCounter(received, Id::Timestamp);
            if (receivedTime && receivedTime == TryGetCounter(last.Counters(), Id::Timestamp)) {
                last.update(received);
                return;
            }
        }
        list.push_back(MakeChildObject<Data>(static_cast<Self&>(*this), received, type));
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

    static Data* AtIndex(const Samples& list, unsigned int index)
    {
        if (index >= list.size()) {
            throw PrivateExceptions::OutOfRange(index);
        }
        return list[index].Get();
    }

    static Data* AtTime(const Samples& list, long long timestampNs)
    {
        using Id = typename Map::key_type;
        for (const ChildObject<Data>& sample : list) {
            if (TryGetCounter(sample.Get()->Counters(), Id::Timestamp) == timestampNs) {
                return sample.Get();
            }
        }
        throw PrivateExceptions::OutOfRange(timestampNs);
    }

    static void Drop(Samples& list)
    {
        Samples dropped;
        dropped.swap(list);
    }

    void Release()
    {
        Drop(fInterval);
        Drop(fCumulative);
    }

    const Korbalux::RPC::Client* fClient;
    const Korbalux::RPC::RemoteId* fRemoteId;
    mutable long long fIntervalDurationNs = kUnknown;
    mutable long long fBufferLength = kUnknown;
    long long fRefreshTimestamp = 0;
    Samples fCumulative;
    Samples fInterval;
};

} // namespace API
