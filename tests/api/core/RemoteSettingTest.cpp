/*
 * Tests RemoteGet and RemoteSet, which send a command for an object bound to a client and put the
 * object's remote id before any further arguments. A recording server shows what was sent, and
 * errors are compared with those of a direct send on the same client.
 */
#include "api/core/RemoteSetting.h"

#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <tuple>
#include <typeinfo>

#include "communication/commands/PacketDump.h"
#include "communication/commands/VLAN.h"
#include "rpc/ClientObject.h"
#include "rpc/CompositePacking.h"
#include "tests/api/core/RecordingServer.h"

namespace API {
namespace {

using namespace Testing;
namespace Dump = Korbalux::Communication::PacketDump;
namespace VLAN = Korbalux::Communication::VLAN;

// An object bound to its server and nothing else.
class Bound : public Korbalux::RPC::ClientObject<Bound> {
public:
    using ClientObject::ClientObject;
};

// Ignores the arguments and gives a fixed number, so what was sent has to be checked in the
// recorded requests.
Handler Answers(int value)
{
    return [value](const RecursiveAttribute&, Answer answer) { AnswerValue(answer, Korbalux::RPC::Pack(value)); };
}

// The class and text of what `call` throws; empty when it returns.
template <typename Call>
std::pair<std::string, std::string> Thrown(Call call)
{
    // The class is the dynamic one, since typeid is applied to a reference. Exceptions not derived
    // from std::exception pass through.
    try {
        call();
    } catch (const std::exception& error) {
        return {typeid(error).name(), error.what()};
    }
    return {};
}

TEST(RemoteSettingTest, SendsTheCommandWithTheObjectsIdOnItsConnection)
{
    RecordingServer server({{"PacketDump.GetSnapshotLength", Answers(1500)},
                            {"PacketDump.SetSnapshotLength", Succeeds()},
                            {"VLAN.GetIdByIndex", Answers(12)}});
    Korbalux::RPC::Client client("127.0.0.1", server.port(), BurstmillTesting::kPatienceSeconds);
    const Bound bound(client, RemoteId(31LL));

    EXPECT_EQ(RemoteGet<Dump::GetSnapshotLength>(bound), 1500);
    RemoteSet<Dump::SetSnapshotLength>(bound, 64);
    EXPECT_EQ(RemoteGet<VLAN::GetIdByIndex>(bound, 2), 12);

    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].command, "PacketDump.GetSnapshotLength");
    // Without further arguments the request holds the id alone.
    EXPECT_EQ(Korbalux::RPC::Extract<std::tuple<RemoteId>>(requests[0].arguments), std::make_tuple(RemoteId(31LL)));
    EXPECT_EQ(requests[1].command, "PacketDump.SetSnapshotLength");
    EXPECT_EQ((Korbalux::RPC::Extract<std::tuple<RemoteId, int>>(requests[1].arguments)),
              std::make_tuple(RemoteId(31LL), 64));
    // The index 2 follows the id, just as the new value 64 does in the set request.
    EXPECT_EQ((Korbalux::RPC::Extract<std::tuple<RemoteId, int>>(requests[2].arguments)),
              std::make_tuple(RemoteId(31LL), 2));
}

// A refusal reaches the caller exactly as the plain send raises it.
TEST(RemoteSettingTest, AFailureIsWhatTheConnectionRaisesForThatCommand)
{
    RecordingServer server(
        {{"PacketDump.GetSnapshotLength", RemoteConfigError()}, {"PacketDump.SetSnapshotLength", RemoteConfigError()}});
    Korbalux::RPC::Client client("127.0.0.1", server.port(), BurstmillTesting::kPatienceSeconds);
    const Bound bound(client, RemoteId(31LL));

    const auto viaGet = Thrown([&] { RemoteGet<Dump::GetSnapshotLength>(bound); });
    const auto plainGet = Thrown([&] { client.send<Dump::GetSnapshotLength>(bound.getRemoteId()); });
    // An empty class name means nothing was thrown. Without this check, two calls that both
    // succeeded would compare equal and the test would pass.
    ASSERT_FALSE(viaGet.first.empty());
    EXPECT_EQ(viaGet, plainGet);

    const auto viaSet = Thrown([&] { RemoteSet<Dump::SetSnapshotLength>(bound, 5); });
    // The direct send needs the id spelled out as first argument, which RemoteSet takes from the
    // bound object.
    const auto plainSet = Thrown([&] { client.send<Dump::SetSnapshotLength>(bound.getRemoteId(), 5); });
    ASSERT_FALSE(viaSet.first.empty());
    EXPECT_EQ(viaSet, plainSet);
}

} // namespace
} // namespace API
