/*
 * Supplies the port-specific steps of the timestamp merge that the base history runs on each
 * refresh: reading the time of a received or held sample, updating a held sample in place, and
 * logging a dropped one. Both times come from the unicast counters, so they can be compared
 * directly. The constructor refreshes once, so a new history already holds what the server had.
 */
#include "api/results/BurstmillPortResultHistory.h"

#include <optional>
#include <string>

#include "api/core/PrivateExceptions.h"
#include "common/Duration.h"
#include "common/Logger.h"
#include "rpc/Client.h"

namespace API {

namespace Port = Korbalux::Communication::Port;

namespace {

void WarnDropped(const std::string& text)
{
    // The level is checked first, so no log helper is built while warnings are off.
    if (Korbalux::Logging::Detail::IsAllowed(Korbalux::Logging::WARNING)) {
        Korbalux::Logging::Detail::LogHelper helper(Korbalux::Logging::WARNING);
        helper.ss() << "BurstmillPort History: " << text;
    }
}

} // namespace

BurstmillPortResultHistory::BurstmillPortResultHistory(Owner& port)
    : SampleListHistory(port, "BurstmillPortResultHistory")
{
    // The class's own destructor does not run when its constructor throws. Clear therefore drops
    // whatever a partial refresh stored while the history those samples refer to is still whole.
    try {
        RefreshImpl();
    } catch (...) {
        Clear();
        throw;
    }
}

BurstmillPortResultHistory::~BurstmillPortResultHistory() = default;

const AttributeTable& BurstmillPortResultHistory::DescriptionAttributes() const
{
    static const AttributeTable table = SampleListHistory::DescriptionAttributes().With<BurstmillPortResultHistory>({
        {"Refresh.Timestamp", &BurstmillPortResultHistory::RefreshTimestampGet},
        {"Sampling.IntervalDuration",
         [](const BurstmillPortResultHistory& self) { return Duration(self.SamplingIntervalDurationGet()); }},
        {"Sampling.BufferLength", &BurstmillPortResultHistory::SamplingBufferLengthGet},
    });
    return table;
}

std::optional<long long> BurstmillPortResultHistory::ReceivedTimestamp(const Port::Snapshot& received)
{
    return TryGetCounter(received.unicast, Korbalux::Communication::Trigger::CounterId::Timestamp);
}

std::optional<long long> BurstmillPortResultHistory::HeldTimestamp(const BurstmillPortResultData& held)
{
    // A missing timestamp becomes an empty optional, the same form ReceivedTimestamp returns;
    // other exceptions pass through.
    try {
        return held.TimestampGet();
    } catch (const PrivateExceptions::CounterUnavailable&) {
        return std::nullopt;
    }
}

void BurstmillPortResultHistory::UpdateHeld(BurstmillPortResultData& held, const Port::Snapshot& received)
{
    held.UpdateCounters(received);
}

// Timestamps are compared only when both samples carry one: a sample the
// server sent without a timestamp cannot be placed in time and is dropped,
// so a stored sample always has one and never stops later merges.
void BurstmillPortResultHistory::SampleDropped(std::optional<long long> time, const SamplePlacement& placement)
{
    if (!time) {
        WarnDropped("Cannot insert received snapshot without a timestamp");
        return;
    }
    // Dropped with a timestamp: a stored sample is newer.
    const std::optional<long long>& laterTime = placement.laterNs;
    // With stored samples at 300 and 700, a received one at 500 is reported as before the stored
    // 700. Were 700 the first stored sample, beforeFirst would select the other text.
    if (laterTime) {
        if (!placement.beforeFirst) {
            WarnDropped("Cannot insert received snapshot @ " + std::to_string(*time) +
                        "[ns] before stored snapshot @ " + std::to_string(*laterTime) + "[ns]");
            return;
        }
        WarnDropped("Cannot insert received snapshot @ " + std::to_string(*time) +
                    "[ns] before first stored snapshot @ " + std::to_string(*laterTime) + "[ns]");
    }
}

} // namespace API
