// The "Sim.*" commands through which tests outside the process drive the
// simulator: journal, faults, hold queue, clock, profile, hidden commands and a
// view of the state. Their trees are documented in sim/README.md.

#include <optional>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "rpc/CompositePacking.h"
#include "rpc/RemoteId.h"
#include "sim/Dispatcher.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/port/PortObject.h"
#include "sim/objects/ScheduleObject.h"

namespace sim {

namespace {

using Korbalux::RPC::Pack;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;
using Korbalux::RPC::Unpack;

// The reference points into `tree`, so the tree has to outlive its use.
const std::vector<RecursiveAttribute>& Arguments(const RecursiveAttribute& tree)
{
    return tree.values<RecursiveAttribute>();
}

// An empty list, sent as the reply where a command has no value to return.
RecursiveAttribute Nothing() { return RecursiveAttribute(std::vector<RecursiveAttribute>{}); }

template <typename T>
T Read(const RecursiveAttribute& node)
{
    T value{};
    Unpack(node, value);
    return value;
}

// Builds a fault from its kind and a positional parameter list whose layout depends on the kind:
// "delay" reads one number, "hold" an int and then a long long. A missing parameter makes at()
// throw, and surplus ones are ignored. Nothing is stored here, so a malformed request adds no
// fault.
Fault ParseFault(const std::string& command, const std::string& kind, const RecursiveAttribute& parameters)
{
    const std::vector<RecursiveAttribute>& p = Arguments(parameters);
    if (kind == "exception") {
        return Fault::Throw(command, Read<std::vector<std::string>>(p.at(0)), Read<std::string>(p.at(1)));
    }
    if (kind == "result-code") {
        // The second parameter is handed on as a tree, without unpacking, so it may have whatever
        // type the result needs.
        return Fault::Code(command, Read<int>(p.at(0)), p.at(1));
    }
    if (kind == "delay") {
        return Fault::Delay(command, Read<long long>(p.at(0)));
    }
    if (kind == "hold") {
        return Fault::Hold(command, Read<int>(p.at(0)), Read<long long>(p.at(1)));
    }
    // This kind and "close" read no parameter, so an empty list is enough for them.
    if (kind == "no-reply") {
        return Fault::NoReply(command);
    }
    if (kind == "close") {
        return Fault::Close(command);
    }
    if (kind == "batch-records") {
        return Fault::BatchRecords(command, Read<int>(p.at(0)));
    }
    throw std::invalid_argument("Unknown fault kind: " + kind);
}

// Gives an object without an owning connection the number -1, so the field is present in the reply
// either way.
long long ConnectionNumber(const std::optional<std::uint64_t>& connection)
{
    return connection ? static_cast<long long>(*connection) : -1;
}

void CheckHideable(const std::string& command)
{
    // Searching backwards from position 0 can match at the start alone, which makes this a prefix
    // test: "Sim.Clock.Get" matches and "RPC.Sim.Get" does not. If "Sim.Command.Show" could be
    // hidden, a test would have no way to bring commands back.
    if (command.rfind("Sim.", 0) == 0) {
        throw std::invalid_argument("Control commands cannot be hidden: " + command);
    }
}

// Connections and what the server journaled of their requests.
void RegisterConnectionControls(CommandTable& table)
{
    // The number to pass to "Sim.Connection.WaitClosed" and "Sim.Journal.Get", for instance from
    // another connection.
    table.addControl("Sim.Connection.Id",
                     [](CommandContext& context) { return static_cast<long long>(context.connection.id()); });

    table.addControl("Sim.Connection.WaitClosed", [](CommandContext& context, long long connection) {
        // The reply is put off until the other connection closes. The callback keeps its own copy
        // of `answer`, because it may run long after this handler has returned.
        CommandContext::Answer answer = context.defer();
        // The sign is tested first, since the cast would turn -1 into 18446744073709551615. A
        // false result from whenClosed means there is no such connection to wait for.
        if (connection < 0 ||
            !context.dispatcher.whenClosed(static_cast<std::uint64_t>(connection), [answer] { answer(Nothing()); })) {
            throw std::invalid_argument("Unknown connection: " + std::to_string(connection));
        }
    });

    // Takes the raw tree because its one argument, the connection, may be left out.
    table.addControlRaw("Sim.Journal.Get", [](CommandContext& context, const RecursiveAttribute& tree) {
        std::optional<std::uint64_t> connection;
        const std::vector<RecursiveAttribute>& arguments = Arguments(tree);
        if (!arguments.empty()) {
            const long long selected = Read<long long>(arguments[0]);
            // A negative number leaves the filter empty, the same as giving no argument.
            if (selected >= 0) {
                connection = static_cast<std::uint64_t>(selected);
            }
        }
        std::vector<RecursiveAttribute> entries;
        // An entry is sent as sequence, connection, command and arguments. The arguments are a
        // tree already and go in without Pack.
        for (const JournalEntry& entry : context.state.journal(connection)) {
            entries.push_back(RecursiveAttribute(std::vector<RecursiveAttribute>{
                Pack(static_cast<long long>(entry.sequence)), Pack(static_cast<long long>(entry.connection)),
                Pack(entry.command), entry.arguments}));
        }
        return RecursiveAttribute(std::move(entries));
    });
    table.addControl("Sim.Journal.Clear", [](CommandContext& context) { context.state.clearJournals(); });
}

// Faults to inject into later requests, and the replies a "hold" fault keeps back.
void RegisterFaultControls(CommandTable& table)
{
    table.addControl("Sim.Fault.Add", [](CommandContext& context, const std::string& command, const std::string& kind,
                                         int count, int skip, const RecursiveAttribute& parameters) {
        // ParseFault runs first, so an unknown kind throws before anything is added. Count and
        // skip are set on the finished fault and so apply to each kind alike.
        context.state.faults().add(ParseFault(command, kind, parameters).times(count).after(skip));
    });
    table.addControl("Sim.Fault.Clear", [](CommandContext& context) { context.state.faults().clear(); });

    table.addControl("Sim.Hold.Release",
                     [](CommandContext& context) { return static_cast<int>(context.dispatcher.releaseHeld()); });
    // Lets a test see that a reply is being held before it calls "Sim.Hold.Release".
    table.addControl("Sim.Hold.Count",
                     [](CommandContext& context) { return static_cast<int>(context.dispatcher.heldCount()); });
}

// The world the server simulates: its clock, its link, the command profile it
// answers with and the commands it pretends not to know.
void RegisterWorldControls(CommandTable& table)
{
    table.addControl("Sim.Clock.Get", [](CommandContext& context) { return context.state.clock().nowNs(); });
    // What arrived meanwhile is handed out by the catch-up of the next command
    // that reads or changes a figure, which every command waits for as it
    // waits for any other catch-up.
    table.addControl("Sim.Clock.Advance", [](CommandContext& context, long long stepNs) {
        return context.state.clock().advance(stepNs, SimClock::Work::InLaterTurns);
    });

    // LIST[INT64 latency ns, INT64 jitter ns, INT32 loss ppm, INT32 reorder ppm];
    // streams started afterwards see the new link.
    table.addControl("Sim.Link.Get", [](CommandContext& context) {
        const LinkImpairment& link = context.state.traffic().settings().link;
        // In the order "Sim.Link.Set" takes its arguments, so a test can read the link, alter one
        // figure and send all four back.
        return std::make_tuple(link.latencyNs, link.jitterNs, link.lossPpm, link.reorderPpm);
    });
    table.addControl("Sim.Link.Set", [](CommandContext& context, long long latencyNs, long long jitterNs, int lossPpm,
                                        int reorderPpm) {
        // The four figures are replaced together, and CheckedLink sees them before setLink does,
        // so a link it rejects leaves the present one in force.
        context.state.traffic().setLink(CheckedLink(LinkImpairment{latencyNs, jitterNs, lossPpm, reorderPpm}));
    });

    table.addControl("Sim.Profile.Set", [](CommandContext& context, const std::string& profile) {
        context.state.setProfile(ParseProfile(profile));
    });
    table.addControl("Sim.Command.Hide", [](CommandContext& context, const std::vector<std::string>& commands) {
        // The whole list is checked before the first command is hidden: a list of "A" and
        // "Sim.Clock.Get" is refused and "A" stays visible.
        for (const std::string& command : commands) {
            CheckHideable(command);
        }
        for (const std::string& command : commands) {
            context.state.hide(command);
        }
    });
    table.addControl("Sim.Command.Show", [](CommandContext& context, const std::vector<std::string>& commands) {
        // Needs no such check, as "Sim.Command.Hide" lets no control command through.
        for (const std::string& command : commands) {
            context.state.show(command);
        }
    });
}

// Views of the state for tests to compare with what the library believes, and
// schedules made by hand.
void RegisterStateControls(CommandTable& table)
{
    table.addControl("Sim.State.Ports", [](CommandContext& context) {
        std::vector<RecursiveAttribute> ports;
        // Lists the ports of all connections, not just the caller's. The last field is the owning
        // connection, or -1 for none.
        for (const PortObject* port : context.state.objects().all<PortObject>()) {
            ports.push_back(Pack(std::make_tuple(port->id(), port->interface, port->identity,
                                                 static_cast<int>(port->running), ConnectionNumber(port->owner()))));
        }
        return RecursiveAttribute(std::move(ports));
    });
    // Every object of the table, so that a test sees what a failed or abandoned
    // flow left behind on the server.
    table.addControl("Sim.State.Objects", [](CommandContext& context) {
        std::vector<RecursiveAttribute> objects;
        for (const SimObject* object : context.state.objects().all<SimObject>()) {
            // An object without a parent still gets this field, left empty, so that each entry has
            // four.
            const std::string parent = object->parent() ? object->parent()->toString() : std::string();
            objects.push_back(Pack(std::make_tuple(object->id().toString(), std::string(object->kind()),
                                                   ConnectionNumber(object->owner()), parent)));
        }
        return RecursiveAttribute(std::move(objects));
    });
    table.addControl("Sim.State.Schedules", [](CommandContext& context) {
        // Read once, so that all schedules are judged fired or not at the same instant.
        const long long nowNs = context.state.clock().nowNs();
        std::vector<RecursiveAttribute> schedules;
        for (const ScheduleObject* schedule : context.state.objects().all<ScheduleObject>()) {
            // The optional owner travels as a list of no or one id, which keeps the entry's shape
            // fixed and needs no reserved id for "none".
            std::vector<RemoteId> owner;
            if (schedule->owner) {
                owner.push_back(*schedule->owner);
            }
            schedules.push_back(Pack(std::make_tuple(schedule->id(), std::move(owner), schedule->initialTimeToWaitNs,
                                                     std::string(ToString(schedule->state)),
                                                     static_cast<int>(schedule->hasFired(nowNs)))));
        }
        return RecursiveAttribute(std::move(schedules));
    });

    // Takes the raw tree because the owner may be left out.
    table.addControlRaw("Sim.Schedule.Create", [](CommandContext& context, const RecursiveAttribute& tree) {
        std::optional<RemoteId> owner;
        const std::vector<RecursiveAttribute>& arguments = Arguments(tree);
        if (!arguments.empty()) {
            owner = Read<RemoteId>(arguments[0]);
            // Looked up for the check alone: an owner that does not exist is refused before a
            // schedule naming it is created.
            context.state.objects().get<SimObject>(*owner);
        }
        // Two owners are involved: the calling connection, which owns the new object, and the
        // optional object the schedule is attached to.
        return Pack(context.state.objects().create<ScheduleObject>(context.connection.id(), owner).id());
    });
}

} // namespace

// Registers just the server-wide controls. Those of single families, such as "Sim.Rx.*", have
// register functions of their own, and RegisterTestControls calls them all.
void RegisterControlCommands(CommandTable& table)
{
    RegisterConnectionControls(table);
    RegisterFaultControls(table);
    RegisterWorldControls(table);
    RegisterStateControls(table);
}

} // namespace sim
