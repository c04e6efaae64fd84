/*
 * Answers the debug counter queries by printing the ids of the current map and working on that
 * text, so no separate list of names has to follow the ids.
 */
#include "api/http/HTTPMultiResultCounters.h"

#include <sstream>

#include "api/core/PrivateExceptions.h"

namespace API {

namespace {

std::string PrintedName(Korbalux::Communication::HTTP::MultiClient::CounterId id)
{
    std::ostringstream name;
    name << id;
    return name.str();
}

} // namespace

std::vector<std::string> HTTPMultiCountersFromMap::DebugCountersNamesGet() const
{
    const CounterMap& counters = Counters();
    std::vector<std::string> names;
    names.reserve(counters.size());
    for (std::size_t n = 0; n < counters.size(); ++n) {
        names.push_back(PrintedName(counters.keys()[n]));
    }
    return names;
}

long long HTTPMultiCountersFromMap::DebugCountersGetByName(const std::string& name) const
{
    const CounterMap& counters = Counters();
    // With three counters n runs 2, 1, 0; an empty map goes straight to the throw.
    for (std::size_t n = counters.size(); n-- > 0;) {
        if (PrintedName(counters.keys()[n]) == name) {
            return counters.values()[n];
        }
    }
    throw PrivateExceptions::CounterUnavailable(name);
}

} // namespace API
