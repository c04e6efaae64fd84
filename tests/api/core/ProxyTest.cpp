/*
 * Checks handles that refer to an object without keeping it alive: once the object is destroyed
 * they read as null and do not dangle. Most objects sit in a unique_ptr so that a test can choose
 * the moment of destruction, after which ExpectSubjectIsNull or IsNull examines the handles. Later
 * tests look at handles held through a base class, at the point in the destructor chain where
 * handles turn null, and at handles watched from other threads.
 */
#include "api/core/Proxy.h"

#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TreeTestObject.h"

namespace API::Testing {
namespace {

// A null handle answers quietly through IsNull, the bool conversion and TryGet, but Get throws
// std::logic_error. This holds alike for a handle whose object died, one that never had an object
// and one that was reset.
void ExpectSubjectIsNull(const proxy::Proxy<TreeTestObject>& handle)
{
    EXPECT_TRUE(handle.IsNull());
    EXPECT_FALSE(handle);
    EXPECT_EQ(handle.TryGet(), nullptr);
    try {
        handle.Get();
        ADD_FAILURE() << "Get on a stale handle returned";
    } catch (const std::logic_error& error) {
        EXPECT_STREQ(error.what(), "Proxy Subject is null.");
    }
}

TEST(ProxyTest, YieldsTheObjectWhileItLivesAndNothingAfterwards)
{
    auto object = std::make_unique<TreeTestObject>(nullptr, "object");
    const proxy::Proxy<TreeTestObject> handle(object.get());
    const proxy::Proxy<TreeTestObject> copy = handle;
    EXPECT_EQ(handle.Get(), object.get());
    EXPECT_EQ(copy->GetMetaDataName(), "object");

    object.reset();

    ExpectSubjectIsNull(handle);
    ExpectSubjectIsNull(copy);
}

TEST(ProxyTest, TheAddressStaysAfterTheObjectIsGoneSoThatHandlesStillCompare)
{
    auto object = std::make_unique<TreeTestObject>(nullptr, "object");
    // Taken before the reset, because object.get() returns null afterwards. It is only compared,
    // not followed.
    const void* address = object.get();
    const proxy::Proxy<TreeTestObject> handle(object.get());
    object.reset();
    EXPECT_EQ(handle.Address(), address);
    EXPECT_EQ(proxy::Proxy<TreeTestObject>().Address(), nullptr);
}

TEST(ProxyTest, EmptyAndResetHandlesReferToNothing)
{
    ExpectSubjectIsNull(proxy::Proxy<TreeTestObject>());
    ExpectSubjectIsNull(proxy::Proxy<TreeTestObject>(nullptr));

    TreeTestObject object(nullptr, "object");
    proxy::Proxy<TreeTestObject> handle(&object);
    handle.Reset();
    ExpectSubjectIsNull(handle);
}

// A script may hold an object through any of its classes; all of its handles
// share one fate.
TEST(ProxyTest, HandlesThroughTheBaseAndTheConcreteClassFallNullTogether)
{
    auto object = std::make_unique<TreeTestObject>(nullptr, "object");
    const proxy::Proxy<AbstractObject> asBase(object.get());
    const proxy::Proxy<TreeTestObject> asConcrete(object.get());
    // The cast gives the address of the base part, which can differ from that of the whole object,
    // so a handle must convert the pointer and not merely copy the address.
    EXPECT_EQ(asBase.Get(), static_cast<AbstractObject*>(object.get()));

    object.reset();

    EXPECT_TRUE(asBase.IsNull());
    EXPECT_TRUE(asConcrete.IsNull());
}

// Parts of an object destroyed after its own class (server bindings, the tree
// node) must already see its handles null.
proxy::Proxy<AbstractObject> gWatched;
// A global, because the destructor that sets it takes no arguments and the object is gone when the
// test reads the answer.
bool gNullDuringLaterTeardown = false;

struct TeardownWitness {
    ~TeardownWitness() { gNullDuringLaterTeardown = gWatched.IsNull(); }
};

// The test rests on the order of these bases. They are destroyed in reverse: Proxiable first, then
// TeardownWitness, then AbstractObject. With Proxiable listed before the witness, the witness
// would run while Proxiable was still intact and would not see its effect.
class WitnessedObject : public AbstractObject, public TeardownWitness, public proxy::Proxiable<WitnessedObject> {
public:
    WitnessedObject() : AbstractObject(nullptr, "witnessed") {}
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
};

TEST(ProxyTest, HandlesFallNullBeforeTheRemainingBasesAreTornDown)
{
    auto object = std::make_unique<WitnessedObject>();
    gWatched = proxy::Proxy<AbstractObject>(object.get());
    gNullDuringLaterTeardown = false;

    object.reset();

    EXPECT_TRUE(gNullDuringLaterTeardown);
    gWatched.Reset();
}

TEST(ProxyTest, HandlesOnOtherThreadsSeeTheObjectGo)
{
    auto object = std::make_unique<TreeTestObject>(nullptr, "object");
    const proxy::Proxy<TreeTestObject> handle(object.get());
    std::atomic<int> started{0};
    std::vector<std::thread> watchers;
    for (int i = 0; i < 4; ++i) {
        // Each thread gets its own copy of the handle. The counter is shared by reference and has
        // to outlive the threads, which the joins below ensure.
        watchers.emplace_back([handle, &started] {
            ++started;
            // Copies made and dropped here race with the destruction on purpose.
            while (!proxy::Proxy<TreeTestObject>(handle).IsNull()) {
            }
        });
    }
    // Destruction waits until all four threads are running, so that it happens while they watch.
    while (started < 4) {
    }

    object.reset();

    for (std::thread& watcher : watchers) {
        // A watcher ends only after it has seen null, so a handle that stayed valid would hang the
        // test here and not fail it.
        watcher.join();
    }
    EXPECT_TRUE(handle.IsNull());
}

} // namespace
} // namespace API::Testing
