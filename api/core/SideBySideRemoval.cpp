#include "api/core/SideBySideRemoval.h"

#include <cstddef>
#include <mutex>
#include <thread>

#include "rpc/DestroyTally.h"
#include "rpc/ReplyWait.h"

namespace API::Detail {

namespace {

// One removal, by a thread that holds `turn`: its waits given up for the
// others, bounded by its server's silence, its destroys counted into `left`.
void RemoveInTurn(const ConnectionRemoval& removal, std::mutex& turn, LeftOnServer& left)
{
    const Korbalux::RPC::TurnGivenUpWhileWaiting offTurn(turn);
    const Korbalux::RPC::WaitBound bound(removal.timeLimit, removal.silence);
    const Korbalux::RPC::DestroyTally tally;
    try {
        removal.remove();
    } catch (...) {
        // A removal logs what fails; what it left is counted below all the same.
    }
    left.unanswered = tally.outcomes().unanswered();
    left.refused = tally.outcomes().refused();
}

} // namespace

std::vector<LeftOnServer> RemoveSideBySide(const std::vector<ConnectionRemoval>& removals)
{
    // Whatever allocates comes before the first removal starts.
    std::vector<LeftOnServer> left;
    left.reserve(removals.size());
    for (const ConnectionRemoval& removal : removals) {
        left.push_back({removal.server, 0, 0});
    }
    std::vector<LeftOnServer> reported;
    reported.reserve(removals.size());
    std::vector<std::thread> threads;
    threads.reserve(removals.size());
    std::vector<std::size_t> here;
    here.reserve(removals.size());
    std::mutex turn;
    {
        // Held while the threads start, so that none begins before all could.
        const std::lock_guard<std::mutex> starting(turn);
        for (std::size_t n = 0; n < removals.size(); ++n) {
            try {
                threads.emplace_back([&, n] {
                    const std::lock_guard<std::mutex> mine(turn);
                    RemoveInTurn(removals[n], turn, left[n]);
                });
            } catch (...) {
                here.push_back(n);
            }
        }
    }
    for (const std::size_t n : here) {
        const std::lock_guard<std::mutex> mine(turn);
        RemoveInTurn(removals[n], turn, left[n]);
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (LeftOnServer& each : left) {
        if (each.objects() > 0) {
            reported.push_back(std::move(each));
        }
    }
    return reported;
}

} // namespace API::Detail
