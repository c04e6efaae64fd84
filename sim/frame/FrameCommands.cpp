// Frame templates of a stream: contents, automatic header fields, size
// modifiers, transmit tags and counters.

#include <cstdint>
#include <string>
#include <vector>

#include "communication/Exceptions.h"
#include "communication/FrameTagRecords.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/traffic/TrafficEngine.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/frame/FrameAccess.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {

namespace {

using Korbalux::RPC::RemoteId;

// Wire tag type 0 (time stamp) or 1 (sequence number); InvalidConfig otherwise.
int TagType(int type)
{
    // The result is used as an index into the frame's tags, so a type outside the range has to
    // fail here rather than read or write past them.
    if (type < 0 || type >= kTagTypes) {
        throw InvalidSetting("tag type", type, "is neither 0 (time stamp) nor 1 (sequence number)");
    }
    return type;
}

// Treats whatever is not 0 as a sequence number, so callers pass the type through TagType first.
std::int32_t TagLength(int type) { return type == 0 ? kTimeStampTagLength : kSequenceTagLength; }

} // namespace

// The setters that check a value look the frame up to read it, run their checks, and fetch it
// again through ConfigurableFrame just for the write. A refused command therefore leaves the frame
// as it was. Getters and ClearCounters skip the idle check and work while the stream transmits.
void RegisterFrameCommands(CommandTable& table)
{
    // There is no frame yet to hand to RequireIdleFrame, so the same test is made on the stream
    // itself.
    table.add<wire::Frame::Create>([](CommandContext& context, const RemoteId& streamId) {
        StreamObject& stream = context.state.objects().get<StreamObject>(streamId);
        if (context.state.traffic().isTransmitting(stream, context.state.clock().nowNs())) {
            throw Korbalux::Communication::ConfigAttemptedDuringRun();
        }
        // The frame takes over the stream's owner, which need not be the connection that sent this
        // command.
        FrameObject& frame = context.state.objects().createChild<FrameObject>(stream, stream.owner(), streamId);
        stream.frames.push_back(frame.id());
        return frame.id();
    });
    // Always accepted: a running stream keeps sending what it started with.
    table.add<wire::Frame::Destroy>([](CommandContext& context, const RemoteId& id) {
        // The result is dropped on purpose: the lookup rejects an id that is not a frame's before
        // destroy, which takes ids of other kinds of object too.
        context.state.objects().get<FrameObject>(id);
        context.state.objects().destroy(id);
    });

    table.add<wire::Frame::SetBytes>(
        [](CommandContext& context, const RemoteId& id, const std::vector<unsigned char>& bytes) {
            FrameObject& frame = context.state.objects().get<FrameObject>(id);
            CheckFrameSize(static_cast<long long>(bytes.size()), PortMdl(context, frame));
            // Without a size modifier the new byte count decides: a 4-byte field at offset 100
            // needs 104 bytes, and 103 are refused. With a size modifier of 200 to 500 the
            // shortest packet stays 200, whatever the count.
            RequireRoomForField(context, frame, ShortestFrame(frame.size, bytes.size()));
            // Comes last, so a bad size is reported ahead of ConfigAttemptedDuringRun, and the old
            // contents survive either refusal.
            ConfigurableFrame(context, id).bytes.assign(bytes.begin(), bytes.end());
        });

    // Each switch: a newer Get, and a Set refused while the stream transmits.
    namespace Frame = wire::Frame;
    // The unnamed bool is the new setting: on and off are both acceptable, so just the stream's
    // state can refuse the change.
    const auto idle = [](CommandContext& context, const FrameObject& frame, bool) { RequireIdleFrame(context, frame); };
    table.addField<Frame::SetL3AutoChecksumEnabled, Frame::GetL3AutoChecksumEnabled, FrameObject>(
        &FrameObject::l3AutoChecksum, idle);
    table.addField<Frame::SetL3AutoLengthEnabled, Frame::GetL3AutoLengthEnabled, FrameObject>(
        &FrameObject::l3AutoLength, idle);
    table.addField<Frame::SetL4AutoChecksumEnabled, Frame::GetL4AutoChecksumEnabled, FrameObject>(
        &FrameObject::l4AutoChecksum, idle);
    table.addField<Frame::SetL4AutoLengthEnabled, Frame::GetL4AutoLengthEnabled, FrameObject>(
        &FrameObject::l4AutoLength, idle);

    table.addOn<wire::Frame::ClearCounters, FrameObject>([](CommandContext& context, FrameObject& frame) {
        // Has to be a named object: it lives until the handler returns and so spans the clearing
        // below, where a temporary would be gone by the end of its own statement.
        const SamplerStore::DroppingSamples asked(context.state.samplers(), context.connection.id());
        context.state.traffic().clearFrameCounters(frame, context.state.clock().nowNs());
    });

    table.add<wire::Frame::SetGrowingSizeModifier>([](CommandContext& context, const RemoteId& id, std::int64_t minimum,
                                                      std::int64_t maximum, std::int64_t step, std::int64_t iteration) {
        FrameObject& frame = context.state.objects().get<FrameObject>(id);
        const std::uint32_t mdl = PortMdl(context, frame);
        // Each bound is checked by itself and their order is not: 1000 to 200 passes under an MDL
        // of 1514, and ShortestFrame then counts 200 as the shortest packet.
        CheckFrameSize(minimum, mdl);
        CheckFrameSize(maximum, mdl);
        // A step of 0 is accepted, whereas the iteration has to be at least 1.
        RequireAtLeast("growing size step", step, std::int64_t{0});
        RequireAtLeast("growing size iteration", iteration, std::int64_t{1});
        const GrowingSize size{minimum, maximum, step, iteration};
        // Measures the modifier about to be set, not the one the frame still has.
        RequireRoomForField(context, frame, ShortestFrame(size, frame.bytes.size()));
        ConfigurableFrame(context, id).size = size;
    });
    table.add<wire::Frame::SetRandomSizeModifier>(
        [](CommandContext& context, const RemoteId& id, std::int64_t minimum, std::int64_t maximum) {
            FrameObject& frame = context.state.objects().get<FrameObject>(id);
            const std::uint32_t mdl = PortMdl(context, frame);
            CheckFrameSize(minimum, mdl);
            CheckFrameSize(maximum, mdl);
            const RandomSize size{minimum, maximum};
            RequireRoomForField(context, frame, ShortestFrame(size, frame.bytes.size()));
            // The frame holds one size modifier at a time, so this replaces a growing one, just as
            // the growing command replaces a random one.
            ConfigurableFrame(context, id).size = size;
        });

    table.add<wire::Frame::EnableTag>([](CommandContext& context, const RemoteId& id, int type, int enable) {
        context.state.objects().get<FrameObject>(id);
        // ConfigurableFrame is evaluated before the index, so on a running stream a wrong tag type
        // is reported as ConfigAttemptedDuringRun. SetTagPosition checks the type first.
        ConfigurableFrame(context, id).tags[TagType(type)].enabled = enable != 0;
    });
    // Positions count from the end of the frame to the start of the tag.
    table.add<wire::Frame::SetTagPosition>([](CommandContext& context, const RemoteId& id, int type, int position) {
        const FrameObject& frame = context.state.objects().get<FrameObject>(id);
        const std::int32_t tagLength = TagLength(TagType(type));
        // The position is the distance from the tag's start to the frame's end, so it must cover
        // the whole tag: a 10-byte tag fits at 10, while at 9 its last byte would lie outside the
        // frame.
        if (position < tagLength) {
            throw InvalidSetting("tag position", position,
                                 "is below the tag's length of " + std::to_string(tagLength) + " bytes");
        }
        // A position equal to the length is allowed and puts the tag on the first byte: in a
        // 100-byte frame 100 means byte 0, and 101 would start before the frame.
        if (position > static_cast<long long>(frame.bytes.size())) {
            throw InvalidSetting("tag position", position,
                                 "is past the frame's length of " + std::to_string(frame.bytes.size()) + " bytes");
        }
        ConfigurableFrame(context, id).tags[type].position = position;
    });
    table.add<wire::Frame::SetAutomaticTagPosition>([](CommandContext& context, const RemoteId& id, int type) {
        context.state.objects().get<FrameObject>(id);
        // An empty position stands for automatic placement, and the enabled flag is left alone.
        ConfigurableFrame(context, id).tags[TagType(type)].position.reset();
    });
    table.addOn<wire::Frame::GetTagPosition, FrameObject>([](CommandContext&, const FrameObject& frame, int type) {
        // Worked out from the frame's tags instead of read from the stored position, which is
        // empty under automatic placement.
        return static_cast<int>(TagPositions(frame.tags)[TagType(type)]);
    });
    table.addOn<wire::Frame::GetTagFormat, FrameObject>([](CommandContext&, const FrameObject&, int type) {
        // Time stamps in microseconds and plain sequence numbers, both without CRC.
        return packet::TagFormat{static_cast<packet::TagType>(TagType(type)), 0};
    });
    table.addOn<wire::Frame::GetTagMetrics, FrameObject>([](CommandContext&, const FrameObject&, int type) {
        // The length depends on the type alone, and nothing is read from the frame.
        return packet::TagMetrics{static_cast<std::uint32_t>(TagLength(TagType(type))), 1};
    });
}

} // namespace sim
