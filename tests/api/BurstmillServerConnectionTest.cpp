// What a lost traffic-server connection looks like to every call, and which
// host names are refused.

#include "api/BurstmillServer.h"

#include <gtest/gtest.h>

#include <string>

#include "api/Burstmill.h"
#include "api/core/ChildObject.h"
#include "api/core/PublicExceptions.h"
#include "sim/Fault.h"
#include "sim/SimServer.h"

namespace API {
namespace {

// A root of the test's own: the process root is a singleton that a test may
// destroy only once.
struct Root {
    Root() : handle(new Burstmill()) { handle.Get()->Initialize(); }
    Burstmill* operator->() const { return handle.Get(); }
    ChildObject<Burstmill> handle;
};

std::string AddressOf(sim::SimServer& sim) { return sim.host() + ":" + std::to_string(sim.port()); }

TEST(BurstmillServerConnectionTest, TheCallOnTheWireWhenTheConnectionIsLostIsUnreachableLikeEveryLaterCall)
{
    sim::SimServer sim;
    Root root;
    BurstmillServer* server = root->ServerAdd(sim.host(), sim.port());
    sim.addFault(sim::Fault::Close("Server.GetCurrentTimestamp"));

    for (const char* call : {"on the wire", "after the loss"}) {
        SCOPED_TRACE(call);
        try {
            server->TimestampGet();
            FAIL() << "a call on a lost connection succeeded";
        } catch (const BurstmillServerUnreachable& error) {
            EXPECT_EQ(error.GetAdditionalInfo(), AddressOf(sim));
            EXPECT_EQ(error.GetServer(), sim.host());
        }
    }
}

TEST(BurstmillServerConnectionTest, AHostNameHoldingANulCharacterIsRefusedBeforeConnecting)
{
    sim::SimServer sim;
    Root root;

    EXPECT_THROW(root->ServerAdd(sim.host() + std::string("\0evil", 5), sim.port()), ConfigError);
    EXPECT_EQ(root->ServerCount(), 0);
    EXPECT_TRUE(sim.connectionIds().empty());
}

} // namespace
} // namespace API
