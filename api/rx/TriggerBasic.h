#pragma once

// The basic receive trigger of a port: the client-side mirror of a server
// counter of the frames the port receives that match a BPF filter text. The
// server counts from its creation; the client installs filters (each clears the
// counters) and clears the counters.
//
// Set-up costs three requests: "Trigger.CreateBasic", "Trigger.SetFilter" with
// the empty text, "Trigger.ClearCounters".
//
// Owned by its port (BurstmillPort::RxTriggerBasicAdd / RxTriggerBasicRemove)
// through a ChildObject<TriggerBasic>. Errors: awaited commands raise the
// server's error as the connection translates it (a filter the server cannot
// compile: BadFilter, a ConfigError), or the connection's error.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/rx/Trigger.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class TriggerBasicResultHistory;
class TriggerBasicResultSnapshot;

class TriggerBasic : public Trigger,
                     public Korbalux::RPC::ClientObject<TriggerBasic>,
                     public proxy::Proxiable<TriggerBasic> {
public:
    // Sends "Trigger.CreateBasic" with the port's id on the port's connection
    // and waits; a failure propagates and nothing is created.
    explicit TriggerBasic(BurstmillPort& port);
    // Without a Finalize before, sends nothing.
    ~TriggerBasic() override;

    // Installs the empty filter (Rx::Initialize).
    bool Initialize() override;
    // Description attributes: "Filter".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Trigger.Destroy" without waiting.
    bool Finalize() override;

    // Sends "Trigger.SetFilter" unchanged (the server compiles it); once
    // accepted, keeps it and clears the counters (ResultClear). A refused
    // filter keeps the previous one and clears nothing.
    void FilterSet(const std::string& filter) override;
    // The last accepted filter; sends nothing.
    std::string FilterGet() const override;

    // Sends "Trigger.ClearCounters" and waits; then forgets what the snapshot
    // and the history hold (locally, sending nothing more).
    void ResultClear();

    // The cumulative counters, made and refreshed on the first call; later
    // calls return the same object unrefreshed. Owned by the trigger.
    TriggerBasicResultSnapshot* ResultGet();
    // The sampled counters, likewise.
    TriggerBasicResultHistory* ResultHistoryGet();

private:
    struct Impl;

    // Present from construction until Finalize.
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
