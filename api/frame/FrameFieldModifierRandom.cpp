#include "api/frame/FrameFieldModifierRandom.h"

#include "api/frame/FrameFieldModifierBinding.h"

namespace API {

namespace ModifierCommands = Korbalux::Communication::FrameModifier;

class FrameFieldModifierRandom::Impl {
public:
    explicit Impl(std::unique_ptr<FieldModifierBinding> server) : server(std::move(server))
    {
        offset = this->server->get<ModifierCommands::GetFieldModifierOffset>();
        length = this->server->get<ModifierCommands::GetFieldModifierLength>();
        readRange();
    }

    // The server may adjust the bounds to each other, so both are read back.
    void readRange()
    {
        minimum = server->get<ModifierCommands::GetFieldModifierMinimumValue>();
        maximum = server->get<ModifierCommands::GetFieldModifierMaximumValue>();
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
    fImpl.reset();
    return FrameFieldModifier::Finalize();
}

int FrameFieldModifierRandom::OffsetGet() const { return fImpl->offset; }

void FrameFieldModifierRandom::OffsetSet(int offset)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierOffset>(offset);
    fImpl->offset = offset;
}

int FrameFieldModifierRandom::LengthGet() const { return fImpl->length; }

void FrameFieldModifierRandom::LengthSet(int length)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierLength>(length);
    fImpl->length = length;
}

long long FrameFieldModifierRandom::MinimumGet() const { return fImpl->minimum; }

void FrameFieldModifierRandom::MinimumSet(long long value)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierMinimumValue>(value);
    fImpl->readRange();
}

long long FrameFieldModifierRandom::MaximumGet() const { return fImpl->maximum; }

void FrameFieldModifierRandom::MaximumSet(long long value)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierMaximumValue>(value);
    fImpl->readRange();
}

} // namespace API
