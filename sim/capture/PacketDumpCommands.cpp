// Packet dumps of traffic interfaces (sim/capture/PacketDumpObject.h). A dump is
// a child of its interface and belongs to the caller's connection; any number
// per interface.

#include <string>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/capture/PacketDumpObject.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/objects/InterfaceObjects.h"
#include "sim/port/PortObject.h"

namespace sim {

namespace {

// Goes through all ports and picks those whose interface field holds this id; the list is empty
// when none does. It is a copy, so later changes of a port's interface don't reach a recording
// already started with it.
std::vector<Korbalux::RPC::RemoteId> PortsOfInterface(SimState& state, const Korbalux::RPC::RemoteId& interface)
{
    std::vector<Korbalux::RPC::RemoteId> ports;
    for (const PortObject* port : state.objects().all<PortObject>()) {
        if (port->interface == interface) {
            ports.push_back(port->id());
        }
    }
    return ports;
}

} // namespace

// Adds the packet dump handlers to the table. Arguments are checked here, before PacketDumpObject
// sees them.
void RegisterPacketDumpCommands(CommandTable& table)
{
    namespace Dump = wire::PacketDump;
    table.addOn<Dump::Create, InterfaceObject>([](CommandContext& context, InterfaceObject& interface) {
        return context.state.objects()
            .createChild<PacketDumpObject>(interface, context.connection.id(), context.state.traffic())
            .id();
    });
    table.addField<Dump::SetFilter, Dump::GetFilter, PacketDumpObject>(
        &PacketDumpObject::filter, [](const std::string& filter) {
            // Nothing in the dump reads the stored filter, so accepting another text would have no
            // effect on what is recorded.
            if (!filter.empty()) {
                throw Korbalux::Communication::BadFilter();
            }
        });
    // start() hands the length to the stream, so a change during a recording takes effect at the
    // next start; the running one keeps the length stated in its file header.
    table.addField<Dump::SetSnapshotLength, Dump::GetSnapshotLength, PacketDumpObject>(
        &PacketDumpObject::snapshotLengthBytes, [](int lengthBytes) {
            RequireWithin("snapshot length", lengthBytes, 1, PacketDumpObject::kMaxSnapshotLengthBytes);
        });
    table.addOn<Dump::Start, PacketDumpObject>([](CommandContext& context, PacketDumpObject& dump) {
        dump.start(PortsOfInterface(context.state, *dump.parent()));
    });
    table.addOn<Dump::DownloadPart, PacketDumpObject>(
        [](CommandContext&, PacketDumpObject& dump, long long offset, int maxLengthBytes) {
            // Without this check part() would report a negative offset as downloaded already.
            if (offset < 0) {
                throw Korbalux::Communication::InvalidConfig(offset);
            }
            // Zero would give an empty part, which looks like the end of the stream, and a
            // negative length would turn into a huge one when cast to an unsigned size.
            if (maxLengthBytes < 1) {
                throw Korbalux::Communication::InvalidConfig(maxLengthBytes);
            }
            return dump.part(offset, maxLengthBytes);
        });
    // The recorded bytes stay, so a download can go on after the stop.
    table.addOn<Dump::Stop, PacketDumpObject>([](CommandContext&, PacketDumpObject& dump) { dump.stop(); });
    table.add<Dump::Destroy>([](CommandContext& context, const Korbalux::RPC::RemoteId& id) {
        context.state.objects().get<PacketDumpObject>(id);
        context.state.objects().destroy(id);
    });
}

} // namespace sim
