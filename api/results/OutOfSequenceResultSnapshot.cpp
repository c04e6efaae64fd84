#include "api/results/OutOfSequenceResultSnapshot.h"

#include "api/results/OutOfSequenceResultHistory.h"
#include "api/rx/OutOfSequence.h"

namespace API {

OutOfSequenceResultSnapshot::OutOfSequenceResultSnapshot(OutOfSequence& owner)
    : CounterResultSnapshot(static_cast<AbstractObject&>(owner), "OutOfSequenceResultSnapshot", owner.getClient(),
                            owner.getRemoteId(), &OwnerHistoryInterval<OutOfSequence>)
{
}

OutOfSequenceResultSnapshot::~OutOfSequenceResultSnapshot() = default;

} // namespace API
