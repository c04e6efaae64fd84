/*
 * Checks the owning handle of API objects: shared ownership, the order in which a tree is
 * finalised and deleted, what is logged on the way, and how handles behave when empty. Objects
 * made by MakeChildObject write their life to a journal, LogCapture collects log lines, and
 * proxies show whether an object is gone. A group of tests replaces the connection with
 * RecordingClient to follow the requests a removal sends, above all after an interrupted wait.
 */
#include "api/core/ChildObject.h"

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "api/core/Capabilities.h"
#include "api/core/PublicExceptions.h"
#include "rpc/ReplyWait.h"
#include "TreeTestObject.h"

namespace API::Testing {
namespace {

using Korbalux::Logging::ERROR;
using Korbalux::Logging::LogMessage;
using Korbalux::Logging::TRACE;
using Korbalux::Logging::WARNING;
using ::testing::ElementsAre;

// The log names the handle's pointer type, not the object's. The text includes the unnamed
// namespace, so moving or renaming Node changes what several tests here expect.
const std::string kHandleType = "API::ChildObject<API::Testing::(anonymous namespace)::Node>*";

// Its own class, so that the handle's readable type name is known to the test.
class Node : public TreeTestObject {
public:
    using TreeTestObject::TreeTestObject;
};

TEST(ChildObjectTest, ChildrenAreFinalisedAndDeletedBeforeTheirParentDies)
{
    // Lives outside the inner block because the objects write their last lines while that block is
    // being left.
    Journal journal;
    {
        ChildObject<TreeTestObject> root = MakeChildObject<TreeTestObject>(nullptr, "root", &journal);
        TreeTestObject* a = root.Get()->AddChild("a");
        a->AddChild("a1");
        root.Get()->AddChild("b");
        journal.clear();
    }
    // Each subtree is finished before its parent: a1 goes before a, then b, and root comes last.
    // Finalize and delete are paired per object, not run as two passes over the tree.
    EXPECT_THAT(journal, ElementsAre("finalize a1", "delete a1", "finalize a", "delete a", "finalize b", "delete b",
                                     "finalize root", "delete root"));
}

TEST(ChildObjectTest, TheObjectLivesUntilTheLastCopyOfItsHandleIsDropped)
{
    Journal journal;
    ChildObject<TreeTestObject> first = MakeChildObject<TreeTestObject>(nullptr, "shared", &journal);
    {
        const ChildObject<TreeTestObject> second = first;
        // Empties one of two handles. The journal must not change yet, since the second still owns
        // the object.
        first = ChildObject<TreeTestObject>();
        EXPECT_EQ(second.Get()->GetMetaDataName(), "shared");
        EXPECT_THAT(journal, ElementsAre("initialize shared"));
    }
    EXPECT_THAT(journal, ElementsAre("initialize shared", "finalize shared", "delete shared"));
}

TEST(ChildObjectTest, DroppingAHandleLogsTheFinalizingLineAtTrace)
{
    LogCapture log(TRACE);
    ChildObject<Node> node = MakeChildObject<Node>(nullptr, "node");
    node = ChildObject<Node>();

    // Exactly one line is expected, as the node has no children whose handles would add their own.
    EXPECT_THAT(log.messages, ElementsAre(LogMessage(TRACE, "Finalizing " + kHandleType)));
}

TEST(ChildObjectTest, FinalizingLineNamesTheHandleTypeOfAnApiClass)
{
    LogCapture log(TRACE);
    ChildObject<Capability> capability = MakeChildObject<Capability>(
        nullptr, Korbalux::Communication::Capability<bool>(Korbalux::Communication::CapabilityType::IPv4, true, "2.0"));
    capability = ChildObject<Capability>();

    // The value child goes first, inside the capability's Finalize.
    EXPECT_THAT(log.messages, ElementsAre(LogMessage(TRACE, "Finalizing API::ChildObject<API::Capability>*"),
                                          LogMessage(TRACE, "Finalizing API::ChildObject<API::CapabilityValue>*")));
}

TEST(ChildObjectTest, NothingIsLoggedBelowTheDefaultThreshold)
{
    // The finalizing line has the level TRACE, which lies below WARNING, so the capture must stay
    // empty.
    LogCapture log(WARNING);
    // The returned handle is a temporary nobody keeps, so the node is already finalised and
    // deleted when this statement ends.
    MakeChildObject<Node>(nullptr, "node");
    EXPECT_TRUE(log.messages.empty());
}

TEST(ChildObjectTest, WhatFinalizeThrowsIsSwallowedAndLoggedAsAFailureButAnInterruptionAndTheObjectStillDeleted)
{
    struct Row {
        const char* name;
        // Installed as the node's finalize hook, so whatever it throws comes from inside the
        // removal.
        std::function<void()> fail;
        // Compared as a whole list. An empty one, as for the interrupted wait, therefore demands
        // that nothing is logged at WARNING or above.
        std::vector<LogMessage> expected;
    };
    const Row rows[] = {
        {"API error",
         [] { throw TechnicalError("boom"); },
         {{WARNING, kHandleType + ": Caught API::TechnicalError(Technical error: boom) during finalize"}}},
        // A server's text cannot forge a second log line.
        {"text with a line break",
         [] { throw std::runtime_error("one\ntwo"); },
         {{WARNING, kHandleType + ": Caught std::runtime_error(one\\ntwo) during finalize"}}},
        {"not a std::exception",
         [] { throw 42; },
         {{ERROR, kHandleType + ": Caught unknown exception during finalize."}}},
        // Ctrl-C during a wait of the finalize fails nothing: the removal goes
        // on, and the interruption reaches the caller through its own check.
        {"an interrupted wait", [] { throw Korbalux::RPC::WaitInterrupted(); }, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        LogCapture log(WARNING);
        Journal journal;
        ChildObject<Node> node = MakeChildObject<Node>(nullptr, "node", &journal);
        node.Get()->onFinalize = row.fail;
        const proxy::Proxy<Node> handle(node.Get());

        // The drop runs inside an assignment, where the caller expects no error from the old
        // object. The failure has to show up in the log only.
        EXPECT_NO_THROW(node = ChildObject<Node>());

        EXPECT_EQ(log.messages, row.expected);
        // Deletion must be the last step even though Finalize failed, and the proxy confirms that
        // the object is gone.
        EXPECT_EQ(journal.back(), "delete node");
        EXPECT_TRUE(handle.IsNull());
    }
}

// Stands in for a connection: writes how each request went to the journal;
// the wait of the request numbered `failAt` (from 0) ends with `failure`.
struct RecordingClient {
    Journal* journal;
    // The default matches no request, since counting starts at 0.
    int failAt = -1;
    std::function<void()> failure = [] { throw Korbalux::RPC::WaitInterrupted(); };
    // Mutable because send is const but has to count its calls.
    mutable int awaited = 0;

    std::chrono::seconds timeLimit() const { return std::chrono::hours(1); }
    std::string peer() const { return "recording:1"; }
    std::shared_ptr<const Korbalux::RPC::ServerSilence> silence() const { return silence_; }
    std::shared_ptr<Korbalux::RPC::ServerSilence> silence_ = std::make_shared<Korbalux::RPC::ServerSilence>();

    template <typename Cmd>
    void send(const std::string& request) const
    {
        // Written before the failure can strike, so a request whose wait is interrupted still
        // counts as "awaited".
        journal->push_back("awaited " + request);
        // Compares the count from before this request. With failAt 0 the first request fails, and
        // later ones, numbered 1 and up, succeed.
        if (awaited++ == failAt) {
            failure();
        }
    }
    template <typename Cmd>
    void send_no_return(const std::string& request) const
    {
        // Leaves the counter alone: only awaited requests are numbered.
        journal->push_back("sent " + request);
    }
};

// Only a type argument that names the command; it carries no data.
struct Destroy {};

// Each object's Finalize sends one awaited request per name.
void SendsOnFinalize(TreeTestObject& object, const RecordingClient& client, std::vector<std::string> requests)
{
    // The client is held by reference and must outlive the object, so the tests declare it first.
    // The names are copied, because the parameter is gone by the time Finalize runs.
    object.onFinalize = [&client, requests] {
        for (const std::string& request : requests) {
            SendForRemoval<Destroy>(client, request);
        }
    };
}

TEST(ChildObjectTest, AfterAnInterruptedWaitTheRemovalSendsEveryFurtherRequestWithoutWaitingUntilItEnds)
{
    Journal journal;
    RecordingClient client{&journal, 0};
    // Gets no journal, so the journal below holds nothing but the client's entries.
    ChildObject<TreeTestObject> root = MakeChildObject<TreeTestObject>(nullptr, "root");
    TreeTestObject* a = root.Get()->AddChild("a");
    SendsOnFinalize(*a, client, {"a1", "a2"});
    // Children are finalised before their parent, which makes this request number 0, the one that
    // is interrupted, although a's own requests were set up earlier.
    SendsOnFinalize(*a->AddChild("a-child"), client, {"a-child"});
    SendsOnFinalize(*root.Get()->AddChild("b"), client, {"b"});
    SendsOnFinalize(*root.Get(), client, {"root"});

    EXPECT_NO_THROW(root = ChildObject<TreeTestObject>());

    // The interrupted step's own Finalize goes on too.
    EXPECT_THAT(journal, ElementsAre("awaited a-child", "sent a1", "sent a2", "sent b", "sent root"));

    // The next removal waits again.
    journal.clear();
    ChildObject<TreeTestObject> next = MakeChildObject<TreeTestObject>(nullptr, "next");
    // The client has counted one awaited request by now, so this one is number 1 and does not
    // fail. It being awaited shows that the interruption ended with the removal it occurred in.
    SendsOnFinalize(*next.Get(), client, {"next"});
    next = ChildObject<TreeTestObject>();
    EXPECT_THAT(journal, ElementsAre("awaited next"));
}

TEST(ChildObjectTest, ARemovalRequestThatFailsEndsItsFinalizeAsAFailureAndTheRestStillWaits)
{
    LogCapture log(WARNING);
    Journal journal;
    // Replaces the interruption with an ordinary error on the first request.
    RecordingClient client{&journal, 0, [] { throw TechnicalError("refused"); }};
    ChildObject<Node> root = MakeChildObject<Node>(nullptr, "node");
    SendsOnFinalize(*root.Get()->AddChild("a"), client, {"a1", "a2"});
    SendsOnFinalize(*root.Get(), client, {"node"});

    root = ChildObject<Node>();

    // The error leaves a's hook at a1, so a2 is never sent. The parent's Finalize still runs and
    // still waits, unlike after an interruption.
    EXPECT_THAT(journal, ElementsAre("awaited a1", "awaited node"));
    // One failed Finalize gives one line: a's. The parent's own succeeds and adds none.
    EXPECT_EQ(log.messages.size(), 1u);
}

TEST(ChildObjectTest, AnInterruptedRemovalRequestOutsideARemovalEndsItsCaller)
{
    Journal journal;
    const RecordingClient client{&journal, 0};
    // With no removal under way there is nothing that must go on, so the interruption reaches the
    // caller instead of being absorbed.
    EXPECT_THROW(SendForRemoval<Destroy>(client, std::string("alone")), Korbalux::RPC::WaitInterrupted);
    // And marks nothing: a removal afterwards waits.
    ChildObject<TreeTestObject> node = MakeChildObject<TreeTestObject>(nullptr, "node");
    SendsOnFinalize(*node.Get(), client, {"node"});
    node = ChildObject<TreeTestObject>();
    EXPECT_THAT(journal, ElementsAre("awaited alone", "awaited node"));
}

TEST(ChildObjectTest, GetOnAnEmptyHandleNamesTheHeldClassAsScriptsKnowIt)
{
    // A default-built handle and one built from a null pointer are both empty and must give the
    // same message.
    const ChildObject<Capability> handles[] = {ChildObject<Capability>(), ChildObject<Capability>(nullptr)};
    for (const ChildObject<Capability>& handle : handles) {
        try {
            handle.Get();
            // Reached only if Get returns. Without it, a Get that does not throw would let the
            // test pass unnoticed.
            ADD_FAILURE() << "Get on an empty handle returned";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), "Capability: value not set.");
        }
    }
}

namespace {

template <typename T>
struct Wrapped {
};

namespace Inner {
struct Nested {};
} // namespace Inner

} // namespace

// The texts that reach scripts name no C++ type: no namespace, no template
// arguments, whatever the class is.
TEST(ChildObjectTest, APublishedTypeNameHoldsNeitherNamespacesNorTemplateArguments)
{
    EXPECT_EQ(Detail::PublishedTypeName(typeid(Capability)), "Capability");
    EXPECT_EQ(Detail::PublishedTypeName(typeid(Inner::Nested)), "Nested");
    // The type argument has namespaces of its own. Cutting the full name behind its last "::"
    // would leave a piece of the argument, so the arguments have to be ignored before the class
    // name is picked out.
    EXPECT_EQ(Detail::PublishedTypeName(typeid(Wrapped<Inner::Nested>)), "Wrapped");
    // A name with neither namespace nor arguments comes through unchanged.
    EXPECT_EQ(Detail::PublishedTypeName(typeid(int)), "int");
}

TEST(ChildObjectTest, TheTryFormTellsAnEmptyHandleFromAFullOneWithoutThrowing)
{
    Journal journal;
    ChildObject<TreeTestObject> full = MakeChildObject<TreeTestObject>(nullptr, "full", &journal);
    // The third element is a copy that shares its object with the original, which is why TryGet
    // below must return the same pointer as Get on the original.
    const ChildObject<TreeTestObject> handles[] = {ChildObject<TreeTestObject>(), ChildObject<TreeTestObject>(nullptr),
                                                   full};
    EXPECT_FALSE(handles[0]);
    EXPECT_EQ(handles[0].TryGet(), nullptr);
    EXPECT_FALSE(handles[1]);
    EXPECT_EQ(handles[1].TryGet(), nullptr);
    EXPECT_TRUE(handles[2]);
    EXPECT_EQ(handles[2].TryGet(), full.Get());
}

TEST(ChildObjectTest, DroppingAHandleThatHoldsNothingDoesNothing)
{
    // Captures from TRACE on, so even the ordinary finalizing line would be noticed when the empty
    // handles leave their blocks.
    LogCapture log(TRACE);
    {
        ChildObject<Node> empty;
    }
    {
        ChildObject<Node> null(nullptr);
    }
    EXPECT_TRUE(log.messages.empty());
}

TEST(ChildObjectTest, AFailedInitializeFinalisesAndDeletesTheNewObjectAndPropagates)
{
    Journal journal;
    TreeTestObject parent(nullptr, "parent");
    const auto fail = [] { throw ConfigError("bad"); };

    // The hook has to be set in the constructor: MakeChildObject initializes the object before
    // returning it, so a caller could only set it too late.
    struct FailingNode : TreeTestObject {
        FailingNode(AbstractObject* parent, Journal* journal, std::function<void()> fail)
            : TreeTestObject(parent, "new", journal)
        {
            onInitialize = std::move(fail);
        }
    };
    EXPECT_THROW(MakeChildObject<FailingNode>(&parent, &journal, fail), ConfigError);

    // The initialize line is written before the hook throws. The object is already complete by
    // then, so it is finalised as well as deleted.
    EXPECT_THAT(journal, ElementsAre("initialize new", "finalize new", "delete new"));
    // The failed child must not stay registered with a parent that lives on.
    EXPECT_TRUE(parent.GetMetaDataChildren().empty());
}

// What a script holds must not outlive what the tree destroys: a child removed
// by its parent, and a whole tree dropped at once.
TEST(ChildObjectTest, DestroyingObjectsNullsEveryHandleIntoThem)
{
    ChildObject<TreeTestObject> root = MakeChildObject<TreeTestObject>(nullptr, "root");
    TreeTestObject* a = root.Get()->AddChild("a");
    TreeTestObject* a1 = a->AddChild("a1");
    TreeTestObject* b = root.Get()->AddChild("b");
    // Watches the child to be removed, its own child, a sibling and the root, to separate what
    // dies in the first step from what dies in the second.
    const proxy::Proxy<TreeTestObject> toRoot(root.Get()), toA(a), toA1(a1), toB(b);
    // A second proxy to a1 through its base class, because handles of every static type must be
    // nulled, not just those of the object's own class.
    const proxy::Proxy<AbstractObject> toA1AsBase(a1);

    // The first entry is a, the child added first. Its handle is the last owner, so a1 is
    // destroyed along with it.
    root.Get()->children.erase(root.Get()->children.begin());

    EXPECT_TRUE(toA.IsNull());
    EXPECT_TRUE(toA1.IsNull());
    EXPECT_TRUE(toA1AsBase.IsNull());
    // The sibling's proxy must be untouched: only handles into the removed subtree lose their
    // object.
    EXPECT_EQ(toB.Get(), b);
    EXPECT_EQ(toRoot.Get()->GetMetaDataChildren().size(), 1u);

    root = ChildObject<TreeTestObject>();

    EXPECT_TRUE(toRoot.IsNull());
    EXPECT_TRUE(toB.IsNull());
}

} // namespace
} // namespace API::Testing
