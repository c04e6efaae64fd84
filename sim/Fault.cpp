/*
 * Builds fault rules, checks them and matches them to requests by command name. Each factory
 * starts from Make and fills only the fields its kind needs; times and after then change the rule
 * in place and return it for chaining. Nothing is checked until FaultTable::add calls Validate,
 * and take relies on the ranges enforced there. AdjustRecords works on a reply value alone and
 * touches no rule.
 */
#include "sim/Fault.h"

#include <algorithm>
#include <exception>
#include <stdexcept>
#include <utility>

namespace sim {

namespace {

Fault Make(Fault::Kind kind, std::string command)
{
    Fault fault;
    fault.kind = kind;
    fault.command = std::move(command);
    return fault;
}

} // namespace

Fault Fault::Throw(std::string command, std::vector<std::string> names, std::string message)
{
    Fault fault = Make(Kind::RemoteException, std::move(command));
    fault.exceptionNames = std::move(names);
    fault.message = std::move(message);
    return fault;
}

Fault Fault::Code(std::string command, int code, Korbalux::RPC::RecursiveAttribute value)
{
    Fault fault = Make(Kind::ResultCode, std::move(command));
    fault.resultCode = code;
    fault.value = std::move(value);
    return fault;
}

Fault Fault::Delay(std::string command, long long delayNs)
{
    Fault fault = Make(Kind::Delay, std::move(command));
    fault.delayNs = delayNs;
    return fault;
}

Fault Fault::Hold(std::string command, int releaseAt, long long timeoutNs)
{
    Fault fault = Make(Kind::Hold, std::move(command));
    fault.releaseAt = releaseAt;
    fault.timeoutNs = timeoutNs;
    return fault;
}

Fault Fault::NoReply(std::string command) { return Make(Kind::NoReply, std::move(command)); }

Fault Fault::Close(std::string command) { return Make(Kind::Close, std::move(command)); }

Fault Fault::BatchRecords(std::string command, int recordDelta)
{
    Fault fault = Make(Kind::BatchRecords, std::move(command));
    fault.recordDelta = recordDelta;
    return fault;
}

Fault& Fault::times(int n)
{
    count = n;
    return *this;
}

Fault& Fault::after(int requests)
{
    skip = requests;
    return *this;
}

void Validate(const Fault& fault)
{
    if (fault.command.empty()) {
        throw std::invalid_argument("A fault needs a command name");
    }
    // A count of 0 must not reach take: its decrement would turn 0 into -1, which is
    // kUntilCleared, and the rule would apply without end.
    if (fault.count == 0 || fault.count < kUntilCleared) {
        throw std::invalid_argument("A fault count is a positive number or -1: " + std::to_string(fault.count));
    }
    if (fault.skip < 0) {
        throw std::invalid_argument("A fault cannot skip a negative number of requests");
    }
    if (fault.delayNs < 0 || fault.timeoutNs < 0) {
        throw std::invalid_argument("A fault's delay and time limit cannot be negative");
    }
    if (fault.releaseAt < 0) {
        throw std::invalid_argument("A hold cannot release at a negative count");
    }
}

void FaultTable::add(Fault fault)
{
    Validate(fault);
    rules_.push_back(std::move(fault));
}

// Rules are tried in the order they were added, and the first that applies ends the search, so
// later rules are not charged for that request. A rule still skipping is charged and the search
// goes on. With skip 1 and count 2, the first match passes, the second and third get the fault,
// and the third erases the rule.
std::optional<Fault> FaultTable::take(std::string_view command)
{
    for (auto rule = rules_.begin(); rule != rules_.end(); ++rule) {
        if (rule->command != kAnyCommand && rule->command != command) {
            continue;
        }
        if (rule->skip > 0) {
            --rule->skip;
            continue;
        }
        // Copied first, since the erase below destroys the rule; the copy holds the count from
        // before this request.
        Fault applied = *rule;
        if (rule->count != kUntilCleared && --rule->count == 0) {
            rules_.erase(rule);
        }
        return applied;
    }
    return std::nullopt;
}

Korbalux::RPC::RecursiveAttribute AdjustRecords(const Korbalux::RPC::RecursiveAttribute& value, int delta)
{
    using Korbalux::RPC::RecursiveAttribute;
    std::vector<RecursiveAttribute> records;
    try {
        records = value.values<RecursiveAttribute>();
    } catch (const std::exception&) {
        return value;
    }
    if (delta < 0) {
        // Widened before negating, because the lowest int has no positive int counterpart. The
        // minimum keeps the size from wrapping: 3 records with delta -5 drop 3 and leave an empty
        // list.
        const std::size_t drop = std::min(records.size(), static_cast<std::size_t>(-static_cast<long long>(delta)));
        records.resize(records.size() - drop);
    } else {
        const RecursiveAttribute copy =
            records.empty() ? RecursiveAttribute(std::vector<RecursiveAttribute>{}) : records.back();
        records.insert(records.end(), static_cast<std::size_t>(delta), copy);
    }
    return RecursiveAttribute(std::move(records));
}

} // namespace sim
