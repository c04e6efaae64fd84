// Whether a list of commands holds a command: the simulator refuses to register
// a handler for a command neither catalogue holds, so a wrong answer either
// lets an uncatalogued command through or stops the build over a catalogued one.

#include <gtest/gtest.h>

#include "communication/commands/Catalogue.h"
#include "communication/commands/HubsteadCatalogue.h"

namespace Korbalux::Communication {
namespace {

struct SampleFirst : Command<void> {};
struct SampleMiddle : Command<long long> {};
struct SampleLast : Command<void, long long> {};
struct SampleUnlisted : Command<void> {};

using SampleList = CommandList<SampleFirst, SampleMiddle, SampleLast>;

TEST(CommandList, HoldsEachOfItsCommandsAndNoOther)
{
    EXPECT_TRUE((ListContains<SampleFirst, SampleList>));
    EXPECT_TRUE((ListContains<SampleMiddle, SampleList>));
    EXPECT_TRUE((ListContains<SampleLast, SampleList>));
    EXPECT_FALSE((ListContains<SampleUnlisted, SampleList>));
    EXPECT_FALSE((ListContains<SampleFirst, CommandList<>>));
    // Listed twice, as two servers' lists joined list a command both serve.
    EXPECT_TRUE((ListContains<SampleMiddle, ConcatCommandLists<SampleList, CommandList<SampleMiddle>>>));
}

TEST(CommandList, TheCataloguesHoldTheCommandsOfTheirServers)
{
    // A traffic server's command only, a Hubstead server's only, and one both serve.
    EXPECT_TRUE((ListContains<Port::Create, Catalogue>));
    EXPECT_FALSE((ListContains<Port::Create, HubsteadCatalogue>));
    EXPECT_FALSE((ListContains<HSDaemon::GetDevices, Catalogue>));
    EXPECT_TRUE((ListContains<HSDaemon::GetDevices, HubsteadCatalogue>));
    EXPECT_TRUE((ListContains<Stream::Create, Catalogue>));
    EXPECT_TRUE((ListContains<Stream::Create, HubsteadCatalogue>));
    // The last command of the longest list.
    EXPECT_TRUE((ListContains<Telnet::Client::GetByteCounters, Catalogue>));
}

} // namespace
} // namespace Korbalux::Communication
