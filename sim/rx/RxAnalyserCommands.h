#pragma once

// The commands every receive analyser family shares, written once: creation on
// a port, destruction, the filter, the clearing of the counters, and for tagged
// families the nine tag settings. A family is a traits struct naming its
// command types (Create, Destroy, SetFilter, Clear; Tags, its tag-settings
// bundle, when it reads a tag) with two optional hooks:
//   static void clear(CommandContext&, Analyser&): what Clear does, called on
//     creation too (default: analyser.clear() on Clear only);
//   static Settings tag(Analyser&): the tag settings, something with the
//     interface of sim::TagSettings (default: analyser.tag()).
//
// An analyser belongs to its port's connection and goes with its port. A
// filter the server cannot compile is refused with BadFilter and the previous
// one stays; setting a filter keeps the counters (clients clear them with
// Clear where they want to).

#include <cstdint>
#include <string>

#include "communication/FrameTagRecords.h"
#include "communication/ReceiveTagRecords.h"
#include "communication/commands/TagSettingsCommands.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace detail {

template <typename Family, typename Analyser>
decltype(auto) TagOf(Analyser& analyser)
{
    if constexpr (requires { Family::tag(analyser); }) {
        return Family::tag(analyser);
    } else {
        return analyser.tag();
    }
}

template <typename Family, typename Analyser>
void RegisterTagCommands(CommandTable& table)
{
    using Tags = typename Family::Tags;
    table.addOn<typename Tags::SetTagFormat, Analyser>(
        [](CommandContext&, Analyser& analyser, const packet::TagFormat& format) {
            TagOf<Family>(analyser).setFormat(format);
        });
    table.addOn<typename Tags::SetTagMetrics, Analyser>(
        [](CommandContext&, Analyser& analyser, const packet::TagMetrics& metrics) {
            TagOf<Family>(analyser).setMetrics(metrics);
        });
    table.addOn<typename Tags::SetTagPosition, Analyser>(
        [](CommandContext&, Analyser& analyser, std::int32_t position) {
            TagOf<Family>(analyser).setPosition(position);
        });
    table.addOn<typename Tags::SetDefaultTagFormat, Analyser>(
        [](CommandContext&, Analyser& analyser) { TagOf<Family>(analyser).defaultFormat(); });
    table.addOn<typename Tags::SetDefaultTagMetrics, Analyser>(
        [](CommandContext&, Analyser& analyser) { TagOf<Family>(analyser).defaultMetrics(); });
    table.addOn<typename Tags::SetDefaultTagPosition, Analyser>(
        [](CommandContext&, Analyser& analyser) { TagOf<Family>(analyser).defaultPosition(); });
    table.addOn<typename Tags::GetTagFormat, Analyser>([](CommandContext&, Analyser& analyser) {
        return packet::ReceivedTagFormat{TagOf<Family>(analyser).format()};
    });
    table.addOn<typename Tags::GetTagMetrics, Analyser>(
        [](CommandContext&, Analyser& analyser) { return TagOf<Family>(analyser).metrics(); });
    table.addOn<typename Tags::GetTagPosition, Analyser>(
        [](CommandContext&, Analyser& analyser) { return std::int32_t(TagOf<Family>(analyser).position()); });
}

} // namespace detail

template <typename Family, typename Analyser>
void RegisterAnalyserCommands(CommandTable& table)
{
    using Korbalux::RPC::RemoteId;
    constexpr bool kClearHook = requires(CommandContext & context, Analyser & analyser)
    {
        Family::clear(context, analyser);
    };
    table.add<typename Family::Create>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        Analyser& analyser =
            context.state.objects().createChild<Analyser>(port, port.owner(), context.state.traffic(), portId);
        if constexpr (kClearHook) {
            Family::clear(context, analyser);
        }
        return analyser.id();
    });
    table.add<typename Family::Destroy>([](CommandContext& context, const RemoteId& id) {
        context.state.objects().get<Analyser>(id);
        context.state.objects().destroy(id);
    });
    table.addOn<typename Family::SetFilter, Analyser>(
        [](CommandContext&, Analyser& analyser, const std::string& filter) { analyser.setFilter(filter); });
    table.addOn<typename Family::Clear, Analyser>([](CommandContext& context, Analyser& analyser) {
        // Its client drops the samples it holds as it asks.
        const SamplerStore::DroppingSamples asked(context.state.samplers(), context.connection.id());
        if constexpr (kClearHook) {
            Family::clear(context, analyser);
        } else {
            analyser.clear();
        }
    });
    if constexpr (requires { typename Family::Tags; }) {
        detail::RegisterTagCommands<Family, Analyser>(table);
    }
    // An analyser follows what arrives at its port: it changes no stream's
    // run and no line.
    table.template changeOnlyLazyFigures<typename Family::Create, typename Family::Destroy, typename Family::SetFilter,
                                         typename Family::Clear>();
}

} // namespace sim
