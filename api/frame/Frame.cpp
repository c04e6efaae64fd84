#include "api/frame/Frame.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "api/core/ChildObject.h"
#include "api/core/ExceptionInfo.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/frame/FrameFieldModifierIncremental.h"
#include "api/frame/FrameFieldModifierRandom.h"
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/frame/FrameSizeModifierRandom.h"
#include "api/frame/FrameTagTx.h"
#include "api/results/FrameResultHistory.h"
#include "api/results/FrameResultSnapshot.h"
#include "api/stream/Stream.h"
#include "common/Utils.h"
#include "communication/Exceptions.h"
#include "communication/commands/Frame.h"
#include "communication/commands/FrameModifier.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Frame;

namespace {

// What a new frame holds on the client: the smallest Ethernet frame without
// its CRC, all zero. Nothing is sent for it.
constexpr std::size_t kInitialContentsBytes = 60;

Korbalux::RPC::RemoteId CreateOnServer(const Stream& stream)
{
    return stream.getClient().send<Commands::Create>(stream.getRemoteId());
}

// Asks for one switch when the server lists its Get command; nothing (read
// as false) otherwise. The four reads of a new frame all leave before the
// first reply is awaited, so they cost one round trip instead of four.
template <typename GetCommand>
std::optional<Korbalux::RPC::Future<bool>> AskSwitch(const Korbalux::RPC::Client& client,
                                                     const Korbalux::RPC::RemoteId& frame)
{
    if (!client.hasCommandImpl(Korbalux::Communication::GetTypeName<GetCommand>())) {
        return std::nullopt;
    }
    return client.do_send_async<GetCommand>(std::make_tuple(frame));
}

bool SwitchValue(std::optional<Korbalux::RPC::Future<bool>>& asked) { return asked && asked->get(); }

// The creation idiom for a slot typed by the modifiers' base: construct,
// take ownership, Initialize (a failing Initialize drops the new handle, which
// finalises the object).
template <typename Base, typename Derived, typename... Args>
std::pair<ChildObject<Base>, Derived*> MakeChildAs(Args&&... args)
{
    auto* created = new Derived(std::forward<Args>(args)...);
    ChildObject<Base> child(created);
    created->Initialize();
    return {std::move(child), created};
}

} // namespace

class Frame::Impl {
public:
    explicit Impl(Stream& stream) : stream(stream) {}

    Stream& stream;
    bool l3AutoChecksum = false;
    bool l3AutoLength = false;
    bool l4AutoChecksum = false;
    bool l4AutoLength = false;
    std::vector<unsigned char> contents = std::vector<unsigned char>(kInitialContentsBytes, 0);
    // Children go in the reverse of this order when the frame is deleted, after
    // its "Frame.Destroy": the results, field modifier, size modifier, then
    // the tags.
    LazyChild<FrameTagTx> timeStampTag;
    LazyChild<FrameTagTx> sequenceNumberTag;
    // Empty while the frame has no modifier of the kind.
    ChildObject<FrameSizeModifier> sizeModifier;
    ChildObject<FrameFieldModifier> fieldModifier;
    // The snapshot may create the history, so it goes first.
    LazyChild<FrameResultHistory> history;
    LazyChild<FrameResultSnapshot> snapshot;
};

Frame::Frame(Stream& stream)
    : AbstractObject(static_cast<AbstractObject&>(stream), "Frame"),
      Korbalux::RPC::ClientObject<Frame>(stream.getClient(), CreateOnServer(stream)),
      fImpl(std::make_unique<Impl>(stream))
{
    const Korbalux::RPC::Client& client = getClient();
    try {
        auto l3Checksum = AskSwitch<Commands::GetL3AutoChecksumEnabled>(client, getRemoteId());
        auto l3Length = AskSwitch<Commands::GetL3AutoLengthEnabled>(client, getRemoteId());
        auto l4Checksum = AskSwitch<Commands::GetL4AutoChecksumEnabled>(client, getRemoteId());
        auto l4Length = AskSwitch<Commands::GetL4AutoLengthEnabled>(client, getRemoteId());
        fImpl->l3AutoChecksum = SwitchValue(l3Checksum);
        fImpl->l3AutoLength = SwitchValue(l3Length);
        fImpl->l4AutoChecksum = SwitchValue(l4Checksum);
        fImpl->l4AutoLength = SwitchValue(l4Length);
    } catch (...) {
        // The server object exists already; without this it would stay there
        // with nothing on the client to remove it.
        client.send_no_return<Commands::Destroy>(getRemoteId());
        throw;
    }
}

