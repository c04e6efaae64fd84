/*
 * Mirrors one server port: construction creates it there, and later calls mostly send a request
 * with the port's remote id or forward to the interface it was made on. Impl holds the children,
 * among them the two result objects, which are made on demand and then kept. Finalize drops Impl
 * before the server's port is destroyed, so the result calls need a port that has not been
 * finalised.
 */
#include "api/port/BurstmillPort.h"

#include <cstdint>
#include <string>

#include "api/core/ChildObject.h"
#include "api/core/RemoteSetting.h"
#include "api/port/BurstmillPortImpl.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/PhysicalInterface.h"
#include "common/Utils.h"
#include "communication/commands/Port.h"
#include "rpc/Client.h"

namespace API {

namespace Port = Korbalux::Communication::Port;

namespace {

// Runs while the port's bases are still being initialised, so it works from the interface alone.
// If the request throws, construction stops and the port's destructor does not run.
Korbalux::RPC::RemoteId CreateOnServer(const BurstmillInterface& interface)
{
    return interface.getClient().send<Port::Create>(interface.getRemoteId(), IdentifyUser());
}

} // namespace

BurstmillPort::BurstmillPort(BurstmillInterface& interface)
    : AbstractObject(interface, "BurstmillPort"),
      Korbalux::RPC::ClientObject<BurstmillPort>(interface.getClient(), CreateOnServer(interface)),
      fImpl(std::make_unique<Impl>(*this, interface)),
      interface_(interface)
{
}

// Without Finalize the children still go (in teardown order), but the server's
// port is left alone.
BurstmillPort::~BurstmillPort() = default;

bool BurstmillPort::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& BurstmillPort::DescriptionAttributes() const
{
    // The lambdas receive the port as a parameter and capture nothing, so one static table can
    // serve every port.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<BurstmillPort>({
        {"Name", [](const BurstmillPort& self) { return self.InterfaceNameGet(); }},
        {"MDL", [](const BurstmillPort& self) { return self.MDLGet(); }},
        {"Maximum MDL", [](const BurstmillPort& self) { return self.MDLMaximumGet(); }},
    });
    return table;
}

bool BurstmillPort::Finalize()
{
    // The children reach the server through this port's id, so they must go while the port still
    // exists there.
    fImpl.reset();
    // Awaited, so that a destroy the server refused is logged as a removal
    // that failed rather than leave the port there unsaid.
    SendForRemoval<Port::Destroy>(getClient(), getRemoteId());
    return AbstractObject::Finalize();
}

void BurstmillPort::MDLSet(unsigned int mdl) { RemoteSet<Port::SetMDL>(*this, static_cast<std::int32_t>(mdl)); }

unsigned int BurstmillPort::MDLGet() const { return static_cast<unsigned int>(RemoteGet<Port::GetMDL>(*this)); }

unsigned int BurstmillPort::MDLMaximumGet() const
{
    return static_cast<unsigned int>(RemoteGet<Port::GetMaximumMDL>(*this));
}

void BurstmillPort::Start() { getClient().send<Port::Start>(getRemoteId()); }

void BurstmillPort::Stop() { getClient().send<Port::Stop>(getRemoteId()); }

void BurstmillPort::ResultClear()
{
    // TryGet gives null for a result object that was not made yet. Both local objects are cleared
    // before the request, so they stay cleared even when the server refuses the reset.
    if (BurstmillPortResultHistory* history = fImpl->resultHistory.TryGet()) {
        history->Clear();
    }
    if (BurstmillPortResultSnapshot* snapshot = fImpl->resultSnapshot.TryGet()) {
        snapshot->Clear();
    }
    getClient().send<Port::ResetCounters>(getRemoteId());
}

BurstmillPortResultSnapshot* BurstmillPort::ResultGet()
{
    // The lambda runs only while no snapshot is held; later calls return the kept object.
    return fImpl->resultSnapshot.Get([this] { return MakeChildObject<BurstmillPortResultSnapshot>(*this); });
}

BurstmillPortResultHistory* BurstmillPort::ResultHistoryGet()
{
    return fImpl->resultHistory.Get([this] { return MakeChildObject<BurstmillPortResultHistory>(*this); });
}

const std::string& BurstmillPort::InterfaceNameGet() const { return interface_.NameGet(); }

long long BurstmillPort::InterfaceSpeedGet() const { return interface_.SpeedGet(); }

long long BurstmillPort::InterfaceSwitchIdGet() const { return interface_.SwitchIdGet(); }

BurstmillInterface& BurstmillPort::GetBurstmillInterface() const { return interface_; }

// Taken from a reference, so the result is not null.
BurstmillServer* BurstmillPort::ServerGet() const { return &interface_.GetPhysicalInterface().GetBurstmillServer(); }

AbstractObject& BurstmillPort::NodeGet() { return *this; }

// Goes through ResultHistoryGet, so merely asking for the sampled history can create it and send
// its first request.
const SampledHistory* BurstmillPort::SampledHistoryGet() { return ResultHistoryGet(); }

} // namespace API
