#pragma once

#include <vector>

#include "common/PairedListMap.h"

namespace Korbalux::Communication {

// A counter map with growable lists (std::vector keys, then std::vector values)
// for families whose size the servers do not bound, such as the HTTP and RTP
// counters and the capture status. No capacity limit of its own; the readers
// bound what a peer may send.
template <typename K, typename V>
class FastMap : public Detail::PairedListMap<std::vector<K>, std::vector<V>> {
    using Base = Detail::PairedListMap<std::vector<K>, std::vector<V>>;

public:
    using Base::Base;
};

} // namespace Korbalux::Communication
