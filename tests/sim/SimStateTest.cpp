/*
 * Checks SamplerStore, which finds a sampler by its type and an object's id and makes a default
 * one when there is none. The fixture creates objects in a real ObjectTable, so the store can be
 * seen to drop the samplers of destroyed objects as it grows.
 */
#include "sim/SimState.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/IdAllocator.h"
#include "sim/ObjectTable.h"

namespace sim {
namespace {

using Korbalux::RPC::RemoteId;

struct Counted : SimObject {
    static constexpr std::string_view kKind = "counted";
};

// Same layout as OtherSampler, so only the type can keep the two apart in the store.
struct TallySampler {
    int tally = 0;
};
struct OtherSampler {
    int tally = 0;
};

class SamplerStoreTest : public ::testing::Test {
protected:
    std::vector<RemoteId> Create(int count)
    {
        std::vector<RemoteId> created;
        for (int i = 0; i < count; ++i) {
            created.push_back(objects.create<Counted>(std::nullopt).id());
        }
        return created;
    }

    // The order matters: members are constructed as declared, and each of the next two is built
    // from the one before it.
    IdAllocator ids;
    ObjectTable objects{ids};
    SamplerStore store{objects};
};

TEST_F(SamplerStoreTest, EachSamplerTypeKeepsItsOwnSamplerPerObject)
{
    const std::vector<RemoteId> created = Create(2);
    store.of<TallySampler>(created[0]).tally = 5;
    store.of<OtherSampler>(created[0]).tally = 7;

    EXPECT_EQ(store.of<TallySampler>(created[0]).tally, 5);
    EXPECT_EQ(store.of<OtherSampler>(created[0]).tally, 7);
    EXPECT_EQ(store.of<TallySampler>(created[1]).tally, 0);
}

TEST_F(SamplerStoreTest, AGrownTableForgetsTheSamplersOfDestroyedObjectsAndKeepsTheOthers)
{
    // Enough samplers to reach any pruning size: the table has doubled at least once.
    const std::vector<RemoteId> created = Create(200);
    for (const RemoteId& id : created) {
        store.of<TallySampler>(id).tally = 1;
    }
    // Destroys the even positions, 0 to 198, which leaves 100 of the 200 objects.
    for (std::size_t n = 0; n < created.size(); n += 2) {
        objects.destroy(created[n]);
    }
    // Lookups until the table has doubled again since its last pruning.
    for (const RemoteId& id : Create(200)) {
        store.of<TallySampler>(id);
    }

    for (std::size_t n = 0; n < created.size(); ++n) {
        SCOPED_TRACE(n);
        // Asking for a pruned sampler makes a new one with tally 0, while a survivor still holds
        // its 1. A sampler kept for a destroyed object would show as 1 at an even position.
        EXPECT_EQ(store.of<TallySampler>(created[n]).tally, n % 2 == 0 ? 0 : 1);
    }
}

} // namespace
} // namespace sim
