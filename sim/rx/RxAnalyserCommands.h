#pragma once

// The commands every receive analyser family shares, written once: creation on
// a port, destruction, the filter, the clearing of the counters, and for tagged
// families the nine tag settings. A family names its command types in a traits
// struct (Create, Destroy, SetFilter, ClearCounters; SetTagFormat ...
// GetTagPosition for the tag commands) and its analyser kind (sim/rx/).
//
// An analyser belongs to its port's connection and goes with its port. A
// filter the server cannot compile is refused with BadFilter and the previous
// one stays; setting a filter keeps the counters (clients clear them with
// ClearCounters where they want to).

#include <cstdint>
#include <string>

#include "communication/FrameTagRecords.h"
#include "communication/ReceiveTagRecords.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"

namespace sim {

template <typename Family, typename Analyser>
void RegisterAnalyserCommands(CommandTable& table)
{
    using Korbalux::RPC::RemoteId;
    table.add<typename Family::Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        return context.state.objects().createChild<Analyser>(port, port.owner(), context.state.traffic(), portId).id();
    });
    table.add<typename Family::Destroy>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<Analyser>(id);
        context.state.objects().destroy(id);
    });
    table.addOn<typename Family::SetFilter, Analyser>(
        [](CommandContext&, Analyser& analyser, const std::string& filter) { analyser.setFilter(filter); });
    table.addOn<typename Family::ClearCounters, Analyser>(
        [](CommandContext&, Analyser& analyser) { analyser.clear(); });
}

template <typename Family, typename Analyser>
void RegisterTagCommands(CommandTable& table)
{
    table.addOn<typename Family::SetTagFormat, Analyser>(
        [](CommandContext&, Analyser& analyser, const packet::TagFormat& format) { analyser.tag().setFormat(format); });
    table.addOn<typename Family::SetTagMetrics, Analyser>(
        [](CommandContext&, Analyser& analyser, const packet::TagMetrics& metrics) {
            analyser.tag().setMetrics(metrics);
        });
    table.addOn<typename Family::SetTagPosition, Analyser>(
        [](CommandContext&, Analyser& analyser, std::int32_t position) { analyser.tag().setPosition(position); });
    table.addOn<typename Family::SetDefaultTagFormat, Analyser>(
        [](CommandContext&, Analyser& analyser) { analyser.tag().defaultFormat(); });
    table.addOn<typename Family::SetDefaultTagMetrics, Analyser>(
        [](CommandContext&, Analyser& analyser) { analyser.tag().defaultMetrics(); });
    table.addOn<typename Family::SetDefaultTagPosition, Analyser>(
        [](CommandContext&, Analyser& analyser) { analyser.tag().defaultPosition(); });
    table.addOn<typename Family::GetTagFormat, Analyser>(
        [](CommandContext&, const Analyser& analyser) { return packet::ReceivedTagFormat{analyser.tag().format()}; });
    table.addOn<typename Family::GetTagMetrics, Analyser>(
        [](CommandContext&, const Analyser& analyser) { return analyser.tag().metrics(); });
    table.addOn<typename Family::GetTagPosition, Analyser>(
        [](CommandContext&, const Analyser& analyser) { return analyser.tag().position(); });
}

} // namespace sim
