#pragma once

// What no result record can hold, found before a record is taken (see
// api/core/ValueChecks.h): a count below zero in any counter map or sample of
// it, of every family whose counter-id table says which ids count
// (communication/CounterKind.h), a per-size or per-bucket count below zero, a
// latency histogram with more buckets than its BucketCount. ImpossibleIn(record)
// gives the first such problem as the text a refusal carries, or nothing.
//
// Figures that may be negative pass: latencies (the two ends' clocks may
// differ), time stamps, intervals, sizes, differences, flags, and counts that
// disagree with each other (more invalid frames than frames): each is read as
// it came.

#include <cstddef>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "api/core/ValueChecks.h"
#include "communication/ResultRecords.h"
#include "communication/commands/EchoCommands.h"

namespace API::Checks {

namespace Detail {

inline std::optional<std::string> SampleProblem(const Korbalux::Communication::Port::Snapshot& sample)
{
    if (std::optional<std::string> problem = NegativeCount(sample.unicast)) {
        return "unicast " + *problem;
    }
    if (std::optional<std::string> problem = NegativeCount(sample.broadcast)) {
        return "broadcast " + *problem;
    }
    return std::nullopt;
}

// A counter map; a sample of any other shape holds nothing checked here.
template <typename Sample>
std::optional<std::string> SampleProblem(const Sample& sample)
{
    if constexpr (requires(const typename Sample::key_type& id) { sample.find(id); }) {
        return NegativeCount(sample);
    } else {
        return std::nullopt;
    }
}

template <typename Sample>
std::optional<std::string> SamplesProblem(const std::vector<Sample>& samples, const char* kind)
{
    for (std::size_t n = 0; n < samples.size(); ++n) {
        if (std::optional<std::string> problem = SampleProblem(samples[n])) {
            return std::string(kind) + " sample " + std::to_string(n) + ": " + *problem;
        }
    }
    return std::nullopt;
}

// A latency histogram: its counters, and buckets that are counts and no more
// than the BucketCount it states (a record may carry fewer, or none).
inline std::optional<std::string> HistogramProblem(const Korbalux::Communication::Latency::Tracker::Counters& counters,
                                                   const std::vector<long long>& buckets)
{
    using Id = Korbalux::Communication::Latency::Tracker::CounterId;
    if (std::optional<std::string> problem = NegativeCount(counters)) {
        return problem;
    }
    const auto* stated = counters.find(Id::BucketCount);
    if (stated != nullptr && static_cast<long long>(buckets.size()) > *stated) {
        return std::to_string(buckets.size()) + " buckets, more than the BucketCount " + std::to_string(*stated);
    }
    for (std::size_t n = 0; n < buckets.size(); ++n) {
        if (std::optional<std::string> problem = Negative("bucket " + std::to_string(n), buckets[n])) {
            return problem;
        }
    }
    return std::nullopt;
}

} // namespace Detail

// A record of a shape not named below holds nothing checked here.
template <typename Record>
std::optional<std::string> ImpossibleIn(const Record&)
{
    return std::nullopt;
}

template <typename Sample>
std::optional<std::string> ImpossibleIn(const Korbalux::Communication::CounterHistory<Sample>& record)
{
    if (std::optional<std::string> problem = Detail::SamplesProblem(record.interval, "interval")) {
        return problem;
    }
    return Detail::SamplesProblem(record.cumulative, "cumulative");
}

// A record of counters (a snapshot of any family, with its time or without),
// and the records that carry counts per frame size besides.
template <typename Record>
requires requires(const Record& record) { record.counters; }
std::optional<std::string> ImpossibleIn(const Record& record)
{
    if (std::optional<std::string> problem = Detail::SampleProblem(record.counters)) {
        return problem;
    }
    if constexpr (requires { record.packetsPerFrameSize; }) {
        return NegativeSizeCount(record.packetsPerFrameSize);
    }
    return std::nullopt;
}

// A counter map on its own, as some families answer (an RTP session's sender
// counters).
template <typename Map>
requires requires(const Map& counters, const typename Map::key_type& id)
{
    counters.find(id);
    counters.keys();
}
std::optional<std::string> ImpossibleIn(const Map& counters) { return NegativeCount(counters); }

// One counter map per source (an RTP session's reception state).
template <typename Map>
std::optional<std::string> ImpossibleIn(const std::vector<Map>& perSource)
{
    for (std::size_t n = 0; n < perSource.size(); ++n) {
        if (std::optional<std::string> problem = Detail::SampleProblem(perSource[n])) {
            return "source " + std::to_string(n) + ": " + *problem;
        }
    }
    return std::nullopt;
}

inline std::optional<std::string> ImpossibleIn(const Korbalux::Communication::Port::Result& record)
{
    return Detail::SampleProblem(record.snapshot);
}

inline std::optional<std::string> ImpossibleIn(const Korbalux::Communication::Latency::Tracker::Result& record)
{
    return Detail::HistogramProblem(record.counters, record.buckets);
}

// A sample without its bucket list is checked without buckets; whether the
// lists pair with the samples is the history's to judge.
inline std::optional<std::string> ImpossibleIn(const Korbalux::Communication::Latency::Tracker::ResultHistory& record)
{
    const auto kindProblem = [](const auto& samples, const auto& bucketLists,
                                const char* kind) -> std::optional<std::string> {
        for (std::size_t n = 0; n < samples.size(); ++n) {
            const std::vector<long long> none;
            const std::vector<long long>& buckets = n < bucketLists.size() ? bucketLists[n] : none;
            if (std::optional<std::string> problem = Detail::HistogramProblem(samples[n], buckets)) {
                return std::string(kind) + " sample " + std::to_string(n) + ": " + *problem;
            }
        }
        return std::nullopt;
    };
    if (std::optional<std::string> problem = kindProblem(record.interval, record.intervalBuckets, "interval")) {
        return problem;
    }
    return kindProblem(record.cumulative, record.cumulativeBuckets, "cumulative");
}

// Echo requests and replies received and sent: four counts.
inline std::optional<std::string> ImpossibleIn(const Korbalux::Communication::Echo::Result& record)
{
    static constexpr const char* kNames[] = {"RxEchoRequests", "RxEchoReplies", "TxEchoRequests", "TxEchoReplies"};
    const auto& [rxRequests, rxReplies, txRequests, txReplies] = std::get<1>(record);
    const long long counts[] = {rxRequests, rxReplies, txRequests, txReplies};
    for (std::size_t n = 0; n < std::size(counts); ++n) {
        if (std::optional<std::string> problem = Negative(kNames[n], counts[n])) {
            return problem;
        }
    }
    return std::nullopt;
}

// `record` as it came, or the reply of Cmd refused as malformed (TechnicalError
// through the connection's mapper) when it holds what cannot be true; for a
// reader that takes a reply whole, with no result template around it.
template <typename Cmd, typename Record>
Record Possible(const Korbalux::RPC::Client& client, Record record)
{
    RefuseIf<Cmd>(client, ImpossibleIn(record));
    return record;
}

} // namespace API::Checks
