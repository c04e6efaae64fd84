/*
 * Creates a stream on the server, forwards its settings and commands, and holds its children. The
 * constructor obtains the remote id first and builds Impl last; Impl then holds the accepted
 * settings, the frames, one slot per modifier kind and the children made on demand. Most methods
 * work through Impl, so they need it present, and Finalize takes it away. Modifier changes share
 * ReplaceModifier, which completes the new object before touching the slot.
 */
#include "api/stream/Stream.h"

#include <utility>

#include "api/core/ChildList.h"
#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/frame/Frame.h"
#include "api/port/BurstmillPort.h"
#include "api/results/StreamResultHistory.h"
#include "api/results/StreamResultSnapshot.h"
#include "api/stream/AbstractModifier.h"
#include "api/stream/MultipleBurstModifier.h"
#include "api/stream/NormalDistributionTimingModifier.h"
#include "api/stream/StreamGrowingSizeModifier.h"
#include "api/stream/StreamRandomSizeModifier.h"
#include "api/stream/StreamRuntimeStatus.h"
#include "common/Duration.h"
#include "communication/commands/Stream.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Stream;

namespace {

// Takes the port, not the stream, because it runs while the stream's base classes are still being
// initialised and fImpl does not exist yet.
Korbalux::RPC::RemoteId CreateOnServer(const BurstmillPort& port)
{
    return port.getClient().send<Commands::Create>(port.getRemoteId());
}

// Empty while the stream has no modifier of the kind.
using ModifierSlot = ChildObject<AbstractModifier>;

// Builds and initialises a modifier of kind M, then puts it in the slot; the
// previous one is dropped only once the new one stands, so a failure keeps it.
template <typename M>
M* ReplaceModifier(ModifierSlot& slot, Stream& stream)
{
    // The typed pointer is kept because the slot knows just the base class, while callers get an
    // M. Constructing M may already send its defaults, as the timing modifiers do, so a refusal
    // throws before the slot is touched.
    auto* created = new M(stream);
    // Ownership passes to the child before Initialize runs, so a throw there does not leak the new
    // modifier.
    ChildObject<AbstractModifier> child(created);
    created->Initialize();
    // The slot holds the new modifier before the old one is destroyed, which happens when previous
    // leaves scope at the return.
    ModifierSlot previous = std::exchange(slot, std::move(child));
    return created;
}

} // namespace

// Fields are released last-declared first: the runtime status, then the two
// modifiers, then the frames (first to last), which is the teardown order.
struct Stream::Impl {
    Impl(Stream& owner, BurstmillPort& port) : owner(&owner), port(&port) {}
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;

    Stream* const owner;
    BurstmillPort* const port;
    // The values a new server-side stream starts with.
    long long numberOfFrames = 100;
    long long interFrameGapNs = 10000000;
    long long initialTimeToWaitNs = 0;
    ChildList<Frame> frames;
    ModifierSlot sizeModifier;
    ModifierSlot timingModifier;
    // The snapshot may create the history, so it goes first.
    LazyChild<StreamResultHistory> history;
    LazyChild<StreamResultSnapshot> snapshot;
    LazyChild<StreamRuntimeStatus> status;
};

// Bases are initialised in declaration order and members after them, so the create request is
// answered before Impl is allocated. If it throws, the destructor does not run and no destroy
// command is due.
Stream::Stream(BurstmillPort& port)
    : AbstractObject(port, "Stream"),
      GroupSchedulableObject(GroupMemberKind::Stream),
      Korbalux::RPC::ClientObject<Stream>(port.getClient(), CreateOnServer(port)),
      fImpl(std::make_unique<Impl>(*this, port))
{
}

Stream::~Stream() = default;

bool Stream::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& Stream::DescriptionAttributes() const
{
    // The two times are kept as plain nanosecond counts and wrapped in Duration for the
    // description alone; InterPacketGap shows the inter-frame gap.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<Stream>({
        {"NumberOfFrames", &Stream::NumberOfFramesGet},
        {"InterPacketGap", [](const Stream& self) { return Duration(self.InterFrameGapGet()); }},
        {"InitialTimeToWait", [](const Stream& self) { return Duration(self.InitialTimeToWaitGet()); }},
    });
    return table;
}

