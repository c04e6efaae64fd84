/*
 * Checks that RetransmissionPolicy turns into its text and back. Reading ignores letter case but
 * matches the whole text, and a value or text that fits no policy raises an exception.
 */
#include "api/dhcp/RetransmissionConversions.h"

#include <gtest/gtest.h>

#include <string>

#include "api/core/InvalidEnumException.h"
#include "api/core/PrivateExceptions.h"

namespace API {
namespace {

TEST(RetransmissionConversionsTest, EachPolicyHasItsText)
{
    EXPECT_EQ(ConvertRetransmissionPolicyToString(RetransmissionPolicy::Unknown), "Unknown");
    EXPECT_EQ(ConvertRetransmissionPolicyToString(RetransmissionPolicy::RfcSuggested), "RfcSuggested");
    EXPECT_EQ(ConvertRetransmissionPolicyToString(RetransmissionPolicy::FixedTiming), "FixedTiming");
    // The cast makes a value that equals none of the three policies above, so the conversion has
    // to throw instead of returning some text.
    EXPECT_THROW(ConvertRetransmissionPolicyToString(static_cast<RetransmissionPolicy>(3)),
                 InvalidEnumException<RetransmissionPolicy>);
}

TEST(RetransmissionConversionsTest, TextsReadBackInAnyLetterCaseButUntrimmed)
{
    struct Row {
        const char* text;
        RetransmissionPolicy policy;
    };
    const Row rows[] = {
        {"fixedtiming", RetransmissionPolicy::FixedTiming},
        {"RFCSUGGESTED", RetransmissionPolicy::RfcSuggested},
        {"uNkNoWn", RetransmissionPolicy::Unknown},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ConvertRetransmissionPolicyFromString(row.text), row.policy);
    }
    // One letter short, a leading blank, a trailing blank and no text: none may be trimmed or
    // completed into a match.
    for (const char* text : {"FixedTimin", " FixedTiming", "FixedTiming ", ""}) {
        SCOPED_TRACE(text);
        try {
            ConvertRetransmissionPolicyFromString(text);
            ADD_FAILURE() << "no exception";
        } catch (const PrivateExceptions::ParseEnumException& error) {
            // The message has to quote the rejected text unchanged after the type name, for
            // example "RetransmissionPolicy: FixedTimin".
            EXPECT_NE(std::string(error.what()).find(std::string("RetransmissionPolicy: ") + text), std::string::npos)
                << error.what();
        }
    }
}

} // namespace
} // namespace API
