#pragma once

// The HTTP areas refuse values as every simulated family does (sim/Refusal.h).

#include "sim/Refusal.h"

namespace sim::http {

using sim::Refusal;

} // namespace sim::http