bool Stream::Finalize()
{
    // Moving out leaves fImpl null while the children are destroyed, so their teardown must not
    // call stream methods that read it, such as PortGet or the setting getters.
    std::unique_ptr<Impl> detached = std::move(fImpl);
    // Done explicitly here, since the local would otherwise live until the function returns and
    // the children would go after the stream's own destroy command.
    detached.reset();
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

long long Stream::NumberOfFramesGet() const { return fImpl->numberOfFrames; }

void Stream::NumberOfFramesSet(long long count)
{
    // The stored field is passed along with the new value so that it changes after the server
    // accepts: if 500 is refused at first, the getter still returns 100.
    SendThenKeep<Commands::SetNumberOfFrames>(*this, fImpl->numberOfFrames, count);
}

long long Stream::InterFrameGapGet() const { return fImpl->interFrameGapNs; }

void Stream::InterFrameGapSet(long long gapNs)
{
    SendThenKeep<Commands::SetInterFrameGap>(*this, fImpl->interFrameGapNs, gapNs);
}

long long Stream::InitialTimeToWaitGet() const { return fImpl->initialTimeToWaitNs; }

void Stream::InitialTimeToWaitSet(long long waitNs)
{
    SendThenKeep<Commands::SetInitialTimeToWait>(*this, fImpl->initialTimeToWaitNs, waitNs);
}

void Stream::Start() { getClient().send<Commands::Start>(getRemoteId()); }

void Stream::Stop() { getClient().send<Commands::Stop>(getRemoteId()); }

void Stream::ResultClear()
{
    // A throw here leaves the local counters alone, so they are not emptied while the server still
    // holds its own.
    getClient().send<Commands::ClearCounters>(getRemoteId());
    // TryGet yields null if no snapshot was made yet. Get would create and refresh one merely to
    // clear it; the same holds for the history below.
    if (StreamResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
    if (StreamResultHistory* history = fImpl->history.TryGet()) {
        history->Clear();
    }
}

StreamResultSnapshot* Stream::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<StreamResultSnapshot>(*this); });
}

StreamResultHistory* Stream::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<StreamResultHistory>(*this); });
}

AbstractObject& Stream::NodeGet() { return *this; }

// Goes through the creating getter, so a result that asks its owner for the history causes it to
// be made. This is how a snapshot can depend on the history and must be released before it.
const SampledHistory* Stream::SampledHistoryGet() { return ResultHistoryGet(); }

Frame* Stream::FrameAdd() { return fImpl->frames.Add(*this); }

std::vector<Frame*> Stream::FrameGet() { return fImpl->frames.Get(); }

void Stream::FrameDestroy(Frame& frame) { fImpl->frames.Remove(frame); }

BurstmillPort* Stream::PortGet() { return fImpl->port; }

const BurstmillPort* Stream::PortGet() const { return fImpl->port; }

StreamRuntimeStatus* Stream::StatusGet()
{
    return fImpl->status.Get([this] { return MakeChildObject<StreamRuntimeStatus>(*this); });
}

MultipleBurstModifier* Stream::MultipleBurstModifierAdd()
{
    // Both timing kinds share this slot, so adding a normal-distribution modifier later replaces
    // the burst one. The size modifier has its own slot and is unaffected.
    return ReplaceModifier<MultipleBurstModifier>(fImpl->timingModifier, *this);
}

NormalDistributionTimingModifier* Stream::NormalDistributionTimingModifierAdd()
{
    return ReplaceModifier<NormalDistributionTimingModifier>(fImpl->timingModifier, *this);
}

AbstractModifier* Stream::ModifierTimingGet()
{
    // An empty slot is an error here, whereas ModifierFrameGet returns null for the same case, so
    // callers of the two must handle absence differently.
    if (AbstractModifier* modifier = fImpl->timingModifier.TryGet()) {
        return modifier;
    }
    throw TechnicalError("Stream id " + getRemoteId().toString() + " has no timing modifier");
}

// Assigning an empty slot destroys the held modifier and does nothing if there is none. Pointers
// from ModifierTimingGet end here, and no command tells the server to go back to its earlier
// timing.
void Stream::ModifierTimingDestroy() { fImpl->timingModifier = {}; }

StreamGrowingSizeModifier* Stream::GrowingSizeModifierAdd()
{
    return ReplaceModifier<StreamGrowingSizeModifier>(fImpl->sizeModifier, *this);
}

StreamRandomSizeModifier* Stream::RandomSizeModifierAdd()
{
    return ReplaceModifier<StreamRandomSizeModifier>(fImpl->sizeModifier, *this);
}

// Null when no size modifier is held, so check the result before use.
AbstractModifier* Stream::ModifierFrameGet() { return fImpl->sizeModifier.TryGet(); }

void Stream::ModifierFrameDestroy() { fImpl->sizeModifier = {}; }

} // namespace API
