/*
 * Holds the command entries by wire name and answers which of them a profile may see. Every
 * registration ends in insert(), which refuses empty handlers and repeated names. The marking
 * methods then adjust entries already present, each carrying its mark over to the "/Batch" form
 * through MarkWithBatch. Lookups and listings only read the map, so marks must be set after
 * registration and before serving begins.
 */
#include "sim/CommandTable.h"

#include <algorithm>

#include "sim/SimState.h"

namespace sim {

namespace {

constexpr std::string_view kBatchSuffix = "/Batch";

bool IsBatchName(std::string_view name)
{
    // The length test must come first: for a shorter name the subtraction would wrap and substr
    // would throw. "Port/Batch" has 10 characters, so the last 6 are compared from position 4.
    return name.size() >= kBatchSuffix.size() && name.substr(name.size() - kBatchSuffix.size()) == kBatchSuffix;
}

} // namespace

void CommandTable::addRaw(const std::string& name, Handler handler, Availability availability)
{
    addRaw(name, std::move(handler), nullptr, availability);
}

void CommandTable::addRaw(const std::string& name, Handler handler, EncodedHandler encoded, Availability availability)
{
    Entry entry;
    entry.handler = std::move(handler);
    entry.encoded = std::move(encoded);
    entry.availability = IsBatchName(name) ? Availability::Modern : availability;
    insert(name, std::move(entry));
}

void CommandTable::addControlRaw(const std::string& name, Handler handler)
{
    // The entry keeps the default reads and changes until it is marked, and a "/Batch" name is not
    // switched to Modern here.
    Entry entry;
    entry.handler = std::move(handler);
    entry.control = true;
    insert(name, std::move(entry));
}

void CommandTable::insert(const std::string& name, Entry entry)
{
    if (!entry.handler) {
        throw std::logic_error("Invalid handler.");
    }
    if (!entries_.emplace(name, std::move(entry)).second) {
        throw std::logic_error("Command already registered: " + name);
    }
}

namespace {

// `name`'s entry, and its "/Batch" form's where it has one (`batchMark`).
template <typename Entries, typename Mark, typename BatchMark>
void MarkWithBatch(Entries& entries, std::string_view name, Mark mark, BatchMark batchMark)
{
    const auto found = entries.find(name);
    if (found == entries.end()) {
        throw std::logic_error("Command not registered: " + std::string(name));
    }
    mark(found->second);
    // A missing batch form is not an error, so one registered after the mark silently keeps its
    // defaults. Register both forms first.
    if (const auto batch = entries.find(std::string(name) + "/Batch"); batch != entries.end()) {
        batchMark(batch->second);
    }
}

// The same mark on both.
template <typename Entries, typename Mark>
void MarkWithBatch(Entries& entries, std::string_view name, Mark mark)
{
    MarkWithBatch(entries, name, mark, mark);
}

} // namespace

void CommandTable::reads(std::string_view name, Reads what)
{
    // This overwrites an earlier changes() mark, so a command needing both must call reads()
    // first.
    MarkWithBatch(entries_, name, [what](Entry& entry) {
        entry.reads = what;
        entry.changes = Changes::Nothing;
    });
}

void CommandTable::linesOf(std::string_view name, LineReach reach)
{
    using Korbalux::RPC::RemoteId;
    using Lines = std::optional<std::vector<RemoteId>>;
    // One id that cannot be placed discards the lines gathered so far, because a partial list
    // would claim the command touches fewer lines than it may. Lines reached by several ids are
    // repeated: {1, 2} and {2} give {1, 2, 2}.
    const auto of = [reach](SimState& state, const std::vector<RemoteId>& ids) -> Lines {
        std::vector<RemoteId> lines;
        try {
            for (const RemoteId& id : ids) {
                const std::vector<RemoteId> reached = reach(state, id);
                lines.insert(lines.end(), reached.begin(), reached.end());
            }
        } catch (...) {
            return std::nullopt;
        }
        return lines;
    };
    // Arguments that do not unpack count as any line instead of raising an error from here. `of`
    // is captured by value because the stored function outlives this call.
    const auto one = [of](SimState& state, const Korbalux::RPC::RecursiveAttribute& arguments) -> Lines {
        std::tuple<RemoteId> id{};
        try {
            Korbalux::RPC::Unpack(arguments, id);
        } catch (...) {
            return std::nullopt;
        }
        return of(state, {std::get<0>(id)});
    };
    const auto batch = [of](SimState& state, const Korbalux::RPC::RecursiveAttribute& arguments) -> Lines {
        std::tuple<std::vector<RemoteId>> ids{};
        try {
            Korbalux::RPC::Unpack(arguments, ids);
        } catch (...) {
            return std::nullopt;
        }
        return of(state, std::get<0>(ids));
    };
    // Capturing by reference is enough here, as both marks run before this call returns and each
    // copies its function into the entry.
    MarkWithBatch(
        entries_, name, [&one](Entry& entry) { entry.lines = one; }, [&batch](Entry& entry) { entry.lines = batch; });
}

void CommandTable::changes(std::string_view name, Changes what)
{
    MarkWithBatch(entries_, name, [what](Entry& entry) { entry.changes = what; });
}

const CommandTable::Entry* CommandTable::find(std::string_view name) const
{
    const auto found = entries_.find(name);
    // The pointer survives later insertions, since an unordered_map does not move its elements
    // when it rehashes.
    return found == entries_.end() ? nullptr : &found->second;
}

bool CommandTable::isVisible(std::string_view name, const Entry& entry, Profile profile,
                             const std::set<std::string, std::less<>>& hidden) const
{
    // Tested before the profile and the hidden set, so neither can remove a control command.
    if (entry.control) {
        return true;
    }
    if (entry.availability == Availability::Modern && profile == Profile::Legacy) {
        return false;
    }
    return hidden.find(name) == hidden.end();
}

std::vector<std::string> CommandTable::announced(Profile profile,
                                                 const std::set<std::string, std::less<>>& hidden) const
{
    std::vector<std::string> names;
    names.reserve(entries_.size());
    for (const auto& [name, entry] : entries_) {
        if (isVisible(name, entry, profile, hidden)) {
            names.push_back(name);
        }
    }
    // The unordered map yields names in no fixed order, so the sort is what makes the listing
    // repeatable.
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace sim
