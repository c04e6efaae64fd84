/*
 * Checks a counter history reply against itself: the command's name picks a checker, which decodes
 * the payload into that family's history type and walks its interval and cumulative samples side
 * by side. What it finds comes back as lines of text, so an empty list means either that nothing
 * was wrong or that there was nothing to check. No state is kept between calls apart from the
 * table of checkers, which is built once.
 */
#include "tests/sim/everyway/TrueNetwork.h"

#include <cstddef>
#include <exception>
#include <functional>
#include <map>
#include <sstream>

#include "communication/ResultRecords.h"
#include "rpc/Client.h"
#include "rpc/ReplyDecoding.h"
#include "rpc/Serialization.h"

namespace sim::every_way {

namespace {

namespace Wire = Korbalux::Communication;
using Korbalux::Communication::CounterKind;

// The problems of one series pair of a counter map: `at` names the sample.
template <typename Map>
void CheckSample(const Map& interval, const Map* before, const Map& cumulative, const std::string& at,
                 std::vector<std::string>& problems)
{
    for (std::size_t n = 0; n < interval.size(); ++n) {
        const auto id = interval.keys()[n];
        // Counters of other kinds are passed over, as neither the sign check nor the sum below is
        // applied to them.
        if (KindOf(id) != CounterKind::Count) {
            continue;
        }
        std::ostringstream name;
        name << at << " counter " << static_cast<long long>(id);
        const long long value = interval.values()[n];
        if (value < 0) {
            problems.push_back(name.str() + ": interval " + std::to_string(value) + ", negative");
        }
        // The first sample has no cumulative before it, so its counters are checked for their sign
        // alone.
        if (before == nullptr) {
            continue;
        }
        // Looked up by id, not by position, and a counter missing from either cumulative is not
        // compared. With a cumulative going 100 -> 150, an interval of 50 passes and so does 150,
        // while 40 is reported; going 100 -> 30, no interval is reported here.
        const long long* was = before->find(id);
        const long long* is = cumulative.find(id);
        // Counters that start again (a stream's new run, a clear) make the
        // cumulative fall: what the interval counted then is not its difference.
        // A clear that cut the interval before this one starts it from zero,
        // so that its cumulative is what it counted.
        if (was != nullptr && is != nullptr && *is >= *was && *is - *was != value && *is != value) {
            problems.push_back(name.str() + ": interval " + std::to_string(value) + ", cumulative " +
                               std::to_string(*was) + " -> " + std::to_string(*is));
        }
    }
}

template <typename Map>
void CheckMaps(const Map& interval, const Map* before, const Map& cumulative, const std::string& at,
               std::vector<std::string>& problems)
{
    CheckSample(interval, before, cumulative, at, problems);
}

// A port's sample holds two maps, checked one after the other. Being no template, this overload
// wins over the one above for a port. It has to be declared before CheckHistory, because
// argument-dependent lookup does not search this namespace for it.
void CheckMaps(const Wire::Port::Snapshot& interval, const Wire::Port::Snapshot* before,
               const Wire::Port::Snapshot& cumulative, const std::string& at, std::vector<std::string>& problems)
{
    CheckSample(interval.unicast, before ? &before->unicast : nullptr, cumulative.unicast, at + " unicast", problems);
    CheckSample(interval.broadcast, before ? &before->broadcast : nullptr, cumulative.broadcast, at + " broadcast",
                problems);
}

template <typename History>
std::vector<std::string> CheckHistory(const std::string& command, const std::string& payload)
{
    History history;
    try {
        // An error reply is thrown by the decoding and ends as no problems.
        history = Korbalux::RPC::DecodeReply<History>(command, payload, &Korbalux::RPC::Client::DefaultExceptionMapper);
    } catch (const std::exception&) {
        return {};
    }
    std::vector<std::string> problems;
    // The loop below indexes both lists with one number, so unequal lengths are reported and end
    // the check here.
    if (history.interval.size() != history.cumulative.size()) {
        problems.push_back(command + ": " + std::to_string(history.interval.size()) + " interval samples, " +
                           std::to_string(history.cumulative.size()) + " cumulative");
        return problems;
    }
    for (std::size_t n = 0; n < history.interval.size(); ++n) {
        // Sample 3's interval is thus held against what grew from cumulative 2 to cumulative 3.
        CheckMaps(history.interval[n], n > 0 ? &history.cumulative[n - 1] : nullptr, history.cumulative[n],
                  command + " sample " + std::to_string(n), problems);
    }
    return problems;
}

using Checker = std::function<std::vector<std::string>(const std::string&, const std::string&)>;

// A history type listed here needs `interval` and `cumulative` lists whose samples one of the
// CheckMaps overloads can take.
const std::map<std::string, Checker>& Checkers()
{
    static const std::map<std::string, Checker> checkers = {
        {"Port.GetHistoryCounters", CheckHistory<Wire::Port::History>},
        {"Stream.GetHistoryCounters", CheckHistory<Wire::Stream::History>},
        {"Frame.GetHistoryCounters", CheckHistory<Wire::Frame::History>},
        {"Trigger.GetHistoryCounters", CheckHistory<Wire::Trigger::History>},
        {"OutOfSequence.GetHistoryCounters", CheckHistory<Wire::OutOfSequence::History>},
        {"Latency.Basic.GetHistoryCounters", CheckHistory<Wire::Latency::Basic::History>},
    };
    return checkers;
}

} // namespace

std::vector<std::string> TrueNetworkProblems(const std::string& command, const std::string& payload)
{
    const auto found = Checkers().find(command);
    if (found == Checkers().end()) {
        return {};
    }
    return found->second(command, payload);
}

} // namespace sim::every_way
