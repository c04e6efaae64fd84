// Field modifiers of a frame: one per frame, incremental or random, each an
// object of its own that names its frame.

#include <cstdint>
#include <string>

#include "communication/Exceptions.h"
#include "rpc/RemoteId.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/handlers/CommandFamilies.h"
#include "sim/frame/FrameAccess.h"
#include "sim/stream/TrafficObjects.h"

namespace sim {

namespace {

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

// The check of a modifier setting: `refuse` on the value, then
// ConfigAttemptedDuringRun while its frame's stream transmits.
template <typename T, typename Refuse>
auto WhileIdle(Refuse refuse)
{
    return [refuse](CommandContext& context, const FieldModifierObject& modifier, const T& value) {
        refuse(context, modifier, value);
        RequireIdleFrame(context, context.state.objects().get<FrameObject>(modifier.frame));
    };
}

template <typename T>
auto WhileIdle()
{
    return WhileIdle<T>([](CommandContext&, const FieldModifierObject&, const T&) {});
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
        context.state.objects().get<FieldModifierObject>(id);
        context.state.objects().destroy(id);
    });

    namespace Field = wire::FrameModifier;
    using Object = FieldModifierObject;
    // The offset stays within the port's MDL.
    table.addField<Field::SetFieldModifierOffset, Field::GetFieldModifierOffset, Object>(
        &Object::offset,
        WhileIdle<std::int32_t>([](CommandContext& context, const Object& modifier, std::int32_t offset) {
            const FrameObject& frame = context.state.objects().get<FrameObject>(modifier.frame);
            const std::uint32_t mdl = PortMdl(context, frame);
            RequireAtLeast("field modifier offset", offset, 0);
            if (offset >= static_cast<long long>(mdl)) {
                throw InvalidSetting("field modifier offset", offset,
                                     "is past the port's largest frame of " + std::to_string(mdl) + " bytes");
            }
        }));
    table.addField<Field::SetFieldModifierLength, Field::GetFieldModifierLength, Object>(
        &Object::length, WhileIdle<std::int32_t>([](CommandContext&, const Object&, std::int32_t length) {
            RequireWithin("field modifier length", length, 1, kLongestField);
        }));
    table.addField<Field::SetFieldModifierInitialValue, Field::GetFieldModifierInitialValue, Object>(
        &Object::initialValue, WhileIdle<std::int64_t>());
    // The minimum stays below the maximum.
    table.addField<Field::SetFieldModifierMinimumValue, Field::GetFieldModifierMinimumValue, Object>(
        &Object::minimum, WhileIdle<std::int64_t>([](CommandContext&, const Object& modifier, std::int64_t value) {
            if (value >= modifier.maximum) {
                throw InvalidSetting("field modifier minimum", value,
                                     "is not below its maximum " + std::to_string(modifier.maximum));
            }
        }));
    table.addField<Field::SetFieldModifierMaximumValue, Field::GetFieldModifierMaximumValue, Object>(
        &Object::maximum, WhileIdle<std::int64_t>([](CommandContext&, const Object& modifier, std::int64_t value) {
            if (value <= modifier.minimum) {
                throw InvalidSetting("field modifier maximum", value,
                                     "is not above its minimum " + std::to_string(modifier.minimum));
            }
        }));
    table.addField<Field::SetFieldModifierValueStep, Field::GetFieldModifierValueStep, Object>(
        &Object::step, WhileIdle<std::int64_t>([](CommandContext&, const Object&, std::int64_t step) {
            if (step == 0) {
                throw InvalidSetting("field modifier step", step, "would leave the field unchanged");
            }
        }));
}

} // namespace sim
