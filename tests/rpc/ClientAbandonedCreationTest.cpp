// A creation whose caller stopped waiting (an interrupted wait): the objects its
// late reply names are ended by the command the creation names, so giving up on
// a creation leaves nothing on the server; a late refusal made nothing to end,
// and a reply naming more than the creation may names none the client ends.

#include "rpc/Client.h"

#include <algorithm>
#include <atomic>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Command.h"
#include "tests/rpc/ClientTestFixture.h"

namespace Korbalux::Communication::AbandonTest {
struct Destroy : Command<void, RemoteId> {};
struct Create : Creating<Destroy, Command<RemoteId, std::string>> {};
// Makes several objects at once, and names at most two.
struct CreateMany : Creating<Destroy, Command<std::vector<RemoteId>, std::string>> {
    static constexpr RPC::ReplyListBound kReplyBound{{}, 2, "objects"};
};
} // namespace Korbalux::Communication::AbandonTest

namespace Korbalux::RPC {
namespace {

using namespace Testing;
namespace AbandonTest = Communication::AbandonTest;

std::atomic<bool> gInterrupted{false};
bool InterruptedByTheTest() noexcept { return gInterrupted.load(); }

std::string Named(const Request& request)
{
    if (request.name == GetTypeName(Identity<AbandonTest::Create>{}) ||
        request.name == GetTypeName(Identity<AbandonTest::CreateMany>{})) {
        std::string label;
        Unpack(request.arguments.values<RecursiveAttribute>().at(0), label);
        return "create " + label;
    }
    RemoteId id;
    Unpack(request.arguments.values<RecursiveAttribute>().at(0), id);
    return request.name + " " + id.toString();
}

TEST(ClientAbandonedCreationTest, TheLateReplysObjectsAreEndedAndALateRefusalOrAReplyBeyondItsBoundEndsNothing)
{
    struct Row {
        const char* name;
        bool many; // the first creation is CreateMany, else Create
        RecursiveAttribute lateReply;
        int code;
        std::vector<std::string> expected;
    };
    const std::string destroy = GetTypeName(Identity<AbandonTest::Destroy>{});
    const Row rows[] = {
        {"id", false, Pack(RemoteId(41)), 100, {"create first", destroy + " 41", "create second", "create third"}},
        {"refusal", false, Pack(std::string("refused")), 101, {"create first", "create second", "create third"}},
        {"ids within the bound",
         true,
         Pack(std::vector<RemoteId>{RemoteId(41), RemoteId(43)}),
         100,
         {"create first", destroy + " 41", destroy + " 43", "create second", "create third"}},
        // Ids the reply cannot name are none the client ends.
        {"ids beyond the bound",
         true,
         Pack(std::vector<RemoteId>{RemoteId(41), RemoteId(43), RemoteId(44)}),
         100,
         {"create first", "create second", "create third"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gInterrupted = false;
        ScopedInterruptionCheck check(&InterruptedByTheTest);
        std::promise<void> caught;
        std::future<void> callerCaught = caught.get_future();
        std::promise<std::vector<std::string>> seen;
        std::future<std::vector<std::string>> requests = seen.get_future();
        ScriptedPeer peer([&](PeerConnection& connection) {
            connection.answerDiscovery({GetTypeName(Identity<AbandonTest::Create>{}),
                                        GetTypeName(Identity<AbandonTest::CreateMany>{}), destroy});
            std::vector<std::string> names;
            const Request first = connection.readRequest();
            names.push_back(Named(first));
            // The caller gives up while the creation is under way on the server.
            gInterrupted = true;
            if (callerCaught.wait_for(kPatience) != std::future_status::ready) {
                return;
            }
            connection.reply(first, row.lateReply, row.code);
            for (;;) {
                const Request next = connection.readRequest();
                names.push_back(Named(next));
                if (next.name == destroy) {
                    connection.reply(next, RecursiveAttribute(std::vector<RecursiveAttribute>{}));
                    continue;
                }
                connection.reply(next, Pack(RemoteId(42)));
                if (names.back() == "create third") {
                    break;
                }
            }
            seen.set_value(names);
        });
        Client client("127.0.0.1", peer.port(), kPatienceSeconds);
        if (row.many) {
            EXPECT_THROW(client.send<AbandonTest::CreateMany>(std::string("first")), WaitInterrupted);
        } else {
            EXPECT_THROW(client.send<AbandonTest::Create>(std::string("first")), WaitInterrupted);
        }
        gInterrupted = false;
        caught.set_value();
        // The late reply reaches the client before the second creation's, so the
        // destroy it causes leaves before the third creation: it may only race
        // the second.
        EXPECT_EQ(client.send<AbandonTest::Create>(std::string("second")), RemoteId(42));
        EXPECT_EQ(client.send<AbandonTest::Create>(std::string("third")), RemoteId(42));
        ASSERT_EQ(requests.wait_for(kPatience), std::future_status::ready);
        std::vector<std::string> received = requests.get();
        ASSERT_EQ(received.size(), row.expected.size());
        std::sort(received.begin() + 1, received.end() - 1);
        EXPECT_EQ(received, row.expected);
    }
}

} // namespace
} // namespace Korbalux::RPC
