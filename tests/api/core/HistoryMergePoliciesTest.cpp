/*
 * Compares three policies that decide where a received sample goes in a history: appended, written
 * over a held one or dropped. Check hands a policy the number of held samples, a function that
 * reads the time at an index and the received time, then compares the placement it returns. The
 * policies see only times, so the rows need no real samples.
 */
#include "api/core/HistoryMergePolicies.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace API {
namespace {

using Time = std::optional<long long>;
using Action = SamplePlacement::Action;
constexpr Time kNone = std::nullopt;

struct PolicyRow {
    std::string name;
    // A sample's position here is the index an Update refers to.
    std::vector<Time> held; // oldest first
    Time received;
    SamplePlacement expected;
};

template <typename Policy>
void Check(const std::vector<PolicyRow>& rows)
{
    for (const PolicyRow& row : rows) {
        SCOPED_TRACE(row.name);
        // at() throws when a policy asks for an index outside the held samples, so such a read
        // fails the test, for instance on an empty list.
        const SamplePlacement placement = Policy::Place(
            row.held.size(), [&row](std::size_t n) { return row.held.at(n); }, row.received);
        EXPECT_EQ(placement.action, row.expected.action);
        // The index is compared only for an Update, and the two fields below only for a Drop.
        if (placement.action == Action::Update) {
            EXPECT_EQ(placement.index, row.expected.index);
        }
        if (placement.action == Action::Drop) {
            EXPECT_EQ(placement.laterNs, row.expected.laterNs);
            EXPECT_EQ(placement.beforeFirst, row.expected.beforeFirst);
        }
    }
}

// In {100, 300, 400} a received 200 does not lie between the newest two, so it is dropped; 300 is
// the first held time after it, and beforeFirst is false because 100 is earlier. In {100, 300} the
// same 200 does lie between the newest two and updates index 1. With {300} alone no earlier sample
// exists to mark such a gap, so 200 is dropped.
TEST(MergeByTimestamp, PlacesEachSampleByItsTimestampAmongEveryHeldOne)
{
    Check<MergeByTimestamp>({
        {"into an empty list", {}, 100, SamplePlacement::Appended()},
        {"newer than every held sample", {100, 200}, 300, SamplePlacement::Appended()},
        {"the time of the newest", {100, 200}, 200, SamplePlacement::Updated(1)},
        {"the time of an older held sample", {100, 200, 300}, 200, SamplePlacement::Updated(1)},
        {"between two older held samples", {100, 300, 400}, 200, SamplePlacement::Dropped(300, false)},
        {"older than every held sample", {200, 300}, 100, SamplePlacement::Dropped(200, true)},
        // The newest held sample was the running interval, which a clear cut
        // at the received time.
        {"between the newest and the one before", {100, 300}, 200, SamplePlacement::Updated(1)},
        {"between the newest and one before without a time", {100, kNone, 300}, 200, SamplePlacement::Updated(2)},
        {"older than the only held sample", {300}, 200, SamplePlacement::Dropped(300, true)},
        {"without a timestamp", {100}, kNone, SamplePlacement::Dropped()},
        {"held samples without a time are passed over", {100, kNone}, 100, SamplePlacement::Updated(0)},
        {"only held samples without a time", {kNone, kNone}, 5, SamplePlacement::Appended()},
    });
}

// Looks at the slot directly before the newest without passing over one that has no time, so
// {none, 300} with 200 appends. Two missing times must not count as equal, although two empty
// optionals compare equal.
TEST(MergeLatestInPlace, ComparesOnlyWithTheNewestTwoHeldSamplesAndNeverDrops)
{
    Check<MergeLatestInPlace>({
        {"into an empty list", {}, 100, SamplePlacement::Appended()},
        {"the time of the newest", {100, 200}, 200, SamplePlacement::Updated(1)},
        {"the time of an older held sample is held twice", {100, 200}, 100, SamplePlacement::Appended()},
        {"older than every held sample", {200, 300}, 100, SamplePlacement::Appended()},
        {"without a timestamp", {100}, kNone, SamplePlacement::Appended()},
        {"two samples without a time are two samples", {kNone}, kNone, SamplePlacement::Appended()},
        // The newest held sample was the running interval, which a clear cut
        // at the received time.
        {"between the newest and the one before", {100, 300}, 200, SamplePlacement::Updated(1)},
        {"older than the only held sample", {300}, 200, SamplePlacement::Appended()},
        {"between the newest and one before without a time", {kNone, 300}, 200, SamplePlacement::Appended()},
    });
}

// Times play no part here, so even a repeated 200 becomes another entry.
TEST(AppendEach, AppendsEverySampleAsItCameEvenTheTimeOfTheNewest)
{
    Check<AppendEach>({
        {"into an empty list", {}, 100, SamplePlacement::Appended()},
        {"the time of the newest is held twice", {100, 200}, 200, SamplePlacement::Appended()},
        {"older than every held sample", {200}, 100, SamplePlacement::Appended()},
        {"without a timestamp", {100}, kNone, SamplePlacement::Appended()},
    });
}

} // namespace
} // namespace API
