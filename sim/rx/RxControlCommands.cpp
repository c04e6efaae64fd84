// "Sim.Rx.*": what the receive analysers counted, for tests that read it before
// (or besides) the analysers' result commands. Trees in sim/README.md.

#include <string>
#include <tuple>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/rx/RxAnalysers.h"

namespace sim {

void RegisterRxControlCommands(CommandTable& table)
{
    using Korbalux::RPC::RemoteId;
    // LIST[id] -> LIST of LIST[STRING counter name, INT64 value].
    table.addControl("Sim.Rx.Counters", [](CommandContext& context, const RemoteId& id) {
        std::vector<std::tuple<std::string, long long>> counters;
        for (const auto& [name, value] : context.state.objects().get<RxAnalyserObject>(id).counters()) {
            counters.emplace_back(name, value);
        }
        return counters;
    });
    // LIST[id of a size-distribution trigger] -> LIST of LIST[INT64 size, INT64 packets], by size.
    table.addControl("Sim.Rx.SizeCounts", [](CommandContext& context, const RemoteId& id) {
        std::vector<std::tuple<long long, long long>> sizes;
        for (const auto& [size, packets] : context.state.objects().get<SizeDistributionObject>(id).sizes()) {
            sizes.emplace_back(size, packets);
        }
        return sizes;
    });
}

} // namespace sim
