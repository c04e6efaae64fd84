#pragma once

// A history record (communication/ResultRecords.h: CounterHistory) written as
// wire bytes sample by sample as it is listed, for a reply listed over several
// runs of a request (sim/ServeLater.h): what the runs keep for one another is
// the bytes, not sample values and their tree. The samples go into one buffer
// in wire order (every interval sample, then every cumulative one) behind room
// for the heads, so that the run that replies makes the reply's payload of the
// record's own buffer, in place: a fresh buffer of megabytes costs more to
// fault in than the listing itself. The bytes are exactly those
// Serialize(Pack(...)) gives for the same samples (rpc/RecordEncoding.h).
//
// Threads: none of its own; a record is used by one thread at a time.

#include <cstddef>
#include <cstdint>
#include <string>

#include "common/PairedListMap.h"
#include "rpc/RecordEncoding.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/ResultCode.h"

namespace sim {

class EncodedHistory {
public:
    EncodedHistory();

    // The record's refresh timestamp (ns).
    void stamp(long long refreshTimestampNs) { refreshTimestampNs_ = refreshTimestampNs; }

    // Appends an interval sample; every one comes before the first cumulative
    // sample. A sample is a counter map (FastMap, StaticMap: its key list,
    // then its value list, as Pack writes every counter map) or of a type
    // rpc/RecordEncoding.h writes. Throws std::bad_alloc.
    template <typename Sample>
    void appendInterval(const Sample& sample)
    {
        write(sample);
        ++intervalCount_;
    }
    // Appends a cumulative sample.
    template <typename Sample>
    void appendCumulative(const Sample& sample)
    {
        if (cumulativeBegin_ == 0) {
            bytes_.append(kListHeadRoom, '\0');
            cumulativeBegin_ = bytes_.size();
        }
        write(sample);
        ++cumulativeCount_;
    }

    // Makes room at once for `samples` more samples about the size of the
    // last one (a quarter more), so that the buffer does not grow by copying
    // itself into fresh pages while it fills.
    void expect(std::size_t samples);

    std::size_t intervalCount() const { return intervalCount_; }
    std::size_t cumulativeCount() const { return cumulativeCount_; }

    // The record as the element of a list, written by copy (a batch of several
    // records, rpc/RecordEncoding.h's Form).
    std::size_t bodyBytes() const;
    std::uint8_t* writeBody(std::uint8_t* p) const;

    // The payload of a reply with result code `code` whose value is this
    // record (`batched`: a list of this record alone), made of the record's
    // own buffer, which it leaves empty. Throws std::bad_alloc.
    std::string takeReply(Korbalux::RPC::ResultCode code, bool batched);

private:
    // The longest heads before the interval samples: the reply's type (2) and
    // code element (16), a batch's list head (13), the record's element head
    // (11), its type (2), its timestamp element (16), and the interval list's
    // head (13).
    static constexpr std::size_t kHeadRoom = 2 + 16 + 13 + 11 + 2 + 16 + 13;
    // The longest head of a list of samples: its tag (1), length (10), type (2).
    static constexpr std::size_t kListHeadRoom = 13;

    template <typename Keys, typename Values>
    void write(const Korbalux::Communication::Detail::PairedListMap<Keys, Values>& counters)
    {
        namespace Canonical = Korbalux::RPC::Canonical;
        using Key = typename Keys::value_type;
        using Value = typename Values::value_type;
        const auto keys =
            Canonical::Numbers<Key>(counters.size(), [&counters](std::size_t i) { return counters.keys()[i]; });
        const auto values =
            Canonical::Numbers<Value>(counters.size(), [&counters](std::size_t i) { return counters.values()[i]; });
        const std::size_t body = Canonical::PairBodyBytes(keys, values);
        std::uint8_t* p = grow(1 + Canonical::VarintBytes(body) + body);
        *p++ = Canonical::kListTag;
        p = Canonical::WriteVarint(p, body);
        Canonical::WritePairBody(p, keys, values);
    }
    template <Korbalux::RPC::Canonical::Writable Sample>
    void write(const Sample& sample)
    {
        Korbalux::RPC::Canonical::WriteElement(grow(Korbalux::RPC::Canonical::ElementBytes(sample)), sample);
    }
    // Room for `bytes` more at the end, for one sample.
    std::uint8_t* grow(std::size_t bytes);

    std::size_t intervalBytes() const;
    std::size_t cumulativeBytes() const;

    long long refreshTimestampNs_ = 0;
    // kHeadRoom bytes, the interval samples, then (once the first cumulative
    // sample came) kListHeadRoom bytes and the cumulative samples.
    std::string bytes_;
    // Where the cumulative samples begin; 0 before the first one.
    std::size_t cumulativeBegin_ = 0;
    std::size_t intervalCount_ = 0;
    std::size_t cumulativeCount_ = 0;
    std::size_t lastSampleBytes_ = 0;
};

// The record's value tree, read back from its bytes: for a reply that goes
// through its tree (one a fault changes, sim/Dispatcher.cpp). Throws what
// Deserialize throws (rpc/Serialization.h).
Korbalux::RPC::RecursiveAttribute Pack(const EncodedHistory& record);

} // namespace sim

namespace Korbalux::RPC::Canonical {

template <>
struct Form<sim::EncodedHistory> {
    static std::size_t bodyBytes(const sim::EncodedHistory& record) { return record.bodyBytes(); }
    static std::uint8_t* writeBody(std::uint8_t* p, const sim::EncodedHistory& record) { return record.writeBody(p); }
};

} // namespace Korbalux::RPC::Canonical