Frame::~Frame() = default;

Stream* Frame::StreamGet() { return &fImpl->stream; }

const Stream* Frame::StreamGet() const { return &fImpl->stream; }

bool Frame::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& Frame::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Frame>({
        {"Contents", &Frame::BytesGet},
        {"EnableL3AutoChecksum", &Frame::IsL3AutoChecksumEnabled},
        {"EnableL3AutoLength", &Frame::IsL3AutoLengthEnabled},
        {"EnableL4AutoChecksum", &Frame::IsL4AutoChecksumEnabled},
        {"EnableL4AutoLength", &Frame::IsL4AutoLengthEnabled},
    });
    return table;
}

bool Frame::Finalize()
{
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

void Frame::BytesSet(const std::string& bytes)
{
    unsigned char* converted = nullptr;
    unsigned count = 0;
    try {
        count = ConvertStringToByteString(bytes, &converted);
    } catch (const std::invalid_argument& error) {
        throw PrivateExceptions::InvalidArgumentException(error.what());
    } catch (const std::out_of_range& error) {
        throw PrivateExceptions::OutOfRange(error.what());
    }
    const std::unique_ptr<unsigned char[]> owned(converted);
    std::vector<unsigned char> contents(owned.get(), owned.get() + count);
    WithRefusedValue<PrivateExceptions::FrameTooSmall, PrivateExceptions::FrameSizeExceedsMDL>(
        std::to_string(count), [&] { RemoteSet<Commands::SetBytes>(*this, contents); });
    // Kept only once accepted: after a refusal the server still sends the old
    // contents, and the cache must show what it sends.
    fImpl->contents = std::move(contents);
}

std::string Frame::BytesGet() const { return ToHexString(fImpl->contents); }

namespace {

// Sends the switch and, once accepted, caches it.
template <typename SetCommand>
void SetSwitch(const Frame& frame, bool& cached, bool enable)
{
    SendThenKeep<SetCommand>(frame, cached, enable);
}

} // namespace

void Frame::SetL3AutoChecksum(bool enable)
{
    SetSwitch<Commands::SetL3AutoChecksumEnabled>(*this, fImpl->l3AutoChecksum, enable);
}
void Frame::L3AutoChecksumEnable(bool enable) { SetL3AutoChecksum(enable); }
bool Frame::IsL3AutoChecksumEnabled() const { return fImpl->l3AutoChecksum; }
bool Frame::L3AutoChecksumGet() const { return fImpl->l3AutoChecksum; }

void Frame::SetL3AutoLength(bool enable)
{
    SetSwitch<Commands::SetL3AutoLengthEnabled>(*this, fImpl->l3AutoLength, enable);
}
void Frame::L3AutoLengthEnable(bool enable) { SetL3AutoLength(enable); }
bool Frame::IsL3AutoLengthEnabled() const { return fImpl->l3AutoLength; }
bool Frame::L3AutoLengthGet() const { return fImpl->l3AutoLength; }

void Frame::SetL4AutoChecksum(bool enable)
{
    SetSwitch<Commands::SetL4AutoChecksumEnabled>(*this, fImpl->l4AutoChecksum, enable);
}
void Frame::L4AutoChecksumEnable(bool enable) { SetL4AutoChecksum(enable); }
bool Frame::IsL4AutoChecksumEnabled() const { return fImpl->l4AutoChecksum; }
bool Frame::L4AutoChecksumGet() const { return fImpl->l4AutoChecksum; }

void Frame::SetL4AutoLength(bool enable)
{
    SetSwitch<Commands::SetL4AutoLengthEnabled>(*this, fImpl->l4AutoLength, enable);
}
void Frame::L4AutoLengthEnable(bool enable) { SetL4AutoLength(enable); }
bool Frame::IsL4AutoLengthEnabled() const { return fImpl->l4AutoLength; }
bool Frame::L4AutoLengthGet() const { return fImpl->l4AutoLength; }

FrameTagTx* Frame::FrameTagTimeGet()
{
    return fImpl->timeStampTag.Get([this] { return MakeChildObject<FrameTagTx>(*this, FrameTagType::TimeStamp); });
}

FrameTagTx* Frame::FrameTagSequenceGet()
{
    return fImpl->sequenceNumberTag.Get(
        [this] { return MakeChildObject<FrameTagTx>(*this, FrameTagType::SequenceNumber); });
}

void Frame::ResultClear()
{
    getClient().send<Commands::ClearCounters>(getRemoteId());
    if (FrameResultHistory* history = fImpl->history.TryGet()) {
        history->Clear();
    }
    if (FrameResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
    if (FrameSizeModifier* modifier = ModifierSizeGet()) {
        modifier->ResultClear();
    }
}

FrameResultSnapshot* Frame::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<FrameResultSnapshot>(*this); });
}

