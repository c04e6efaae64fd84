#pragma once

// What a port's receive analysers share (triggers, latency and out-of-sequence
// analysers, captures): each looks at the frames its port receives that match
// its BPF filter text (FilterSet, FilterGet).
//
// The filter is the concrete class's to send and to keep; the base only fixes
// that set-up installs an empty one.
//
// Holds no server identity and sends nothing of its own. Threads: the API
// thread only.

#include <string>

#include "api/core/BurstmillObject.h"

namespace API {

class Rx : public AbstractObject {
public:
    Rx(AbstractObject& parent, const std::string& name);
    ~Rx() override;

    // Calls FilterSet("") once, then the framework's Initialize; when the
    // filter fails its exception propagates and the framework's Initialize
    // is not called. Overrides register their attributes first, then call this.
    bool Initialize() override = 0;
    // Destroys the analyser on the server, as the concrete class says.
    bool Finalize() override = 0;

    // The BPF filter text the frames counted must pass: the setter sends the
    // text unchanged (the server compiles it) and keeps it once accepted; the
    // getter sends nothing.
    virtual void FilterSet(const std::string& filter) = 0;
    virtual std::string FilterGet() const = 0;
};

} // namespace API
