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

// Refused with the filter's message, or the compiled filter when `text` compiles.
std::string Refusal(const std::string& text)
{
    try {
        PacketFilter filter(text);
    } catch (const Korbalux::Communication::BadFilter& error) {
        EXPECT_EQ(error.getTypeNames().back(), "BadFilter");
        return error.getMessage();
    }
    return "compiled";
}

// `count` terms of `term` joined by `connective`.
std::string Joined(const std::string& term, const std::string& connective, std::size_t count)
{
    std::string text = term;
    for (std::size_t i = 1; i < count; ++i) {
        text += connective + term;
    }
    return text;
}

TEST(PacketFilterTest, TextsLibpcapCannotCompileAreBadFiltersNamingTheText)
{
    for (const std::string& text : {std::string("ip dst"), std::string("udp port 70000"), std::string("tcp and")}) {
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

TEST(PacketFilterTest, ANulCharacterIsRefusedWithTheWholeTextShown)
{
    const std::string message = Refusal(std::string("udp\0 or tcp", 11));
    EXPECT_EQ(message, "udp\\0 or tcp: NUL character at offset 3 (the filter would end there)");
}

// Compiling grows faster than the text and blocks the server's only thread, so
// length and terms are bounded before libpcap sees the text.
TEST(PacketFilterTest, FiltersBeyondTheBoundsAreRefusedBeforeCompiling)
{
    const std::string port = "udp portrange 1000-2000";
    EXPECT_EQ(Refusal(Joined(port, " or ", kMaxFilterTerms)), "compiled");
    EXPECT_EQ(Refusal(Joined(port, " or not ", kMaxFilterTerms)), "compiled");
    for (const char* connective : {" or ", " and ", "||", "&&", " OR "}) {
        SCOPED_TRACE(connective);
        EXPECT_NE(Refusal(Joined(port, connective, kMaxFilterTerms + 1))
                      .find(": filter of 33 terms joined by and/or, at most 32"),
                  std::string::npos);
    }
    // Host names holding the connectives' letters are single terms.
    EXPECT_EQ(FilterTermCount("ether host 00:00:5e:00:53:01 and not host orchard.example or host band.example"), 3u);

    const std::string longest = "ip" + std::string(kMaxFilterLength - 2, ' ');
    EXPECT_EQ(Refusal(longest), "compiled");
    EXPECT_NE(Refusal(longest + " ").find(": filter of 2049 characters, at most 2048"), std::string::npos);
}

} // namespace
} // namespace sim
