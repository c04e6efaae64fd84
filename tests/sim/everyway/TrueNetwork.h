#pragma once

// What any true network gives, whatever the way a scenario ran: a history's
// interval samples count nothing below zero, and each interval counts what
// the cumulative samples grew by across it (unless they fell: counters that
// started again). Agreement between the ways cannot show a figure that is
// wrong every way alike; these checks can.

#include <string>
#include <vector>

namespace sim::every_way {

// The problems of one reply to `command` (its bytes as they came), each a
// line naming the sample and the counter; none for a reply that is no counter
// history of a family whose counts are known, or that is an error.
std::vector<std::string> TrueNetworkProblems(const std::string& command, const std::string& payload);

} // namespace sim::every_way
