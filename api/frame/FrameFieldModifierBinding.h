#pragma once

// The server side of one field modifier: the frame's client and the modifier's
// own id. Owning a binding means owning the server object: destroying the
// binding sends "FrameModifier.DestroyFieldModifier" (not awaited, never
// throws). So a modifier whose creation fails after the server made the object
// (a failing read-back) removes it again, and a finalised or deleted modifier
// sends exactly one destroy.

#include <memory>

#include "communication/commands/FrameModifier.h"
#include "rpc/Client.h"
#include "rpc/ClientObject.h"

namespace API {

class Frame;

class FieldModifierBinding : public Korbalux::RPC::ClientObject<FieldModifierBinding> {
public:
    // Throws UnsupportedFeature ("Frame Field Modifiers"), sending nothing, when
    // the server does not list AddCommand; otherwise sends it with the frame's
    // id and waits. AddCommand is one of the FrameModifier Add commands.
    template <typename AddCommand>
    static std::unique_ptr<FieldModifierBinding> Create(const Frame& frame);

    FieldModifierBinding(Korbalux::RPC::Client& client, const Korbalux::RPC::RemoteId& id) : ClientObject(client, id) {}
    ~FieldModifierBinding() override
    {
        getClient().send_no_return<Korbalux::Communication::FrameModifier::DestroyFieldModifier>(getRemoteId());
    }
    FieldModifierBinding(const FieldModifierBinding&) = delete;
    FieldModifierBinding& operator=(const FieldModifierBinding&) = delete;

private:
    static void RequireCommand(const Korbalux::RPC::Client& client, const std::string& command);
    static Korbalux::RPC::Client& ClientOf(const Frame& frame);
    static const Korbalux::RPC::RemoteId& IdOf(const Frame& frame);
};

template <typename AddCommand>
std::unique_ptr<FieldModifierBinding> FieldModifierBinding::Create(const Frame& frame)
{
    Korbalux::RPC::Client& client = ClientOf(frame);
    RequireCommand(client, Korbalux::Communication::GetTypeName<AddCommand>());
    const Korbalux::RPC::RemoteId id = client.send<AddCommand>(IdOf(frame));
    return std::make_unique<FieldModifierBinding>(client, id);
}

} // namespace API
