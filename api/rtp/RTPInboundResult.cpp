/*
 * Serves one source's reception counters from a map copied at construction, so reading a value
 * costs no request. Each getter names one counter id and goes through Impl::Get, then returns the
 * 64-bit value whole, cuts it with Low32 or, for the jitter, scales it to seconds. The description
 * table points at these same getters, so a described value and a read one pass through the same
 * conversion.
 */
#include "api/rtp/RTPInboundResult.h"

#include <cstdint>

#include "api/core/CounterLookup.h"
#include "api/rtp/RTPSessionInfo.h"

namespace API {

namespace {

using InboundId = Korbalux::Communication::RTP::InboundResultId;

// The low 32 bits, as the server's 32-bit state variables are.
int Low32(long long value) { return static_cast<int>(static_cast<std::uint32_t>(value)); }

} // namespace

struct RTPInboundResult::Impl {
    Impl(RTPSessionInfo& info, const Counters& counters) : info(info), counters(counters) {}

    // The one path to the map: a missing counter shows up when it is read, not when the object is
    // made.
    long long Get(InboundId id) const { return GetCounter(counters, id); }

    RTPSessionInfo& info;
    // Held by value because the caller's list is short-lived: RTPSessionInfo::InboundResultGet
    // drops the fetched records when it returns.
    const Counters counters;
};

RTPInboundResult::RTPInboundResult(RTPSessionInfo& parent, const Counters& counters)
    : AbstractObject(parent, "Inbound"), fImpl(std::make_unique<Impl>(parent, counters))
{
}

RTPInboundResult::~RTPInboundResult() = default;

bool RTPInboundResult::Initialize() { return AbstractObject::Initialize(); }
bool RTPInboundResult::Finalize() { return AbstractObject::Finalize(); }

const AttributeTable& RTPInboundResult::DescriptionAttributes() const
{
    using R = RTPInboundResult;
    // Built at the first call and shared by all instances, which works because the entries are
    // member pointers, not values.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<R>({
        {"SSRC", &R::SSRCGet},
        {"MaxSeq", &R::MaxSequenceNumberGet},
        {"SeqCycleCount", &R::NumberOfSequenceCyclesGet},
        {"BaseSeq", &R::BaseSequenceNumberGet},
        {"BadSeq", &R::LastBadSequenceNumberGet},
        {"Probation", &R::ProbationGet},
        {"Received", &R::PacketsReceivedGet},
        {"BadReceived", &R::BadPacketsReceivedGet},
        {"Misordered", &R::MisorderedPacketsReceivedGet},
        {"ExpectedPrior", &R::PriorExpectedGet},
        {"ReceivedPrior", &R::PriorRecievedGet},
        {"InterArrivalJitter", &R::InterArrivalJitterGet},
        {"Transit", &R::TransitGet},
        {"TimestampWraparounds", &R::TimestampWrapAroundsGet},
        {"TimestampPrior", &R::TimestampPriorGet},
    });
    return table;
}

// Returned whole, so 4294967295 stays positive here while RTPProtocol::LocalSSRCGet gives -1 for
// it; cut both to 32 bits before comparing them.
long long RTPInboundResult::SSRCGet() const { return fImpl->Get(InboundId::Ssrc); }
// Low32 keeps bits, not magnitude: a counter of 4294967295 reads -1 and one of 4294967296 reads 0.
int RTPInboundResult::MaxSequenceNumberGet() const { return Low32(fImpl->Get(InboundId::MaxSeq)); }
long long RTPInboundResult::NumberOfSequenceCyclesGet() const { return fImpl->Get(InboundId::SeqCycles); }
int RTPInboundResult::BaseSequenceNumberGet() const { return Low32(fImpl->Get(InboundId::BaseSeq)); }
int RTPInboundResult::LastBadSequenceNumberGet() const { return Low32(fImpl->Get(InboundId::BadSeq)); }
int RTPInboundResult::ProbationGet() const { return Low32(fImpl->Get(InboundId::Probation)); }
int RTPInboundResult::PacketsReceivedGet() const { return Low32(fImpl->Get(InboundId::Received)); }
long long RTPInboundResult::PayloadBytesReceivedGet() const { return fImpl->Get(InboundId::PayloadBytesReceived); }
long long RTPInboundResult::BadPacketsReceivedGet() const { return fImpl->Get(InboundId::BadPacketsReceived); }
long long RTPInboundResult::MisorderedPacketsReceivedGet() const { return fImpl->Get(InboundId::Misordered); }
int RTPInboundResult::PriorExpectedGet() const { return Low32(fImpl->Get(InboundId::ExpectedPrior)); }
int RTPInboundResult::PriorRecievedGet() const { return Low32(fImpl->Get(InboundId::ReceivedPrior)); }
double RTPInboundResult::InterArrivalJitterGet() const
{
    // The counter is taken as nanoseconds: 2500000 reads as 0.0025.
    return static_cast<double>(fImpl->Get(InboundId::InterArrivalJitter)) / 1000000000.0;
}
long long RTPInboundResult::TransitGet() const { return fImpl->Get(InboundId::Transit); }
long long RTPInboundResult::TimestampWrapAroundsGet() const { return fImpl->Get(InboundId::TimestampWraparounds); }
long long RTPInboundResult::TimestampPriorGet() const { return fImpl->Get(InboundId::TimestampPrior); }

} // namespace API
