#pragma once

// What a port's triggers share (TriggerBasic, TriggerSizeDistribution): receive
// analysers that count the frames matching their filter without reading a tag.
//
// Adds nothing to Rx but its place in the tree of classes. Threads: the API
// thread only.

#include <string>

#include "api/rx/Rx.h"

namespace API {

class Trigger : public Rx {
public:
    Trigger(AbstractObject& parent, const std::string& name);
    ~Trigger() override;

    bool Initialize() override = 0;
    bool Finalize() override = 0;
};

} // namespace API
