#include "api/frame/FrameFieldModifierIncremental.h"

#include "api/frame/FrameFieldModifierBinding.h"

namespace API {

namespace Commands = Korbalux::Communication::FrameModifier;

class FrameFieldModifierIncremental::Impl {
public:
    explicit Impl(std::unique_ptr<FieldModifierBinding> server) : server(std::move(server))
    {
        offset = this->server->get<Commands::GetFieldModifierOffset>();
        length = this->server->get<Commands::GetFieldModifierLength>();
        initialValue = this->server->get<Commands::GetFieldModifierInitialValue>();
        minimum = this->server->get<Commands::GetFieldModifierMinimumValue>();
        maximum = this->server->get<Commands::GetFieldModifierMaximumValue>();
        step = this->server->get<Commands::GetFieldModifierValueStep>();
    }

    // The server may adjust these three to each other, so all are read back.
    void updateValues()
    {
        initialValue = server->get<Commands::GetFieldModifierInitialValue>();
        minimum = server->get<Commands::GetFieldModifierMinimumValue>();
        maximum = server->get<Commands::GetFieldModifierMaximumValue>();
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
      fImpl(std::make_unique<Impl>(FieldModifierBinding::Create<Commands::AddIncrementalFieldModifier>(frame)))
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
    fImpl->server->set<Commands::SetFieldModifierOffset>(offset);
    fImpl->offset = offset;
}

int FrameFieldModifierIncremental::LengthGet() const { return fImpl->length; }

void FrameFieldModifierIncremental::LengthSet(int length)
{
    fImpl->server->set<Commands::SetFieldModifierLength>(length);
    fImpl->length = length;
}

long long FrameFieldModifierIncremental::InitialValueGet() const { return fImpl->initialValue; }

void FrameFieldModifierIncremental::InitialValueSet(long long value)
{
    fImpl->server->set<Commands::SetFieldModifierInitialValue>(value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::MinimumGet() const { return fImpl->minimum; }

void FrameFieldModifierIncremental::MinimumSet(long long value)
{
    fImpl->server->set<Commands::SetFieldModifierMinimumValue>(value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::MaximumGet() const { return fImpl->maximum; }

void FrameFieldModifierIncremental::MaximumSet(long long value)
{
    fImpl->server->set<Commands::SetFieldModifierMaximumValue>(value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::StepGet() const { return fImpl->step; }

void FrameFieldModifierIncremental::StepSet(long long step)
{
    fImpl->server->set<Commands::SetFieldModifierValueStep>(step);
    fImpl->step = step;
}

} // namespace API
