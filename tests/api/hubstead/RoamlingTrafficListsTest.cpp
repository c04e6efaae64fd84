// The traffic-object lists of a Roamling: creation order, removal of one
// object, and the order in which the Roamling's end destroys them.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "api/hubstead/RoamlingTrafficLists.h"
#include "tests/support/HubsteadFixture.h"

namespace API::Testing {
namespace {

using Detail::RoamlingTrafficKind;

// Stands in for a traffic object: records when it is finalised.
class FakeTrafficObject : public AbstractObject {
public:
    explicit FakeTrafficObject(Roamling& roamling) : AbstractObject(roamling, "FakeTrafficObject") {}
    bool Initialize() override { return AbstractObject::Initialize(); }
    // The label is recorded before the base class finalises, so the vector shows the order in
    // which Finalize was entered. An object without a vector is finalised silently.
    bool Finalize() override
    {
        if (finalised) {
            finalised->push_back(label);
        }
        return AbstractObject::Finalize();
    }

    std::string label;
    // Not owned. It stays null until the fixture's Add sets it, after construction.
    std::vector<std::string>* finalised = nullptr;
};

class RoamlingTrafficListsTest : public HubsteadTest {
protected:
    FakeTrafficObject* Add(RoamlingTrafficKind kind, const std::string& label)
    {
        FakeTrafficObject* object = lists.Add<FakeTrafficObject>(kind, *Phone());
        object->label = label;
        object->finalised = &finalised;
        return object;
    }

    std::vector<std::string> finalised;
    // Declared after finalised and therefore destroyed before it, so a label written while the
    // lists go away still has its vector.
    Detail::RoamlingTrafficLists lists;
};

TEST_F(RoamlingTrafficListsTest, ListsKeepCreationOrderAndRemoveOnlyTheirOwnObjects)
{
    FakeTrafficObject* first = Add(RoamlingTrafficKind::HttpClient, "http-1");
    FakeTrafficObject* second = Add(RoamlingTrafficKind::HttpClient, "http-2");
    FakeTrafficObject* third = Add(RoamlingTrafficKind::HttpClient, "http-3");
    FakeTrafficObject* trigger = Add(RoamlingTrafficKind::TriggerBasic, "trigger");
    EXPECT_TRUE(lists.Get<FakeTrafficObject>(RoamlingTrafficKind::Stream).empty());

    // The trigger belongs to another kind's list. Asking the HttpClient list to remove it does
    // nothing, and above all does not finalise it.
    lists.Remove(RoamlingTrafficKind::HttpClient, *trigger);
    EXPECT_TRUE(finalised.empty());
    // Removal finalises the object at once, so first must not be used from here on. The two left
    // keep their order.
    lists.Remove(RoamlingTrafficKind::HttpClient, *first);
    EXPECT_EQ(finalised, std::vector<std::string>{"http-1"});
    EXPECT_EQ(lists.Get<FakeTrafficObject>(RoamlingTrafficKind::HttpClient),
              (std::vector<FakeTrafficObject*>{second, third}));
}

TEST_F(RoamlingTrafficListsTest, TheEndDestroysStreamsFirstAndHttpClientsLast)
{
    // The kinds are added in the reverse of the expected order, so destroying in creation order
    // would fail. The two streams show that objects of one kind still go in the order they were
    // created.
    Add(RoamlingTrafficKind::HttpClient, "http");
    Add(RoamlingTrafficKind::TriggerBasic, "trigger");
    Add(RoamlingTrafficKind::LatencyBasic, "latency");
    Add(RoamlingTrafficKind::LatencyDistribution, "distribution");
    Add(RoamlingTrafficKind::Stream, "stream-1");
    Add(RoamlingTrafficKind::Stream, "stream-2");
    lists.Clear();
    EXPECT_EQ(finalised,
              (std::vector<std::string>{"stream-1", "stream-2", "distribution", "latency", "trigger", "http"}));
}

} // namespace
} // namespace API::Testing
