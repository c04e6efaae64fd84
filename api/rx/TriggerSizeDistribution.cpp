#include "api/rx/TriggerSizeDistribution.h"

#include "api/core/LazyChild.h"
#include "api/port/BurstmillPort.h"
#include "api/results/TriggerSizeDistributionResultSnapshot.h"
#include "communication/commands/SizeDistribution.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::SizeDistribution;

namespace {

Korbalux::RPC::RemoteId CreateOnServer(const BurstmillPort& port)
{
    return port.getClient().send<Commands::Create>(port.getRemoteId());
}

} // namespace

struct TriggerSizeDistribution::Impl {
    std::string filter;
    LazyChild<TriggerSizeDistributionResultSnapshot> snapshot;
};

TriggerSizeDistribution::TriggerSizeDistribution(BurstmillPort& port)
    : Trigger(port, "TriggerSizeDistribution"),
      Korbalux::RPC::ClientObject<TriggerSizeDistribution>(port.getClient(), CreateOnServer(port)),
      fImpl(std::make_unique<Impl>())
{
}

TriggerSizeDistribution::~TriggerSizeDistribution() = default;

bool TriggerSizeDistribution::Initialize() { return Trigger::Initialize(); }

bool TriggerSizeDistribution::Finalize()
{
    fImpl.reset();
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return Trigger::Finalize();
}

void TriggerSizeDistribution::FilterSet(const std::string& filter)
{
    getClient().send<Commands::SetFilter>(getRemoteId(), filter);
    fImpl->filter = filter;
}

std::string TriggerSizeDistribution::FilterGet() const { return fImpl->filter; }

void TriggerSizeDistribution::ResultClear()
{
    getClient().send<Commands::ClearCounters>(getRemoteId());
    if (TriggerSizeDistributionResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
}

TriggerSizeDistributionResultSnapshot* TriggerSizeDistribution::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<TriggerSizeDistributionResultSnapshot>(*this); });
}

} // namespace API
