#include "api/frame/FrameFieldModifierIncremental.h"

#include "api/frame/FrameFieldModifierBinding.h"

namespace API {

namespace ModifierCommands = Korbalux::Communication::FrameModifier;

class FrameFieldModifierIncremental::Impl {
public:
    explicit Impl(std::unique_ptr<FieldModifierBinding> server) : server(std::move(server))
    {
        offset = this->server->get<ModifierCommands::GetFieldModifierOffset>();
        length = this->server->get<ModifierCommands::GetFieldModifierLength>();
        initialValue = this->server->get<ModifierCommands::GetFieldModifierInitialValue>();
        minimum = this->server->get<ModifierCommands::GetFieldModifierMinimumValue>();
        maximum = this->server->get<ModifierCommands::GetFieldModifierMaximumValue>();
        step = this->server->get<ModifierCommands::GetFieldModifierValueStep>();
    }

    // The server may adjust these three to each other, so all are read back.
    void updateValues()
    {
        initialValue = server->get<ModifierCommands::GetFieldModifierInitialValue>();
        minimum = server->get<ModifierCommands::GetFieldModifierMinimumValue>();
        maximum = server->get<ModifierCommands::GetFieldModifierMaximumValue>();
    }

    // Declared first, destroyed last: its destructor removes the server object.
    std::unique_ptr<FieldModifierBinding> server;
    int offset = 0;
    int length = 0;
    long long initialValue = 0;
    long long minimum = 0;
    long long maximum = 0;
    long long step = 0;
};

FrameFieldModifierIncremental::FrameFieldModifierIncremental(Frame& frame)
    : FrameFieldModifier(frame, "FrameFieldModifierIncremental"),
      fImpl(std::make_unique<Impl>(FieldModifierBinding::Create<ModifierCommands::AddIncrementalFieldModifier>(frame)))
{
}

FrameFieldModifierIncremental::~FrameFieldModifierIncremental() = default;

bool FrameFieldModifierIncremental::Initialize() { return FrameFieldModifier::Initialize(); }

const AttributeTable& FrameFieldModifierIncremental::DescriptionAttributes() const
{
    static const AttributeTable table =
        FrameFieldModifier::DescriptionAttributes().With<FrameFieldModifierIncremental>({
            {"Offset", &FrameFieldModifierIncremental::OffsetGet},
            {"Length", &FrameFieldModifierIncremental::LengthGet},
            {"Initial value", &FrameFieldModifierIncremental::InitialValueGet},
            {"Minimum value", &FrameFieldModifierIncremental::MinimumGet},
            {"Maximum value", &FrameFieldModifierIncremental::MaximumGet},
            {"Step", &FrameFieldModifierIncremental::StepGet},
        });
    return table;
}

bool FrameFieldModifierIncremental::Finalize()
{
    fImpl.reset();
    return FrameFieldModifier::Finalize();
}

int FrameFieldModifierIncremental::OffsetGet() const { return fImpl->offset; }

void FrameFieldModifierIncremental::OffsetSet(int offset)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierOffset>(offset);
    fImpl->offset = offset;
}

int FrameFieldModifierIncremental::LengthGet() const { return fImpl->length; }

void FrameFieldModifierIncremental::LengthSet(int length)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierLength>(length);
    fImpl->length = length;
}

long long FrameFieldModifierIncremental::InitialValueGet() const { return fImpl->initialValue; }

void FrameFieldModifierIncremental::InitialValueSet(long long value)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierInitialValue>(value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::MinimumGet() const { return fImpl->minimum; }

void FrameFieldModifierIncremental::MinimumSet(long long value)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierMinimumValue>(value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::MaximumGet() const { return fImpl->maximum; }

void FrameFieldModifierIncremental::MaximumSet(long long value)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierMaximumValue>(value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::StepGet() const { return fImpl->step; }

void FrameFieldModifierIncremental::StepSet(long long step)
{
    fImpl->server->set<ModifierCommands::SetFieldModifierValueStep>(step);
    fImpl->step = step;
}

} // namespace API
