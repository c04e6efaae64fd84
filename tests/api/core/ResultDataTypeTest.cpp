/*
 * Checks what streaming a ResultDataType writes. The values 0 and 1 give a bare name, while 7 and
 * -1, cast in from an int, give the type name with the number in parentheses.
 */
#include "api/core/ResultDataType.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace API {
namespace {

TEST(ResultDataTypeTest, PrintsItsNameAndAnyOtherValueAsANumber)
{
    struct Row {
        int value;
        const char* text;
    };
    const Row rows[] = {
        {0, "Cumulative"},
        {1, "Interval"},
        {7, "ResultDataType(7)"},
        {-1, "ResultDataType(-1)"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        std::ostringstream out;
        out << static_cast<ResultDataType>(row.value);
        EXPECT_EQ(out.str(), row.text);
    }
}

} // namespace
} // namespace API
