#pragma once

// The handlers of an area's sampled results (a SampledResults of
// communication/commands/Command.h), registered in one place for every family
// that keeps a history: ports, streams and frames, the receive analysers.
//
// Family supplies, each throwing the object table's error for an id of
// another kind:
//     static Record counters(CommandContext&, const RemoteId&);     the counters now
//     static HistoryRecord history(CommandContext&, const RemoteId&);
//     static SamplingSettings& settings(CommandContext&, const RemoteId&);
//     static void setInterval(CommandContext&, const RemoteId&, long long ns);
// setInterval checks and stores the interval (SamplingSettings::setIntervalNs)
// and restarts the sampling as the family's history requires; the buffer
// length only changes the settings.
//
// Threads: the server's loop thread only.

#include "rpc/RemoteId.h"
#include "sim/CommandTable.h"
#include "sim/SimState.h"

namespace sim {

template <typename Results, typename Family>
void RegisterSampledResults(CommandTable& table)
{
    using Korbalux::RPC::RemoteId;
    table.addBatched<typename Results::GetCounters>(
        [](CommandContext& context, const RemoteId& id) { return Family::counters(context, id); });
    table.addBatched<typename Results::GetHistory>(
        [](CommandContext& context, const RemoteId& id) { return Family::history(context, id); });
    table.add<typename Results::GetIntervalDuration>(
        [](CommandContext& context, const RemoteId& id) { return Family::settings(context, id).intervalNs; });
    table.add<typename Results::SetIntervalDuration>(
        [](CommandContext& context, const RemoteId& id, long long ns) { Family::setInterval(context, id, ns); });
    table.add<typename Results::GetBufferLength>(
        [](CommandContext& context, const RemoteId& id) { return Family::settings(context, id).bufferLength; });
    table.add<typename Results::SetBufferLength>([](CommandContext& context, const RemoteId& id, long long length) {
        Family::settings(context, id).setBufferLength(length);
    });
    // The sampling settings, which only commands set: served between another
    // connection's catch-up turns.
    table.template readNoFigure<typename Results::GetIntervalDuration, typename Results::GetBufferLength>();
    table.template changeNoFigure<typename Results::GetCounters, typename Results::GetHistory>();
    // Only the histories start again.
    table.template changeOnlyLazyFigures<typename Results::SetIntervalDuration, typename Results::SetBufferLength>();
}

} // namespace sim
