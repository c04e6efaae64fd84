// Field modifiers of a frame: one per frame, incremental or random, each an
// object of its own that names its frame.

#include <cstdint>
#include <string>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/frame/FrameAccess.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {

namespace {

using Korbalux::Communication::InvalidConfig;
using Korbalux::RPC::RemoteId;

// Fields are written big-endian into one to seven bytes.
constexpr std::int32_t kLongestField = 7;

RemoteId AddModifier(CommandContext& context, const RemoteId& frameId, FieldModifierObject::Kind kind)
{
    const FrameObject& found = context.state.objects().get<FrameObject>(frameId);
    if (found.fieldModifier) {
        throw Korbalux::Communication::UnsupportedConfig("Multiple Frame Field Modifiers");
    }
    FrameObject& frame = ConfigurableFrame(context, frameId);
    const RemoteId id =
        context.state.objects().createChild<FieldModifierObject>(frame, frame.owner(), kind, frameId).id();
    frame.fieldModifier = id;
    return id;
}

// The modifier to change, refused while its frame's stream transmits.
FieldModifierObject& Configurable(CommandContext& context, const RemoteId& id)
{
    FieldModifierObject& modifier = context.state.objects().get<FieldModifierObject>(id);
    ConfigurableFrame(context, modifier.frame);
    return modifier;
}

const FieldModifierObject& Modifier(CommandContext& context, const RemoteId& id)
{
    return context.state.objects().get<FieldModifierObject>(id);
}

} // namespace

void RegisterFrameModifierCommands(CommandTable& table)
{
    table.add<wire::FrameModifier::AddIncrementalFieldModifier>([](CommandContext& context, const RemoteId& frame) {
        return AddModifier(context, frame, FieldModifierObject::Kind::Incremental);
    });
    table.add<wire::FrameModifier::AddRandomFieldModifier>([](CommandContext& context, const RemoteId& frame) {
        return AddModifier(context, frame, FieldModifierObject::Kind::Random);
    });
    // Always accepted: a running stream keeps sending what it started with.
    table.add<wire::FrameModifier::DestroyFieldModifier>([](CommandContext& context, const RemoteId& id) {
        Modifier(context, id);
        context.state.objects().destroy(id);
    });

    namespace FrameModifier = wire::FrameModifier;
    table.addOn<FrameModifier::GetFieldModifierOffset, FieldModifierObject>(
        [](CommandContext&, const FieldModifierObject& modifier) { return modifier.offset; });
    table.addOn<FrameModifier::GetFieldModifierLength, FieldModifierObject>(
        [](CommandContext&, const FieldModifierObject& modifier) { return modifier.length; });
    table.addOn<FrameModifier::GetFieldModifierInitialValue, FieldModifierObject>(
        [](CommandContext&, const FieldModifierObject& modifier) -> std::int64_t { return modifier.initialValue; });
    table.addOn<FrameModifier::GetFieldModifierMinimumValue, FieldModifierObject>(
        [](CommandContext&, const FieldModifierObject& modifier) -> std::int64_t { return modifier.minimum; });
    table.addOn<FrameModifier::GetFieldModifierMaximumValue, FieldModifierObject>(
        [](CommandContext&, const FieldModifierObject& modifier) -> std::int64_t { return modifier.maximum; });
    table.addOn<FrameModifier::GetFieldModifierValueStep, FieldModifierObject>(
        [](CommandContext&, const FieldModifierObject& modifier) -> std::int64_t { return modifier.step; });

    table.add<wire::FrameModifier::SetFieldModifierOffset>([](CommandContext& context, const RemoteId& id, int offset) {
        const FieldModifierObject& modifier = Modifier(context, id);
        const FrameObject& frame = context.state.objects().get<FrameObject>(modifier.frame);
        if (offset < 0 || offset >= static_cast<long long>(PortMdl(context, frame))) {
            throw InvalidConfig(offset);
        }
        Configurable(context, id).offset = offset;
    });
    table.add<wire::FrameModifier::SetFieldModifierLength>([](CommandContext& context, const RemoteId& id, int length) {
        Modifier(context, id);
        if (length < 1 || length > kLongestField) {
            throw InvalidConfig(length);
        }
        Configurable(context, id).length = length;
    });
    table.add<wire::FrameModifier::SetFieldModifierInitialValue>(
        [](CommandContext& context, const RemoteId& id, std::int64_t value) {
            Modifier(context, id);
            Configurable(context, id).initialValue = value;
        });
    // The minimum stays below the maximum.
    table.add<wire::FrameModifier::SetFieldModifierMinimumValue>(
        [](CommandContext& context, const RemoteId& id, std::int64_t value) {
            if (value >= Modifier(context, id).maximum) {
                throw InvalidConfig(value);
            }
            Configurable(context, id).minimum = value;
        });
    table.add<wire::FrameModifier::SetFieldModifierMaximumValue>(
        [](CommandContext& context, const RemoteId& id, std::int64_t value) {
            if (value <= Modifier(context, id).minimum) {
                throw InvalidConfig(value);
            }
            Configurable(context, id).maximum = value;
        });
    table.add<wire::FrameModifier::SetFieldModifierValueStep>(
        [](CommandContext& context, const RemoteId& id, std::int64_t step) {
            Modifier(context, id);
            if (step == 0) {
                throw InvalidConfig(step);
            }
            Configurable(context, id).step = step;
        });
}

} // namespace sim
