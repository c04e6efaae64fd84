/*
 * Checks that the server lists an Add command and reads a frame's client and id for the Create
 * template, whose header only forward declares Frame.
 */
#include "api/frame/FrameFieldModifierBinding.h"

#include "api/core/PublicExceptions.h"
#include "api/frame/Frame.h"

namespace API {

void FieldModifierBinding::RequireCommand(const Korbalux::RPC::Client& client, const std::string& command)
{
    if (!client.hasCommandImpl(command)) {
        throw UnsupportedFeature("Frame Field Modifiers");
    }
}

Korbalux::RPC::Client& FieldModifierBinding::ClientOf(const Frame& frame) { return frame.getClient(); }

const Korbalux::RPC::RemoteId& FieldModifierBinding::IdOf(const Frame& frame) { return frame.getRemoteId(); }

} // namespace API
