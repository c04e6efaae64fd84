#include "api/rx/TriggerBasic.h"

#include "api/core/LazyChild.h"
#include "api/port/BurstmillPort.h"
#include "api/results/TriggerBasicResultHistory.h"
#include "api/results/TriggerBasicResultSnapshot.h"
#include "communication/commands/Trigger.h"
#include "rpc/Client.h"

namespace API {

namespace Commands = Korbalux::Communication::Trigger;

namespace {

Korbalux::RPC::RemoteId CreateOnServer(const BurstmillPort& port)
{
    return port.getClient().send<Commands::CreateBasic>(port.getRemoteId());
}

} // namespace

struct TriggerBasic::Impl {
    std::string filter;
    // The snapshot may ask the history, so it goes first.
    LazyChild<TriggerBasicResultHistory> history;
    LazyChild<TriggerBasicResultSnapshot> snapshot;
};

TriggerBasic::TriggerBasic(BurstmillPort& port)
    : Trigger(port, "TriggerBasic"),
      Korbalux::RPC::ClientObject<TriggerBasic>(port.getClient(), CreateOnServer(port)),
      fImpl(std::make_unique<Impl>())
{
}

TriggerBasic::~TriggerBasic() = default;

bool TriggerBasic::Initialize() { return Trigger::Initialize(); }

const AttributeTable& TriggerBasic::DescriptionAttributes() const
{
    static const AttributeTable table = Trigger::DescriptionAttributes().With<TriggerBasic>({
        {"Filter", &TriggerBasic::FilterGet},
    });
    return table;
}

bool TriggerBasic::Finalize()
{
    fImpl.reset();
    getClient().send_no_return<Commands::Destroy>(getRemoteId());
    return Trigger::Finalize();
}

void TriggerBasic::FilterSet(const std::string& filter)
{
    getClient().send<Commands::SetFilter>(getRemoteId(), filter);
    fImpl->filter = filter;
    ResultClear();
}

std::string TriggerBasic::FilterGet() const { return fImpl->filter; }

void TriggerBasic::ResultClear()
{
    getClient().send<Commands::ClearCounters>(getRemoteId());
    if (TriggerBasicResultHistory* history = fImpl->history.TryGet()) {
        history->Clear();
    }
    if (TriggerBasicResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
}

TriggerBasicResultSnapshot* TriggerBasic::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<TriggerBasicResultSnapshot>(*this); });
}

TriggerBasicResultHistory* TriggerBasic::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<TriggerBasicResultHistory>(*this); });
}

} // namespace API
