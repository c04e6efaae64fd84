/*
 * Constructs a stream's history and runs its first refresh before the constructor returns.
 */
#include "api/results/StreamResultHistory.h"

namespace API {

StreamResultHistory::StreamResultHistory(Owner& owner) : SampleListHistory(owner, "StreamResultHistory")
{
    RefreshImpl();
}

StreamResultHistory::~StreamResultHistory() = default;

} // namespace API
