#include "api/rx/LatencyBasic.h"

#include "api/core/LazyChild.h"
#include "api/port/BurstmillPort.h"
#include "api/results/LatencyBasicResultHistory.h"
#include "api/results/LatencyBasicResultSnapshot.h"
#include "api/rx/LatencyTagCommands.h"
#include "communication/commands/Latency.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Latency::Basic;

namespace {

Korbalux::RPC::RemoteId CreateOnServer(const BurstmillPort& port)
{
    return port.getClient().send<Commands::Create>(port.getRemoteId());
}

struct TagArea {
    using SetTagFormat = Commands::SetTagFormat;
    using SetTagMetrics = Commands::SetTagMetrics;
    using SetTagPosition = Commands::SetTagPosition;
    using SetDefaultTagFormat = Commands::SetDefaultTagFormat;
    using SetDefaultTagMetrics = Commands::SetDefaultTagMetrics;
    using SetDefaultTagPosition = Commands::SetDefaultTagPosition;
    using GetTagFormat = Commands::GetTagFormat;
    using GetTagMetrics = Commands::GetTagMetrics;
    using GetTagPosition = Commands::GetTagPosition;
};

} // namespace

struct LatencyBasic::Impl {
    explicit Impl(const LatencyBasic& owner) : tag(owner) {}

    const LatencyTagCommands<TagArea> tag;
    std::string filter;
    LazyChild<LatencyBasicResultHistory> history;
    LazyChild<LatencyBasicResultSnapshot> snapshot;
};

LatencyBasic::LatencyBasic(BurstmillPort& port)
    : Latency(port, "LatencyBasic"),
      Korbalux::RPC::ClientObject<LatencyBasic>(port.getClient(), CreateOnServer(port)),
      fImpl(std::make_unique<Impl>(*this))
{
}

LatencyBasic::~LatencyBasic() = default;

bool LatencyBasic::Initialize() { return Latency::Initialize(); }

const AttributeTable& LatencyBasic::DescriptionAttributes() const
{
    static const AttributeTable table = Latency::DescriptionAttributes().With<LatencyBasic>({
        {"Filter", &LatencyBasic::FilterGet},
    });
    return table;
}

bool LatencyBasic::Finalize()
{
    fImpl.reset();
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return Latency::Finalize();
}

void LatencyBasic::FilterSet(const std::string& filter)
{
    getClient().send<Commands::SetFilter>(getRemoteId(), filter);
    fImpl->filter = filter;
    ResultClear();
}

std::string LatencyBasic::FilterGet() const { return fImpl->filter; }

void LatencyBasic::ResultClear()
{
    if (LatencyBasicResultHistory* history = fImpl->history.TryGet()) {
        history->Clear();
    }
    if (LatencyBasicResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
    getClient().send<Commands::ClearCounters>(getRemoteId());
}

LatencyBasicResultSnapshot* LatencyBasic::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<LatencyBasicResultSnapshot>(*this); });
}

LatencyBasicResultHistory* LatencyBasic::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<LatencyBasicResultHistory>(*this); });
}

void LatencyBasic::SetTagFormat(const packet::TagFormat& format) { fImpl->tag.SetFormat(format); }
void LatencyBasic::SetTagMetrics(const packet::TagMetrics& metrics) { fImpl->tag.SetMetrics(metrics); }
void LatencyBasic::SetTagPosition(unsigned int position) { fImpl->tag.SetPosition(position); }
void LatencyBasic::SetDefaultTagFormat() { fImpl->tag.SetDefaultFormat(); }
void LatencyBasic::SetDefaultTagMetrics() { fImpl->tag.SetDefaultMetrics(); }
void LatencyBasic::SetDefaultTagPosition() { fImpl->tag.SetDefaultPosition(); }
packet::TagFormat LatencyBasic::GetTagFormat() const { return fImpl->tag.GetFormat(); }
packet::TagMetrics LatencyBasic::GetTagMetrics() const { return fImpl->tag.GetMetrics(); }
unsigned int LatencyBasic::GetTagPosition() const { return fImpl->tag.GetPosition(); }

} // namespace API
