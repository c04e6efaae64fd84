#pragma once

// What a port's latency analysers share (LatencyBasic, LatencyDistribution):
// they read the time-stamp tag of the frames they receive, as their tag
// settings say (FrameTagGet).
//
// A tagged receiver whose tag is the time stamp. Threads: the API thread only.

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
