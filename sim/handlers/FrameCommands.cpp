// Frame templates of a stream: contents, automatic header fields, size
// modifiers, transmit tags and counters.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/Exceptions.h"
#include "rpc/AddressSupport.h"
#include "rpc/RemoteId.h"
#include "rpc/TagFormat.h"
#include "sim/SimState.h"
#include "sim/traffic/TrafficEngine.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/handlers/FrameAccess.h"
#include "sim/objects/TrafficObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// Wire tag type 0 (time stamp) or 1 (sequence number); InvalidConfig otherwise.
int TagType(int type) {
    // The returned type is used directly as an index into a frame's tags, so a value outside 0 to
    // kTagTypes - 1 has to stop here.
    if (type < 0 || type >= kTagTypes) {
        throw Korbalux::Communication::InvalidConfig(type);
    }
    return type;
}

// Every type other than 0 gets the sequence length, so callers pass the type through TagType
// first.
std::int32_t TagLength(int type) { return type == 0 ? kTimeStampTagLength : kSequenceTagLength; }

// One switch of the frame: its Get (a newer command) and Set commands.
void AddSwitch(CommandTable& table, const std::string& name, bool FrameObject::*field) {
    // The member pointer is captured by value because the handler runs long after this function
    // has returned.
    table.add(
        "Frame.Get" + name,
        [field](CommandContext& context, const RemoteId& id) { return context.state.objects().get<FrameObject>(id).*field; },
        Availability::Modern);
    table.add("Frame.Set" + name, [field](CommandContext& context, const RemoteId& id, bool enabled) {
        ConfigurableFrame(context, id).*field = enabled;
    });
}

}  // namespace

