#include "api/rx/LatencyDistribution.h"

#include <optional>

#include "api/frame/FrameTagFormat.h"
#include "api/frame/FrameTagMetrics.h"
#include "api/frame/FrameTagTx.h"
#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/port/BurstmillPort.h"
#include "api/results/LatencyDistributionResultHistory.h"
#include "api/results/LatencyDistributionResultSnapshot.h"
#include "api/rx/LatencyTagCommands.h"
#include "communication/commands/Latency.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Latency::Tracker;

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

struct LatencyDistribution::Impl {
    Impl(const LatencyDistribution& owner, LatencyDistributionRange range) : tag(owner), range(range) {}

    const LatencyTagCommands<TagArea> tag;
    LatencyDistributionRange range;
    std::string filter;
    LazyChild<LatencyDistributionResultHistory> history;
    std::optional<ChildObject<LatencyDistributionResultSnapshot>> snapshot;
};

LatencyDistribution::LatencyDistribution(BurstmillPort& port)
    : Latency(port, "LatencyDistribution"),
      Korbalux::RPC::ClientObject<LatencyDistribution>(port.getClient(), CreateOnServer(port))
{
    LatencyDistributionRange range;
    try {
        range = getClient().send<Commands::GetRange>(getRemoteId());
    } catch (...) {
        // Nothing on the client will ever own the tracker the server just made.
        getClient().send_no_return<Commands::Destroy>(getRemoteId());
        throw;
    }
    fImpl = std::make_unique<Impl>(*this, range);
}

LatencyDistribution::~LatencyDistribution() = default;

bool LatencyDistribution::Initialize() { return Latency::Initialize(); }

const AttributeTable& LatencyDistribution::DescriptionAttributes() const
{
    static const AttributeTable table = Latency::DescriptionAttributes().With<LatencyDistribution>({
        {"Filter", &LatencyDistribution::FilterGet},
    });
    return table;
}

bool LatencyDistribution::Finalize()
{
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return Latency::Finalize();
}

void LatencyDistribution::FilterSet(const std::string& filter)
{
    getClient().send<Commands::SetFilter>(getRemoteId(), filter);
    fImpl->filter = filter;
}

std::string LatencyDistribution::FilterGet() const { return fImpl->filter; }

void LatencyDistribution::RangeSet(long long minimumNs, long long maximumNs)
{
    getClient().send<Commands::SetRange>(getRemoteId(), minimumNs, maximumNs);
    fImpl->range = {minimumNs, maximumNs};
}

LatencyDistributionRange LatencyDistribution::RangeGet() const { return fImpl->range; }
long long LatencyDistribution::RangeMinimumGet() const { return fImpl->range.first; }
long long LatencyDistribution::RangeMaximumGet() const { return fImpl->range.second; }

long long LatencyDistribution::BucketWidthGet() const
{
    return getClient().send<Commands::GetBucketWidth>(getRemoteId());
}

int LatencyDistribution::BucketCountGet() const { return getClient().send<Commands::GetBucketCount>(getRemoteId()); }

void LatencyDistribution::ResultClear() { getClient().send<Commands::Reset>(getRemoteId()); }

LatencyDistributionResultSnapshot* LatencyDistribution::ResultGet()
{
    ChildObject<LatencyDistributionResultSnapshot> fresh = MakeChildObject<LatencyDistributionResultSnapshot>(*this);
    LatencyDistributionResultSnapshot* snapshot = fresh.Get();
    fImpl->snapshot = std::move(fresh);
    return snapshot;
}

LatencyDistributionResultHistory* LatencyDistribution::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<LatencyDistributionResultHistory>(*this); });
}

void LatencyDistribution::FrameTagSet(FrameTagTx& tag)
{
    SetTagFormat(tag.FormatGet()->GetPacketTagFormat());
    SetTagMetrics(tag.MetricsGet()->GetPacketTagMetrics());
    SetTagPosition(tag.PositionGet());
}

void LatencyDistribution::SetTagFormat(const packet::TagFormat& format) { fImpl->tag.SetFormat(format); }
void LatencyDistribution::SetTagMetrics(const packet::TagMetrics& metrics) { fImpl->tag.SetMetrics(metrics); }
void LatencyDistribution::SetTagPosition(unsigned int position) { fImpl->tag.SetPosition(position); }
void LatencyDistribution::SetDefaultTagFormat() { fImpl->tag.SetDefaultFormat(); }
void LatencyDistribution::SetDefaultTagMetrics() { fImpl->tag.SetDefaultMetrics(); }
void LatencyDistribution::SetDefaultTagPosition() { fImpl->tag.SetDefaultPosition(); }
packet::TagFormat LatencyDistribution::GetTagFormat() const { return fImpl->tag.GetFormat(); }
packet::TagMetrics LatencyDistribution::GetTagMetrics() const { return fImpl->tag.GetMetrics(); }
unsigned int LatencyDistribution::GetTagPosition() const { return fImpl->tag.GetPosition(); }

} // namespace API
