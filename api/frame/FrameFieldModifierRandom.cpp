/*
 * Keeps a local copy of four server-held values, so that the getters answer without a request.
 * Building Impl fills the copy; the offset and length setters then update it with the value sent,
 * while the minimum and maximum setters refill it from the server. The copy sits behind fImpl,
 * which lives from construction until Finalize, so the accessors must not be called after that.
 */
#include "api/frame/FrameFieldModifierRandom.h"

#include "api/core/RemoteSetting.h"
#include "api/frame/FrameFieldModifierBinding.h"

namespace API {

namespace ModifierCommands = Korbalux::Communication::FrameModifier;

class FrameFieldModifierRandom::Impl {
public:
    explicit Impl(std::unique_ptr<FieldModifierBinding> server) : server(std::move(server))
    {
        // The parameter has the same name as the member and is already moved from, so this-> is
        // needed to reach the live binding. If one of these reads throws, the member is destroyed
        // along with the half-built Impl, which removes the server object.
        offset = RemoteGet<ModifierCommands::GetFieldModifierOffset>(*this->server);
        length = RemoteGet<ModifierCommands::GetFieldModifierLength>(*this->server);
        readRange();
    }

    // The server may adjust the bounds to each other, so both are read back.
    void readRange()
    {
        minimum = RemoteGet<ModifierCommands::GetFieldModifierMinimumValue>(*server);
        maximum = RemoteGet<ModifierCommands::GetFieldModifierMaximumValue>(*server);
    }

    // Declared first, destroyed last: its destructor removes the server object.
    std::unique_ptr<FieldModifierBinding> server;
    int offset = 0;
    int length = 0;
    long long minimum = 0;
    long long maximum = 0;
};

FrameFieldModifierRandom::FrameFieldModifierRandom(Frame& frame)
    : FrameFieldModifier(frame, "FrameFieldModifierRandom"),
      fImpl(std::make_unique<Impl>(FieldModifierBinding::Create<ModifierCommands::AddRandomFieldModifier>(frame)))
{
}

FrameFieldModifierRandom::~FrameFieldModifierRandom() = default;

bool FrameFieldModifierRandom::Initialize() { return FrameFieldModifier::Initialize(); }

const AttributeTable& FrameFieldModifierRandom::DescriptionAttributes() const
{
    static const AttributeTable table = FrameFieldModifier::DescriptionAttributes().With<FrameFieldModifierRandom>({
        {"Offset", &FrameFieldModifierRandom::OffsetGet},
        {"Length", &FrameFieldModifierRandom::LengthGet},
        {"Minimum value", &FrameFieldModifierRandom::MinimumGet},
        {"Maximum value", &FrameFieldModifierRandom::MaximumGet},
    });
    return table;
}

bool FrameFieldModifierRandom::Finalize()
{
    // A repeated call finds the pointer empty and does nothing here.
    fImpl.reset();
    return FrameFieldModifier::Finalize();
}

int FrameFieldModifierRandom::OffsetGet() const { return fImpl->offset; }

void FrameFieldModifierRandom::OffsetSet(int offset)
{
    SendThenKeep<ModifierCommands::SetFieldModifierOffset>(*fImpl->server, fImpl->offset, offset);
}

int FrameFieldModifierRandom::LengthGet() const { return fImpl->length; }

void FrameFieldModifierRandom::LengthSet(int length)
{
    SendThenKeep<ModifierCommands::SetFieldModifierLength>(*fImpl->server, fImpl->length, length);
}

long long FrameFieldModifierRandom::MinimumGet() const { return fImpl->minimum; }

void FrameFieldModifierRandom::MinimumSet(long long value)
{
    // Comes first: if it throws, the cached pair stays as it was. Setting a minimum of 500 over a
    // maximum of 100 may change both values, so MaximumGet can differ afterwards too.
    RemoteSet<ModifierCommands::SetFieldModifierMinimumValue>(*fImpl->server, value);
    fImpl->readRange();
}

long long FrameFieldModifierRandom::MaximumGet() const { return fImpl->maximum; }

void FrameFieldModifierRandom::MaximumSet(long long value)
{
    RemoteSet<ModifierCommands::SetFieldModifierMaximumValue>(*fImpl->server, value);
    fImpl->readRange();
}

} // namespace API
