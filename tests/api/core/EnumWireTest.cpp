/*
 * Checks the lookups that translate between an API enumeration and its wire counterpart through
 * one table of pairs. Both directions are run over each row, then a value without a row is tried
 * on either side.
 */
#include "api/core/EnumWire.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace API::Detail {
namespace {

// No number here equals its wire partner (Red is 7 and 1, Green 8 and 0), so a plain cast in place
// of the lookup would fail.
enum class Colour { Red = 7, Green = 8, Blue = 9 };
enum class WireColour : std::uint32_t { Green = 0, Red = 1 };

// Blue has no wire value; the wire's numbers differ from the API's.
constexpr EnumWire<Colour, WireColour> kColours[] = {
    {Colour::Red, WireColour::Red},
    {Colour::Green, WireColour::Green},
};

TEST(EnumWireTest, EachRowReadsBothWays)
{
    for (const auto& row : kColours) {
        EXPECT_EQ(ToWire(kColours, row.api), row.wire);
        EXPECT_EQ(FromWire(kColours, row.wire), row.api);
        EXPECT_EQ(FindFromWire(kColours, row.wire), row.api);
    }
}

TEST(EnumWireTest, AValueWithoutARowRaisesInvalidEnumOfItsOwnSide)
{
    try {
        ToWire(kColours, Colour::Blue);
        ADD_FAILURE() << "no error";
    } catch (const InvalidEnumException<Colour>& error) {
        EXPECT_NE(std::string(error.what()).find(": 9"), std::string::npos) << error.what();
    }
    // The fixed underlying type makes 5 a valid value of WireColour although no enumerator has it.
    // FindFromWire answers with an empty optional, FromWire throws.
    const auto unknown = static_cast<WireColour>(5);
    EXPECT_FALSE(FindFromWire(kColours, unknown).has_value());
    try {
        FromWire(kColours, unknown);
        ADD_FAILURE() << "no error";
    } catch (const InvalidEnumException<WireColour>& error) {
        EXPECT_NE(std::string(error.what()).find(": 5"), std::string::npos) << error.what();
    }
}

} // namespace
} // namespace API::Detail
