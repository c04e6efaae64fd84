/*
 * Builds on SampleListHistory and refreshes once as the last step of construction.
 */
#include "api/results/FrameResultHistory.h"

namespace API {

FrameResultHistory::FrameResultHistory(Owner& owner) : SampleListHistory(owner, "FrameResultHistory") { RefreshImpl(); }

FrameResultHistory::~FrameResultHistory() = default;

} // namespace API
