// Raw packet captures of a port (sim/capture/CaptureObject.h): any number per
// port, each with its own filter and frames.

#include <string>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/capture/CaptureObject.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"

namespace sim {

// Adds the handlers that create, control, read and destroy captures to the command table.
// CaptureObject has no clock of its own, so the handlers for start, stop, clear and status pass it
// the simulator's current time.
void RegisterCaptureCommands(CommandTable& table)
{
    namespace Cmd = wire::Capture;
    using Korbalux::RPC::RemoteId;
    table.add<Cmd::Add>([](CommandContext& context, const RemoteId& portId) {
        PortObject& port = context.state.objects().get<PortObject>(portId);
        // The capture takes over its port's owner, not the calling connection, which is what a
        // packet dump gets.
        return context.state.objects()
            .createChild<CaptureObject>(port, port.owner(), context.state.traffic(), portId)
            .id();
    });
    table.add<Cmd::Destroy>([](CommandContext& context, const RemoteId& id) {
        // The result is unused: this typed lookup comes before destroy(), which is given just the
        // id and no kind.
        context.state.objects().get<CaptureObject>(id);
        context.state.objects().destroy(id);
    });
    table.addOn<Cmd::SetFilter, CaptureObject>(
        [](CommandContext&, CaptureObject& capture, const std::string& filter) { capture.setFilter(filter); });
    table.addOn<Cmd::Start, CaptureObject>(
        [](CommandContext& context, CaptureObject& capture) { capture.start(context.state.clock().nowNs()); });
    table.addOn<Cmd::Stop, CaptureObject>(
        [](CommandContext& context, CaptureObject& capture) { capture.stop(context.state.clock().nowNs()); });
    table.addOn<Cmd::Clear, CaptureObject>(
        [](CommandContext& context, CaptureObject& capture) { capture.clear(context.state.clock().nowNs()); });
    table.addOn<Cmd::GetStatus, CaptureObject>([](CommandContext& context, const CaptureObject& capture) {
        return capture.status(context.state.clock().nowNs());
    });
    table.addBatched<Cmd::GetFrames>([](CommandContext& context, const RemoteId& id, long long first, long long count) {
        const CaptureObject& capture = context.state.objects().get<CaptureObject>(id);
        // frames() would start a negative index at 0 yet still count from it: first -5 with count
        // 10 would give frames 0 to 4 without an error.
        if (first < 0) {
            throw Korbalux::Communication::InvalidConfig(first);
        }
        // Zero is let through and gives an empty list.
        if (count < 0) {
            throw Korbalux::Communication::InvalidConfig(count);
        }
        return Cmd::CaptureResult{context.state.clock().nowNs(), capture.frames(first, count)};
    });
}

} // namespace sim
