#pragma once

// A tagged receiver whose tag is the time stamp: the basic and the
// distribution latency analysers. Threads: the API thread only.

#include <string>

#include "api/rx/TaggedRx.h"

namespace API {

class Latency : public TaggedRx {
public:
    Latency(AbstractObject& parent, const std::string& name);
    ~Latency() override;

    bool Initialize() override = 0;
    bool Finalize() override = 0;
};

} // namespace API
