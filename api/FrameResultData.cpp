/*
 * Hands one set of frame counters, its type and the owning history to CounterResultData, adding no
 * behaviour itself.
 */
#include "api/FrameResultData.h"

#include "api/FrameResultHistory.h"

namespace API {

FrameResultData::FrameResultData(FrameResultHistory& history, const Korbalux::Communication::Frame::Counters& counters,
                                 ResultDataType type)
    : CounterResultData(history, counters, type, "FrameResultData")
{
}

FrameResultData::~FrameResultData() = default;

} // namespace API
