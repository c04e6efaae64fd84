/*
 * Passes one sample record and its kind, interval or cumulative, to the shared counter base,
 * together with the object name.
 */
#include "api/results/StreamResultData.h"

#include "api/results/StreamResultHistory.h"

namespace API {

StreamResultData::StreamResultData(StreamResultHistory& history,
                                   const Korbalux::Communication::Stream::Counters& counters, ResultDataType type)
    : CounterResultData(history, counters, type, "StreamResultData")
{
}

StreamResultData::~StreamResultData() = default;

} // namespace API
