#include "api/core/LeftAtExit.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace API::Detail {

namespace {

std::atomic<bool> gExiting{false};

// Never destroyed: a thread the exit gave up may still end its removal while
// the process's static objects go.
struct Kept {
    std::mutex mutex;
    std::vector<LeftOnServer> left;
};
Kept& TheKept()
{
    static Kept* const kept = new Kept;
    return *kept;
}

// Counts `more` into the entry of its server in `left`, or adds one.
void CountInto(std::vector<LeftOnServer>& left, const LeftOnServer& more)
{
    const auto same = std::find_if(left.begin(), left.end(),
                                   [&more](const LeftOnServer& each) { return each.server == more.server; });
    if (same == left.end()) {
        left.push_back(more);
        return;
    }
    same->unanswered += more.unanswered;
    same->refused += more.refused;
}

} // namespace

void NoteCallsGivenUpAtExit() noexcept { gExiting.store(true); }

bool CallsGivenUpAtExit() noexcept { return gExiting.load(); }

void KeepLeftByCallGivenUp(const LeftOnServer& left) noexcept
{
    try {
        Kept& kept = TheKept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        CountInto(kept.left, left);
    } catch (...) {
        // Out of memory at exit: the report goes without it.
    }
}

void AddLeftByCallsGivenUp(std::vector<LeftOnServer>& left) noexcept
{
    try {
        Kept& kept = TheKept();
        const std::lock_guard<std::mutex> lock(kept.mutex);
        for (const LeftOnServer& each : kept.left) {
            CountInto(left, each);
        }
        kept.left.clear();
    } catch (...) {
        // Out of memory at exit: the report goes without them.
    }
}

} // namespace API::Detail
