// Receive filters are BPF expressions compiled by libpcap for Ethernet frames;
// a text libpcap refuses is refused as BadFilter naming it.

#include "sim/rx/PacketFilter.h"

#include <string>

#include <gtest/gtest.h>

#include "tests/sim/rx/RxFrames.h"

namespace sim {
namespace {

using testing::UdpFrame;

TEST(PacketFilterTest, ExpressionsSelectByAddressAndPortAndTheEmptyOneTakesEverything)
{
    const auto toA = UdpFrame({0, 0, 0, 0, 0, 2}, {1, 1, 1, 2}, 4096);
    const auto toB = UdpFrame({0, 0, 0, 0, 0, 2}, {1, 1, 1, 3}, 5000);
    struct Row {
        const char* text;
        bool a;
        bool b;
    };
    for (const Row& row : {Row{"", true, true}, Row{"ip dst 1.1.1.2 and udp port 4096", true, false},
                           Row{"udp dst port 5000", false, true}, Row{"ip6", false, false},
                           Row{"ether dst 00:00:00:00:00:02", true, true}}) {
        SCOPED_TRACE(row.text);
        const PacketFilter filter(row.text);
        EXPECT_EQ(filter.text(), row.text);
        EXPECT_EQ(filter.matches(toA), row.a);
        EXPECT_EQ(filter.matches(toB), row.b);
    }
}

TEST(PacketFilterTest, TextsLibpcapCannotCompileAreBadFiltersNamingTheText)
{
    const std::string withNul("ip\0 or tcp", 10);
    for (const std::string& text :
         {std::string("ip dst"), std::string("udp port 70000"), std::string("tcp and"), withNul}) {
        SCOPED_TRACE(text);
        try {
            PacketFilter filter(text);
            ADD_FAILURE() << "compiled";
        } catch (const Korbalux::Communication::BadFilter& error) {
            EXPECT_EQ(error.getMessage().rfind(text + ": ", 0), 0u) << error.getMessage();
            EXPECT_EQ(error.getTypeNames().back(), "BadFilter");
        }
    }
}

} // namespace
} // namespace sim
