// How a client compresses its requests: at the level in force on the thread
// that sends them, whichever thread then writes the frame.

#include <gtest/gtest.h>

#include <future>
#include <string>
#include <tuple>
#include <vector>

#include "rpc/Client.h"
#include "rpc/CommandName.h"
#include "rpc/Compression.h"
#include "tests/Patience.h"
#include "tests/rpc/ClientTestPeer.h"

namespace Korbalux::RPC {
namespace {

using Testing::PeerConnection;
using Testing::ScriptedPeer;

namespace CompressionCmd {
struct EchoText {
    using argument_type = std::tuple<std::string>;
    using result_type = std::string;
};
} // namespace CompressionCmd

TEST(ClientCompressionTest, ALongRequestIsCompressedUnlessItsSenderSaidOtherwise)
{
    std::promise<std::vector<bool>> seen;
    ScriptedPeer peer([&](PeerConnection& connection) {
        connection.answerDiscovery({GetTypeName(Identity<CompressionCmd::EchoText>{})});
        std::vector<bool> compressed;
        for (int n = 0; n < 3; ++n) {
            const Testing::Request request = connection.readRequest();
            compressed.push_back(request.compressed);
            connection.reply(request, request.arguments.values<RecursiveAttribute>().at(0));
        }
        seen.set_value(compressed);
        connection.waitForClose();
    });
    Client client("127.0.0.1", peer.port(), kPatienceSeconds);
    const std::string text(50000, 'q');
    EXPECT_EQ(client.send<CompressionCmd::EchoText>(text), text);
    {
        const CompressionLevelScope uncompressed(kUncompressedLevel);
        EXPECT_EQ(client.send<CompressionCmd::EchoText>(text), text);
    }
    EXPECT_EQ(client.do_send_async<CompressionCmd::EchoText>({text}).get(), text);

    std::future<std::vector<bool>> flags = seen.get_future();
    ASSERT_EQ(flags.wait_for(kPatience), std::future_status::ready);
    EXPECT_EQ(flags.get(), (std::vector<bool>{true, false, true}));
}

} // namespace
} // namespace Korbalux::RPC