FrameResultHistory* Frame::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<FrameResultHistory>(*this); });
}

FrameFieldModifier* Frame::heldFieldModifier() const { return fImpl->fieldModifier.TryGet(); }

namespace {

template <typename Modifier>
Modifier* AddFieldModifier(Frame& frame, ChildObject<FrameFieldModifier>& slot)
{
    if (slot) {
        throw Korbalux::Communication::UnsupportedConfig("Multiple Frame Field Modifiers");
    }
    auto [child, created] = MakeChildAs<FrameFieldModifier, Modifier>(frame);
    slot = std::move(child);
    return created;
}

template <typename Modifier>
std::vector<Modifier*> HeldAs(FrameFieldModifier* held)
{
    if (auto* modifier = dynamic_cast<Modifier*>(held)) {
        return {modifier};
    }
    return {};
}

// Drops the slot's modifier when it is `modifier`. Anything else (another
// frame's modifier, or any when the slot is empty) is left alone, as a child
// list ignores a child it does not hold. The argument is compared, never read.
template <typename Base>
void DropIfHeld(ChildObject<Base>& slot, const Base& modifier)
{
    if (slot && slot.Get() == &modifier) {
        slot = {};
    }
}

template <typename Modifier>
Modifier* SetSizeModifier(Frame& frame, ChildObject<FrameSizeModifier>& slot)
{
    auto [child, created] = MakeChildAs<FrameSizeModifier, Modifier>(frame);
    // The held modifier is released only now, after its successor is in place.
    slot = std::move(child);
    return created;
}

} // namespace

FrameFieldModifierIncremental* Frame::ModifierFieldIncrementalAdd()
{
    return AddFieldModifier<FrameFieldModifierIncremental>(*this, fImpl->fieldModifier);
}

FrameFieldModifierRandom* Frame::ModifierFieldRandomAdd()
{
    return AddFieldModifier<FrameFieldModifierRandom>(*this, fImpl->fieldModifier);
}

std::vector<FrameFieldModifierIncremental*> Frame::ModifierFieldIncrementalGet() const
{
    return HeldAs<FrameFieldModifierIncremental>(heldFieldModifier());
}

std::vector<FrameFieldModifierRandom*> Frame::ModifierFieldRandomGet() const
{
    return HeldAs<FrameFieldModifierRandom>(heldFieldModifier());
}

void Frame::ModifierFieldIncrementalDestroy(FrameFieldModifierIncremental& modifier)
{
    DropIfHeld<FrameFieldModifier>(fImpl->fieldModifier, modifier);
}

void Frame::ModifierFieldRandomDestroy(FrameFieldModifierRandom& modifier)
{
    DropIfHeld<FrameFieldModifier>(fImpl->fieldModifier, modifier);
}

FrameSizeModifierGrowing* Frame::ModifierSizeGrowingSet()
{
    return SetSizeModifier<FrameSizeModifierGrowing>(*this, fImpl->sizeModifier);
}

FrameSizeModifierRandom* Frame::ModifierSizeRandomSet()
{
    return SetSizeModifier<FrameSizeModifierRandom>(*this, fImpl->sizeModifier);
}

FrameSizeModifier* Frame::ModifierSizeGet() const { return fImpl->sizeModifier.TryGet(); }

FrameSizeModifierGrowing* Frame::ModifierSizeGrowingGet() const
{
    return dynamic_cast<FrameSizeModifierGrowing*>(ModifierSizeGet());
}

FrameSizeModifierRandom* Frame::ModifierSizeRandomGet() const
{
    return dynamic_cast<FrameSizeModifierRandom*>(ModifierSizeGet());
}

void Frame::ModifierSizeGrowingDestroy(FrameSizeModifierGrowing& modifier)
{
    DropIfHeld<FrameSizeModifier>(fImpl->sizeModifier, modifier);
}

void Frame::ModifierSizeRandomDestroy(FrameSizeModifierRandom& modifier)
{
    DropIfHeld<FrameSizeModifier>(fImpl->sizeModifier, modifier);
}

AbstractObject& Frame::NodeGet() { return *this; }

const SampledHistory* Frame::SampledHistoryGet() { return ResultHistoryGet(); }

} // namespace API
