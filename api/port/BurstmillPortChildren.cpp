// The port's child families: one list each, the same three operations.

#include "api/port/BurstmillPort.h"

#include "api/port/BurstmillPortImpl.h"
#include "api/rx/LatencyBasic.h"
#include "api/rx/LatencyDistribution.h"
#include "api/stream/Stream.h"

namespace API {

Stream* BurstmillPort::TxStreamAdd() { return fImpl->streams.Add(*this); }
std::vector<Stream*> BurstmillPort::TxStreamGet() { return fImpl->streams.Get(); }
void BurstmillPort::TxStreamRemove(Stream& stream) { fImpl->streams.Remove(stream); }

LatencyBasic* BurstmillPort::RxLatencyBasicAdd() { return fImpl->latencyBasics.Add(*this); }
std::vector<LatencyBasic*> BurstmillPort::RxLatencyBasicGet() { return fImpl->latencyBasics.Get(); }
void BurstmillPort::RxLatencyBasicRemove(LatencyBasic& analyser) { fImpl->latencyBasics.Remove(analyser); }

LatencyDistribution* BurstmillPort::RxLatencyDistributionAdd() { return fImpl->latencyDistributions.Add(*this); }
std::vector<LatencyDistribution*> BurstmillPort::RxLatencyDistributionGet()
{
    return fImpl->latencyDistributions.Get();
}
void BurstmillPort::RxLatencyDistributionRemove(LatencyDistribution& analyser)
{
    fImpl->latencyDistributions.Remove(analyser);
}

} // namespace API
