/*
 * Creates an incremental field modifier on the server and keeps a client copy of its six settings.
 * The binding, which owns the server object, is made first and handed to Impl, which fills the
 * copy by reading. Getters use only that copy; setters send first, then keep the sent value or
 * read three related values back. Finalize drops Impl, so it must come last.
 */
#include "api/frame/FrameFieldModifierIncremental.h"

#include "api/core/RemoteSetting.h"
#include "api/frame/FrameFieldModifierBinding.h"

namespace API {

namespace ModifierCommands = Korbalux::Communication::FrameModifier;

class FrameFieldModifierIncremental::Impl {
public:
    // The parameter is moved from and hides the member, hence this->. If a read throws, the member
    // already built is destroyed, which removes the server object.
    explicit Impl(std::unique_ptr<FieldModifierBinding> server) : server(std::move(server))
    {
        offset = RemoteGet<ModifierCommands::GetFieldModifierOffset>(*this->server);
        length = RemoteGet<ModifierCommands::GetFieldModifierLength>(*this->server);
        initialValue = RemoteGet<ModifierCommands::GetFieldModifierInitialValue>(*this->server);
        minimum = RemoteGet<ModifierCommands::GetFieldModifierMinimumValue>(*this->server);
        maximum = RemoteGet<ModifierCommands::GetFieldModifierMaximumValue>(*this->server);
        step = RemoteGet<ModifierCommands::GetFieldModifierValueStep>(*this->server);
    }

    // The server may adjust these three to each other, so all are read back.
    void updateValues()
    {
        // Each value is stored as it arrives. With 0, 0, 100 cached, a minimum set to 10 and a
        // server that raises the initial value to match, the reads give 10, 10, 100.
        initialValue = RemoteGet<ModifierCommands::GetFieldModifierInitialValue>(*server);
        minimum = RemoteGet<ModifierCommands::GetFieldModifierMinimumValue>(*server);
        maximum = RemoteGet<ModifierCommands::GetFieldModifierMaximumValue>(*server);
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
    // Built on the first call and shared by every instance; it holds getters, not values, so a
    // changed setting needs no new table.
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
    // On a second call fImpl is already null, so nothing more is sent. Getters and setters
    // dereference fImpl unchecked and must not run afterwards.
    fImpl.reset();
    return FrameFieldModifier::Finalize();
}

int FrameFieldModifierIncremental::OffsetGet() const { return fImpl->offset; }

void FrameFieldModifierIncremental::OffsetSet(int offset)
{
    SendThenKeep<ModifierCommands::SetFieldModifierOffset>(*fImpl->server, fImpl->offset, offset);
}

int FrameFieldModifierIncremental::LengthGet() const { return fImpl->length; }

void FrameFieldModifierIncremental::LengthSet(int length)
{
    SendThenKeep<ModifierCommands::SetFieldModifierLength>(*fImpl->server, fImpl->length, length);
}

long long FrameFieldModifierIncremental::InitialValueGet() const { return fImpl->initialValue; }

void FrameFieldModifierIncremental::InitialValueSet(long long value)
{
    // The argument itself is not cached, because the server may keep another value; if the send
    // throws, the read-back is skipped and the cache stays.
    RemoteSet<ModifierCommands::SetFieldModifierInitialValue>(*fImpl->server, value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::MinimumGet() const { return fImpl->minimum; }

void FrameFieldModifierIncremental::MinimumSet(long long value)
{
    RemoteSet<ModifierCommands::SetFieldModifierMinimumValue>(*fImpl->server, value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::MaximumGet() const { return fImpl->maximum; }

void FrameFieldModifierIncremental::MaximumSet(long long value)
{
    RemoteSet<ModifierCommands::SetFieldModifierMaximumValue>(*fImpl->server, value);
    fImpl->updateValues();
}

long long FrameFieldModifierIncremental::StepGet() const { return fImpl->step; }

void FrameFieldModifierIncremental::StepSet(long long step)
{
    // A negative step counts down: from an initial value of 10, a step of -2 gives 10, 8, 6 while
    // the minimum allows.
    SendThenKeep<ModifierCommands::SetFieldModifierValueStep>(*fImpl->server, fImpl->step, step);
}

} // namespace API
