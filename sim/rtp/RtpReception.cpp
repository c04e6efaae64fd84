/*
 * Judges arriving RTP packets by the sequence rules of RFC 3550 and derives jitter, loss and
 * report figures from them. A source starts with FirstHeard, whose own packet must still go
 * through SequenceCounts; CountArrival adds the timing, and ReportBlock sums up the interval since
 * the previous block. All state lives in the RtpSource passed in.
 */
#include "sim/rtp/RtpReception.h"

#include <algorithm>
#include <cmath>

namespace sim {

namespace {

constexpr std::uint32_t kSequenceModulus = 1u << 16;
constexpr std::uint32_t kMaxDropout = 3000;
constexpr std::uint32_t kMaxMisorder = 100;
constexpr std::uint32_t kMinSequential = 2;

// A.1's init_seq: the source starts over at `first`.
void RestartSequence(RtpSource& source, std::uint16_t first)
{
    source.baseSeq = first;
    source.maxSeq = first;
    // 65537 lies outside the 16-bit range, so no sequence number can match it.
    source.badSeq = kSequenceModulus + 1;
    source.cycles = 0;
    source.received = 0;
    source.receivedPrior = 0;
    source.expectedPrior = 0;
}

} // namespace

Korbalux::Communication::RTP::InboundResult RtpSource::counters() const
{
    using Id = Korbalux::Communication::RTP::InboundResultId;
    Korbalux::Communication::RTP::InboundResult map;
    map[Id::Ssrc] = ssrc;
    map[Id::MaxSeq] = maxSeq;
    // `cycles` holds multiples of 65536, ready to be added to `maxSeq`; only here is it a count of
    // wraps.
    map[Id::SeqCycles] = cycles / kSequenceModulus;
    map[Id::BaseSeq] = baseSeq;
    map[Id::BadSeq] = badSeq;
    map[Id::Probation] = probation;
    map[Id::Received] = received;
    map[Id::PayloadBytesReceived] = payloadBytes;
    map[Id::BadPacketsReceived] = badPackets;
    map[Id::Misordered] = misordered;
    map[Id::ExpectedPrior] = expectedPrior;
    map[Id::ReceivedPrior] = receivedPrior;
    map[Id::InterArrivalJitter] = std::llround(jitterNs);
    map[Id::Transit] = transit;
    map[Id::TimestampWraparounds] = timestampWraps;
    map[Id::TimestampPrior] = timestampPrior;
    return map;
}

} // namespace sim

