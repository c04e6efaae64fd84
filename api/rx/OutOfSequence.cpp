#include "api/rx/OutOfSequence.h"

#include "api/frame/FrameTag.h"
#include "api/core/LazyChild.h"
#include "api/port/BurstmillPort.h"
#include "api/results/OutOfSequenceResultHistory.h"
#include "api/results/OutOfSequenceResultSnapshot.h"
#include "communication/commands/OutOfSequence.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::OutOfSequence;

namespace {

Korbalux::RPC::RemoteId CreateOnServer(const BurstmillPort& port)
{
    return port.getClient().send<Commands::Create>(port.getRemoteId());
}

} // namespace

struct OutOfSequence::Impl {
    std::string filter;
    // The snapshot may ask the history, so it goes first.
    LazyChild<OutOfSequenceResultHistory> history;
    LazyChild<OutOfSequenceResultSnapshot> snapshot;
};

OutOfSequence::OutOfSequence(BurstmillPort& port)
    : TaggedRx(port, "OutOfSequence", FrameTagType::SequenceNumber),
      Korbalux::RPC::ClientObject<OutOfSequence>(port.getClient(), CreateOnServer(port)),
      fImpl(std::make_unique<Impl>())
{
}

OutOfSequence::~OutOfSequence() = default;

bool OutOfSequence::Initialize() { return TaggedRx::Initialize(); }

const AttributeTable& OutOfSequence::DescriptionAttributes() const
{
    static const AttributeTable table = TaggedRx::DescriptionAttributes().With<OutOfSequence>({
        {"Filter", &OutOfSequence::FilterGet},
    });
    return table;
}

bool OutOfSequence::Finalize()
{
    fImpl.reset();
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return TaggedRx::Finalize();
}

void OutOfSequence::FilterSet(const std::string& filter)
{
    getClient().send<Commands::SetFilter>(getRemoteId(), filter);
    fImpl->filter = filter;
    ResultClear();
}

std::string OutOfSequence::FilterGet() const { return fImpl->filter; }

void OutOfSequence::ResultClear()
{
    getClient().send<Commands::ClearCounters>(getRemoteId());
    if (OutOfSequenceResultHistory* history = fImpl->history.TryGet()) {
        history->Clear();
    }
    if (OutOfSequenceResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
}

OutOfSequenceResultSnapshot* OutOfSequence::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<OutOfSequenceResultSnapshot>(*this); });
}

OutOfSequenceResultHistory* OutOfSequence::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<OutOfSequenceResultHistory>(*this); });
}

void OutOfSequence::SetTagFormat(const packet::TagFormat& format)
{
    getClient().send<Commands::SetTagFormat>(getRemoteId(), format);
}

void OutOfSequence::SetTagMetrics(const packet::TagMetrics& metrics)
{
    getClient().send<Commands::SetTagMetrics>(getRemoteId(), metrics);
}

void OutOfSequence::SetTagPosition(unsigned int position)
{
    const std::int32_t wirePosition = TagPositionToWire(position);
    getClient().send<Commands::SetTagPosition>(getRemoteId(), wirePosition);
}

void OutOfSequence::SetDefaultTagFormat() { getClient().send<Commands::SetDefaultTagFormat>(getRemoteId()); }

void OutOfSequence::SetDefaultTagMetrics() { getClient().send<Commands::SetDefaultTagMetrics>(getRemoteId()); }

void OutOfSequence::SetDefaultTagPosition() { getClient().send<Commands::SetDefaultTagPosition>(getRemoteId()); }

packet::TagFormat OutOfSequence::GetTagFormat() const
{
    return getClient().send<Commands::GetTagFormat>(getRemoteId()).format;
}

packet::TagMetrics OutOfSequence::GetTagMetrics() const
{
    return getClient().send<Commands::GetTagMetrics>(getRemoteId());
}

unsigned int OutOfSequence::GetTagPosition() const
{
    return static_cast<unsigned int>(getClient().send<Commands::GetTagPosition>(getRemoteId()));
}

} // namespace API
