#include "api/results/OutOfSequenceResultHistory.h"

#include "api/rx/OutOfSequence.h"

namespace API {

OutOfSequenceResultHistory::OutOfSequenceResultHistory(OutOfSequence& owner)
    : SampleListHistory(static_cast<AbstractObject&>(owner), "OutOfSequenceBasicResultHistory", owner.getClient(),
                        owner.getRemoteId())
{
    RefreshImpl();
}

OutOfSequenceResultHistory::~OutOfSequenceResultHistory() = default;

void OutOfSequenceResultHistory::RegisterHistoryAttributes()
{
    RegisterAttribute("Refresh.Timestamp", [this] { return Duration(RefreshTimestampGet()); });
    RegisterAttribute("Sampling.Duration", [this] { return Duration(SamplingIntervalDurationGet()); });
    RegisterAttribute("Sampling.BufferLength", [this] { return SamplingBufferLengthGet(); });
}

} // namespace API