namespace sim::rtp {

RtpSource FirstHeard(std::uint32_t ssrc, std::uint16_t seq)
{
    RtpSource fresh;
    fresh.ssrc = ssrc;
    fresh.baseSeq = seq;
    // One before `seq`, so that the same packet passes as the expected successor; 0 gives 65535.
    fresh.maxSeq = static_cast<std::uint16_t>(seq - 1);
    fresh.badSeq = kSequenceModulus + 1;
    fresh.probation = kMinSequential;
    return fresh;
}

bool SequenceCounts(RtpSource& s, std::uint16_t seq)
{
    // Forward distance modulo 65536: from 65534 to 1 it is 3. A duplicate gives 0 and takes the
    // in-order branch.
    const std::uint16_t delta = static_cast<std::uint16_t>(seq - s.maxSeq);
    if (s.probation > 0) {
        if (seq == static_cast<std::uint16_t>(s.maxSeq + 1)) {
            --s.probation;
            s.maxSeq = seq;
            if (s.probation == 0) {
                // The sequence begins at the packet that ends probation, so the earlier one is
                // never expected or reported lost.
                RestartSequence(s, seq);
                return true;
            }
            return false;
        }
        s.probation = kMinSequential - 1;
        s.maxSeq = seq;
        return false;
    }
    if (delta < kMaxDropout) {
        // Ahead yet numerically smaller means a wrap, as from 65535 to 2.
        if (seq < s.maxSeq) {
            s.cycles += kSequenceModulus;
        }
        s.maxSeq = seq;
    } else if (delta <= kSequenceModulus - kMaxMisorder) {
        // A large jump is believed only when its successor follows: after 1000, packet 30000 is
        // refused and 30001 restarts the source.
        if (seq != s.badSeq) {
            s.badSeq = (seq + 1) & (kSequenceModulus - 1);
            ++s.badPackets;
            return false;
        }
        RestartSequence(s, seq);
    } else {
        ++s.misordered;
    }
    return true;
}

void CountArrival(RtpSource& s, std::uint32_t timestamp, long long arrivalNs, double clockHz)
{
    // At 90 kHz a 64-bit product would overflow after about 28 hours.
    const long long arrivalUnits = static_cast<long long>(static_cast<__int128>(arrivalNs) *
                                                          static_cast<__int128>(std::llround(clockHz)) / 1000000000);
    const long long transit = arrivalUnits - timestamp;
    if (s.haveTransit) {
        // The signed 32-bit difference survives a timestamp wrap. At 8 kHz a step of 160 is 20 ms;
        // arriving 21 ms apart, the deviation is 1,000,000 ns and raises a jitter of 0 to 62,500.
        const double timestampStepNs =
            static_cast<double>(static_cast<std::int32_t>(timestamp - s.timestampPrior)) * 1e9 / clockHz;
        const double d = static_cast<double>(arrivalNs - s.previousArrivalNs) - timestampStepNs;
        s.jitterNs += (std::fabs(d) - s.jitterNs) / 16.0;
    }
    // Only a drop of over half the range is a wrap; a smaller one is a late packet.
    if (s.haveTimestamp && timestamp < s.timestampPrior && s.timestampPrior - timestamp > 0x80000000u) {
        ++s.timestampWraps;
    }
    s.transit = transit;
    s.haveTransit = true;
    s.haveTimestamp = true;
    s.previousArrivalNs = arrivalNs;
    s.timestampPrior = timestamp;
}

Korbalux::Communication::RTCP::ReceiverDetails ReportBlock(RtpSource& source, double clockHz)
{
    const std::uint32_t extendedMax = source.cycles + source.maxSeq;
    const long long expected = static_cast<long long>(extendedMax) - source.baseSeq + 1;
    long long lost = expected - source.received;
    // Limits the loss to a signed 24-bit value; duplicates can make it negative.
    lost = std::clamp<long long>(lost, -0x800000, 0x7fffff);
    const long long expectedInterval = expected - source.expectedPrior;
    const long long receivedInterval = static_cast<long long>(source.received) - source.receivedPrior;
    // Each call closes the interval, so a second call straight after reports no loss fraction.
    source.expectedPrior = static_cast<std::uint32_t>(expected);
    source.receivedPrior = source.received;
    const long long lostInterval = expectedInterval - receivedInterval;
    // In 256ths: 20 expected and 15 received give 64, reported as 0.25.
    const long long fraction = expectedInterval == 0 || lostInterval <= 0 ? 0 : (lostInterval << 8) / expectedInterval;
    Korbalux::Communication::RTCP::ReceiverDetails block;
    block.ssrc = source.ssrc;
    block.remoteJitter = std::llround(source.jitterNs * clockHz / 1e9);
    block.remotePacketLoss = lost;
    block.remoteFractionLoss = static_cast<double>(fraction) / 256.0;
    block.remoteExtendedHighestSequence = extendedMax;
    return block;
}

long long NtpMiddle(long long ns)
{
    // Shifts the seconds from the 1970 epoch to NTP's 1900. Half a second after the 1970 epoch
    // gives 0x7e808000: the low 16 bits of the seconds, then the top 16 of the fraction.
    const std::uint64_t seconds = static_cast<std::uint64_t>(ns / 1000000000) + 2208988800ULL;
    const std::uint64_t fraction =
        static_cast<std::uint64_t>((static_cast<unsigned __int128>(ns % 1000000000) << 32) / 1000000000);
    return static_cast<long long>(((seconds & 0xffff) << 16) | (fraction >> 16));
}

} // namespace sim::rtp
