/*
 * Declares the remote commands that add a field modifier to a frame, read and change its settings
 * one at a time, and destroy it. The id an Add command returns is the first argument of the
 * others. Frame and modifier ids share the type RemoteId, so a mix-up still compiles.
 */
#pragma once

// A frame's field modifiers, each a server object of its own, addressed by its
// id (the Add commands: by the frame's).

#include <cstdint>

#include "communication/commands/Command.h"

namespace Korbalux::Communication::FrameModifier {

// Frame id; the new modifier's id.
struct DestroyFieldModifier : Command<void, RemoteId> {};
// Creating names the command that destroys what this one makes, so DestroyFieldModifier must be
// declared before it.
struct AddIncrementalFieldModifier : Creating<DestroyFieldModifier, NewerCommand<RemoteId, RemoteId>> {};
struct AddRandomFieldModifier : Creating<DestroyFieldModifier, NewerCommand<RemoteId, RemoteId>> {};

struct GetFieldModifierOffset : Command<std::int32_t, RemoteId> {};
struct SetFieldModifierOffset : Command<void, RemoteId, std::int32_t> {};
struct GetFieldModifierLength : Command<std::int32_t, RemoteId> {};
struct SetFieldModifierLength : Command<void, RemoteId, std::int32_t> {};
struct GetFieldModifierInitialValue : Command<std::int64_t, RemoteId> {};
struct SetFieldModifierInitialValue : Command<void, RemoteId, std::int64_t> {};
struct GetFieldModifierMinimumValue : Command<std::int64_t, RemoteId> {};
// The limits travel separately: moving 10..20 to 30..40 passes through 30..20 when the minimum
// goes first, through 10..40 when the maximum does.
struct SetFieldModifierMinimumValue : Command<void, RemoteId, std::int64_t> {};
struct GetFieldModifierMaximumValue : Command<std::int64_t, RemoteId> {};
struct SetFieldModifierMaximumValue : Command<void, RemoteId, std::int64_t> {};
struct GetFieldModifierValueStep : Command<std::int64_t, RemoteId> {};
// The signature does not tell whether the id came from the incremental or the random Add.
struct SetFieldModifierValueStep : Command<void, RemoteId, std::int64_t> {};

using Commands = CommandList<AddIncrementalFieldModifier, AddRandomFieldModifier, DestroyFieldModifier,
                             GetFieldModifierOffset, SetFieldModifierOffset, GetFieldModifierLength,
                             SetFieldModifierLength, GetFieldModifierInitialValue, SetFieldModifierInitialValue,
                             GetFieldModifierMinimumValue, SetFieldModifierMinimumValue, GetFieldModifierMaximumValue,
                             SetFieldModifierMaximumValue, GetFieldModifierValueStep, SetFieldModifierValueStep>;

} // namespace Korbalux::Communication::FrameModifier
