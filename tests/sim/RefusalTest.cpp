// The rule a refused setting's text names: a value below its bound, outside its
// range, or no finite number at all.

#include "sim/Refusal.h"

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace sim {
namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

TEST(RefusalTest, ARefusedValueIsNamedWithTheRuleItBreaks)
{
    struct Row {
        std::string text;
        std::function<void()> check;
    };
    // Infinity lies above the lower bound 0 and NaN compares false with everything, so a plain
    // "value < bound" test would let both through; hence their own wording. 65536 is one past the
    // top of its range.
    const std::vector<Row> rows = {
        {"rate inf is not a finite number", [] { RequireAtLeast("rate", kInfinity, 0.0); }},
        {"rate -inf is not a finite number", [] { RequireAtLeast("rate", -kInfinity, 0.0); }},
        {"rate nan is not a finite number", [] { RequireAtLeast("rate", kNaN, 0.0); }},
        {"rate -0.5 is below 0", [] { RequireAtLeast("rate", -0.5, 0.0); }},
        {"fraction inf is not a finite number", [] { RequireWithin("fraction", kInfinity, 0.0, 1.0); }},
        {"fraction nan is not a finite number", [] { RequireWithin("fraction", kNaN, 0.0, 1.0); }},
        {"fraction 1.5 is outside 0 to 1", [] { RequireWithin("fraction", 1.5, 0.0, 1.0); }},
        {"count -1 is below 0", [] { RequireAtLeast("count", -1LL, 0LL); }},
        {"port 65536 is outside 1 to 65535", [] { RequireWithin("port", 65536, 1, 65535); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        try {
            row.check();
            // Reached only when the check did not throw. The failure is not fatal, so the
            // remaining rows still run.
            ADD_FAILURE() << "accepted";
        } catch (const Korbalux::Communication::InvalidConfig& error) {
            // Compares the whole message, so a change to its wording or number format fails here
            // too.
            EXPECT_EQ(error.getMessage(), row.text);
        }
    }
}

TEST(RefusalTest, TheBoundsThemselvesAreAccepted)
{
    // The largest finite double, the closest neighbour of the infinity refused above.
    constexpr double kLargest = std::numeric_limits<double>::max();
    EXPECT_EQ(RequireAtLeast("rate", kLargest, 0.0), kLargest);
    EXPECT_EQ(RequireAtLeast("rate", 0.0, 0.0), 0.0);
    EXPECT_EQ(RequireWithin("fraction", 1.0, 0.0, 1.0), 1.0);
    // A double cannot hold this value exactly, so equality also shows that integers come back
    // without passing through floating point.
    EXPECT_EQ(RequireAtLeast("count", std::numeric_limits<long long>::max(), 0LL),
              std::numeric_limits<long long>::max());
}

} // namespace
} // namespace sim
