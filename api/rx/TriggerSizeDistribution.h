#pragma once

// The size-distribution trigger of a port: the client-side mirror of a server
// counter of the frames the port receives that match a BPF filter text, in
// total and per frame size. It counts from its creation; neither the creation
// nor a new filter clears the counters, so a script clears them with
// ResultClear once its filter is set.
//
// Set-up costs two requests: "SizeDistribution.Create", "SizeDistribution.SetFilter"
// with the empty text. Has no description attribute of its own.
//
// Owned by its port (BurstmillPort::RxTriggerSizeDistributionAdd / ...Remove)
// through a ChildObject<TriggerSizeDistribution>. Errors: awaited commands raise
// the server's error as the connection translates it (a filter the server cannot
// compile: BadFilter), or the connection's error.
// Threads: the interpreter's thread only; no lock.

#include <memory>
#include <string>

#include "api/core/Proxy.h"
#include "api/rx/Trigger.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillPort;
class TriggerSizeDistributionResultSnapshot;

class TriggerSizeDistribution : public Trigger,
                                public Korbalux::RPC::ClientObject<TriggerSizeDistribution>,
                                public proxy::Proxiable<TriggerSizeDistribution> {
public:
    // Sends "SizeDistribution.Create" with the port's id on the port's
    // connection and waits; a failure propagates and nothing is created.
    explicit TriggerSizeDistribution(BurstmillPort& port);
    // Without a Finalize before, sends nothing.
    ~TriggerSizeDistribution() override;

    // Installs the empty filter (Rx::Initialize).
    bool Initialize() override;
    // Sends "SizeDistribution.Destroy" without waiting.
    bool Finalize() override;

    // Sends "SizeDistribution.SetFilter" unchanged and keeps the text once
    // accepted; the counters stay as they are.
    void FilterSet(const std::string& filter) override;
    // The last accepted filter; sends nothing.
    std::string FilterGet() const override;

    // Sends "SizeDistribution.ClearCounters" and waits; then forgets what the
    // snapshot holds (locally, sending nothing more).
    void ResultClear();

    // The counters, made and refreshed on the first call; later calls return
    // the same object unrefreshed. Owned by the trigger.
    TriggerSizeDistributionResultSnapshot* ResultGet();

private:
    struct Impl;

    // Present from construction until Finalize.
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
