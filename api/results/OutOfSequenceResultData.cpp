/*
 * Builds one out-of-sequence sample by passing its history, counters and type to
 * CounterResultData; its counter getters come from OutOfSequenceCountersFromMap, chosen through
 * the CounterGetters specialisation.
 */
#include "api/results/OutOfSequenceResultData.h"

#include "api/results/OutOfSequenceResultHistory.h"

namespace API {

OutOfSequenceResultData::OutOfSequenceResultData(OutOfSequenceResultHistory& history,
                                                 const Korbalux::Communication::OutOfSequence::Counters& counters,
                                                 ResultDataType type)
    : CounterResultData(history, counters, type, "OutOfSequenceResultData")
{
}

OutOfSequenceResultData::~OutOfSequenceResultData() = default;

} // namespace API
