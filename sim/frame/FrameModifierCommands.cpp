// Field modifiers of a frame: one per frame, incremental or random, each an
// object of its own that names its frame.

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <utility>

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

// What a field of `length` bytes carries of the range `minimum` to `maximum`:
// the values that, written in those bytes, read back as themselves. Unsigned
// (0 to 2^(8 length) - 1), or for a range that goes below 0 in two's
// complement (-2^(8 length - 1) to 2^(8 length - 1) - 1); anything more would
// wrap, two values sharing a field. None when the range holds fewer than two
// such values.
std::optional<std::pair<std::int64_t, std::int64_t>> Carried(std::int32_t length, std::int64_t minimum,
                                                             std::int64_t maximum)
{
    const int bits = 8 * length;
    const std::int64_t low = minimum < 0 ? -(std::int64_t{1} << (bits - 1)) : 0;
    const std::int64_t high = minimum < 0 ? (std::int64_t{1} << (bits - 1)) - 1 : (std::int64_t{1} << bits) - 1;
    const std::int64_t least = std::max(minimum, low);
    const std::int64_t most = std::min(maximum, high);
    if (least >= most) {
        return std::nullopt;
    }
    return std::make_pair(least, most);
}

// Sets the bounds to what the modifier's field carries of them.
void SetBounds(FieldModifierObject& modifier, std::int64_t minimum, std::int64_t maximum)
{
    const auto carried = Carried(modifier.length, minimum, maximum);
    if (!carried) {
        throw InvalidSetting("field modifier length", modifier.length,
                             "cannot hold its values " + std::to_string(minimum) + " to " + std::to_string(maximum));
    }
    std::tie(modifier.minimum, modifier.maximum) = *carried;
}

// The fewest bytes the modifier's frame sends.
long long ShortestOf(CommandContext& context, const FieldModifierObject& modifier)
{
    const FrameObject& frame = context.state.objects().get<FrameObject>(modifier.frame);
    return ShortestFrame(frame.size, frame.bytes.size());
}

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
    // The offset and the length are not read back by the client: a field the
    // frame cannot carry whole, in every packet, is refused rather than cut.
    // The offset stays within the port's MDL, and the field within the frame.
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
            const long long shortest = ShortestOf(context, modifier);
            if (static_cast<long long>(offset) + modifier.length > shortest) {
                throw InvalidSetting("field modifier offset", offset,
                                     "runs its " + std::to_string(modifier.length) + "-byte field past the frame's " +
                                         std::to_string(shortest) + " bytes");
            }
        }));
    // The length fits the frame. A field too short for the bounds brings them
    // within what it carries (the client reads the bounds back only when it
    // sets one of them: a script shortening a field sets its bounds after).
    table.addFieldGet<Field::GetFieldModifierLength, Object>(&Object::length);
    table.addOn<Field::SetFieldModifierLength, Object>(
        [](CommandContext& context, Object& modifier, std::int32_t length) {
            RequireWithin("field modifier length", length, 1, kLongestField);
            const long long shortest = ShortestOf(context, modifier);
            if (static_cast<long long>(modifier.offset) + length > shortest) {
                throw InvalidSetting("field modifier length", length,
                                     "at offset " + std::to_string(modifier.offset) + " runs past the frame's " +
                                         std::to_string(shortest) + " bytes");
            }
            if (!Carried(length, modifier.minimum, modifier.maximum)) {
                throw InvalidSetting("field modifier length", length,
                                     "cannot hold its values " + std::to_string(modifier.minimum) + " to " +
                                         std::to_string(modifier.maximum));
            }
            RequireIdleFrame(context, context.state.objects().get<FrameObject>(modifier.frame));
            modifier.length = length;
            SetBounds(modifier, modifier.minimum, modifier.maximum);
        });
    table.addField<Field::SetFieldModifierInitialValue, Field::GetFieldModifierInitialValue, Object>(
        &Object::initialValue, WhileIdle<std::int64_t>());
    // The bounds are read back after each change: one the field cannot carry
    // is brought to the nearest it can (the other bound too, where the one
    // set takes the range below 0), which the client then shows. The minimum
    // stays below the maximum.
    table.addFieldGet<Field::GetFieldModifierMinimumValue, Object>(&Object::minimum);
    table.addOn<Field::SetFieldModifierMinimumValue, Object>(
        [](CommandContext& context, Object& modifier, std::int64_t value) {
            if (value >= modifier.maximum) {
                throw InvalidSetting("field modifier minimum", value,
                                     "is not below its maximum " + std::to_string(modifier.maximum));
            }
            RequireIdleFrame(context, context.state.objects().get<FrameObject>(modifier.frame));
            SetBounds(modifier, value, modifier.maximum);
        });
    table.addFieldGet<Field::GetFieldModifierMaximumValue, Object>(&Object::maximum);
    table.addOn<Field::SetFieldModifierMaximumValue, Object>(
        [](CommandContext& context, Object& modifier, std::int64_t value) {
            if (value <= modifier.minimum) {
                throw InvalidSetting("field modifier maximum", value,
                                     "is not above its minimum " + std::to_string(modifier.minimum));
            }
            RequireIdleFrame(context, context.state.objects().get<FrameObject>(modifier.frame));
            SetBounds(modifier, modifier.minimum, value);
        });
    table.addField<Field::SetFieldModifierValueStep, Field::GetFieldModifierValueStep, Object>(
        &Object::step, WhileIdle<std::int64_t>([](CommandContext&, const Object&, std::int64_t step) {
            if (step == 0) {
                throw InvalidSetting("field modifier step", step, "would leave the field unchanged");
            }
        }));
}

} // namespace sim
