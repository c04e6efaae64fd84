#include "api/core/LeftAtExit.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace API::Detail {

namespace {

std::atomic<bool> gExiting{false};
std::mutex gKeptMutex;
std::vector<LeftOnServer> gKept;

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
        const std::lock_guard<std::mutex> lock(gKeptMutex);
        CountInto(gKept, left);
    } catch (...) {
        // Out of memory at exit: the report goes without it.
    }
}

void AddLeftByCallsGivenUp(std::vector<LeftOnServer>& left) noexcept
{
    try {
        const std::lock_guard<std::mutex> lock(gKeptMutex);
        for (const LeftOnServer& each : gKept) {
            CountInto(left, each);
        }
        gKept.clear();
    } catch (...) {
        // Out of memory at exit: the report goes without them.
    }
}

} // namespace API::Detail