void RegisterFrameCommands(CommandTable& table) {
    table.add("Frame.Create", [](CommandContext& context, const RemoteId& streamId) {
        StreamObject& stream = context.state.objects().get<StreamObject>(streamId);
        // Checked before the frame is created, so a refused request leaves no object behind and
        // the stream's frame list unchanged.
        if (context.state.traffic().isTransmitting(stream, context.state.clock().nowNs())) {
            throw Korbalux::Communication::ConfigAttemptedDuringRun();
        }
        // The new frame takes its owner from the stream, not from the connection that sent the
        // request.
        FrameObject& frame = context.state.objects().createChild<FrameObject>(stream, stream.owner(), streamId);
        stream.frames.push_back(frame.id());
        return frame.id();
    });
    // Always accepted: a running stream keeps sending what it started with.
    table.add("Frame.Destroy", [](CommandContext& context, const RemoteId& id) {
        // The result is dropped: the lookup is there to check that the id names a frame, since
        // destroy takes a bare id of no particular type.
        context.state.objects().get<FrameObject>(id);
        context.state.objects().destroy(id);
    });

    table.add("Frame.SetBytes", [](CommandContext& context, const RemoteId& id, const std::vector<unsigned char>& bytes) {
        FrameObject& frame = context.state.objects().get<FrameObject>(id);
        CheckFrameSize(static_cast<long long>(bytes.size()), PortMdl(context, frame));
        // Replaces the whole contents, so nothing of a longer earlier template remains.
        ConfigurableFrame(context, id).bytes.assign(bytes.begin(), bytes.end());
    });

    // Each call registers a pair of commands, here Frame.GetL3AutoChecksumEnabled and
    // Frame.SetL3AutoChecksumEnabled.
    AddSwitch(table, "L3AutoChecksumEnabled", &FrameObject::l3AutoChecksum);
    AddSwitch(table, "L3AutoLengthEnabled", &FrameObject::l3AutoLength);
    AddSwitch(table, "L4AutoChecksumEnabled", &FrameObject::l4AutoChecksum);
    AddSwitch(table, "L4AutoLengthEnabled", &FrameObject::l4AutoLength);

    table.add("Frame.ClearCounters", [](CommandContext& context, const RemoteId& id) {
        // The counters are kept by the traffic engine, not in the frame object, so the engine
        // clears them as of the current clock time.
        context.state.traffic().clearFrameCounters(context.state.objects().get<FrameObject>(id),
                                                   context.state.clock().nowNs());
    });

    table.add("Frame.SetGrowingSizeModifier", [](CommandContext& context, const RemoteId& id, long long minimum,
                                                 long long maximum, long long step, long long iteration) {
        FrameObject& frame = context.state.objects().get<FrameObject>(id);
        const std::uint32_t mdl = PortMdl(context, frame);
        CheckFrameSize(minimum, mdl);
        CheckFrameSize(maximum, mdl);
        // A step of 0 is accepted, while the iteration below must be at least 1. The exception
        // carries the refused value.
        if (step < 0) {
            throw Korbalux::Communication::InvalidConfig(step);
        }
        if (iteration < 1) {
            throw Korbalux::Communication::InvalidConfig(iteration);
        }
        // Assigned only after all four values have passed, so a refused request keeps the earlier
        // modifier. Growing and random sizes share this one field, so setting either replaces the
        // other.
        ConfigurableFrame(context, id).size = GrowingSize{minimum, maximum, step, iteration};
    });
    table.add("Frame.SetRandomSizeModifier",
              [](CommandContext& context, const RemoteId& id, long long minimum, long long maximum) {
                  FrameObject& frame = context.state.objects().get<FrameObject>(id);
                  const std::uint32_t mdl = PortMdl(context, frame);
                  CheckFrameSize(minimum, mdl);
                  CheckFrameSize(maximum, mdl);
                  ConfigurableFrame(context, id).size = RandomSize{minimum, maximum};
              });

    table.add("Frame.EnableTag", [](CommandContext& context, const RemoteId& id, int type, int enable) {
        context.state.objects().get<FrameObject>(id);
        // Any nonzero value enables the tag, so 2 or -1 works like 1.
        ConfigurableFrame(context, id).tags[TagType(type)].enabled = enable != 0;
    });
    // Positions count from the end of the frame to the start of the tag.
    table.add("Frame.SetTagPosition", [](CommandContext& context, const RemoteId& id, int type, int position) {
        const FrameObject& frame = context.state.objects().get<FrameObject>(id);
        // The smallest position is the tag's own length, which puts its end at the end of the
        // frame; the largest is the frame size, which puts its start at the first byte. For a
        // 60-byte template 60 is accepted and 61 refused, and a template shorter than the tag
        // accepts no position.
        if (position < TagLength(TagType(type)) || position > static_cast<long long>(frame.bytes.size())) {
            throw Korbalux::Communication::InvalidConfig(position);
        }
        // The type can index directly here because TagType has already checked it in the condition
        // above.
        ConfigurableFrame(context, id).tags[type].position = position;
    });
    table.add("Frame.SetAutomaticTagPosition", [](CommandContext& context, const RemoteId& id, int type) {
        context.state.objects().get<FrameObject>(id);
        // An empty position marks the tag as automatically placed; whether the tag is enabled
        // stays as it was.
        ConfigurableFrame(context, id).tags[TagType(type)].position.reset();
    });
    table.add("Frame.GetTagPosition", [](CommandContext& context, const RemoteId& id, int type) {
        const FrameObject& frame = context.state.objects().get<FrameObject>(id);
        // Asks TagPositions, which is given all tags of the frame, instead of reading the stored
        // position, which is empty for an automatically placed tag.
        return static_cast<int>(TagPositions(frame.tags)[TagType(type)]);
    });
    table.add("Frame.GetTagFormat", [](CommandContext& context, const RemoteId& id, int type) {
        // The format depends on the type alone; the frame is looked up only to check the id.
        context.state.objects().get<FrameObject>(id);
        // Time stamps in microseconds and plain sequence numbers, both without CRC.
        return packet::TagFormat{static_cast<packet::TagType>(TagType(type)), 0};
    });
    table.add("Frame.GetTagMetrics", [](CommandContext& context, const RemoteId& id, int type) {
        context.state.objects().get<FrameObject>(id);
        return packet::TagMetrics{static_cast<std::uint32_t>(TagLength(TagType(type))), 1};
    });
}

}  // namespace sim
