/*
 * Passes one counter sample, its history and its type on to CounterResultData, together with the
 * object's type name.
 */
#include "api/results/FrameResultData.h"

#include "api/results/FrameResultHistory.h"

namespace API {

FrameResultData::FrameResultData(FrameResultHistory& history, const Korbalux::Communication::Frame::Counters& counters,
                                 ResultDataType type)
    : CounterResultData(history, counters, type, "FrameResultData")
{
}

FrameResultData::~FrameResultData() = default;

} // namespace API
