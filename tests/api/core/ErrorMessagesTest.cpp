#include "api/core/ErrorMessages.h"

#include <gtest/gtest.h>

namespace {

TEST(ErrorMessagesTest, ComposesMessageFromNameAndInfo) {
    struct Case {
        const char* name;
        std::string key, info, message;
    };
    const Case cases[] = {
        {"placeholder, empty info drops ': %s'", "TechnicalError", "", "Technical error"},
        {"placeholder, info replaces it", "TechnicalError", "disk full", "Technical error: disk full"},
        {"placeholder without colon, empty info", "RouterRequired", "",
         "A router is required to reach (null)"},
        {"placeholder without colon, info", "RouterRequired", "10.0.0.1",
         "A router is required to reach 10.0.0.1"},
        {"placeholder inside the text, empty info", "ProtocolInUse", "",
         "Not allowed: Protocol (null) is in use"},
        {"placeholder before the end", "InvalidRequestSize", "512",
         "Invalid request size. Minimum request size is 512."},
        {"no placeholder, empty info", "RouterSolicitationFailed", "", "Router solicitation failed"},
        {"no placeholder, info appended", "RouterSolicitationFailed", "no reply",
         "Router solicitation failed. Info: no reply"},
        {"no placeholder, text ending in a full stop", "BurstmillServerIncompatible", "host",
         "Burstmill server 1.x is not compatible with 2.x client. Please update your server to 2.x.. "
         "Info: host"},
        {"unknown name stands for itself", "Nonexistent", "", "Nonexistent"},
        {"unknown name with info", "Nonexistent", "x", "Nonexistent. Info: x"},
        {"empty name with info", "", "x", ". Info: x"},
        {"names are case-sensitive", "configerror", "", "configerror"},
        {"info holding a placeholder is inserted once", "TechnicalError", "50%s done %s",
         "Technical error: 50%s done %s"},
        {"info holding printf directives stays text", "RouterRequired", "%n%x%d",
         "A router is required to reach %n%x%d"},
        {"info holding ': %s' stays text", "TechnicalError", ": %s", "Technical error: : %s"},
        {"info holding a placeholder after a template without one", "DeviceNotLocked", "%s",
         "Mobile device not locked. Info: %s"},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(API::GetErrorMessage(row.key, row.info), row.message);
    }
}

TEST(ErrorMessagesTest, LookupReturnsTheTemplateOrTheNameItself) {
    EXPECT_EQ(API::GetErrorMessage("CounterUnavailable"), "The counter %s is unavailable");
    EXPECT_EQ(API::GetErrorMessage("TCPConnectionTimout"), "TCP connection attempt timed out");
    EXPECT_EQ(API::GetErrorMessage("TCPConnectionTimeout"), "TCPConnectionTimeout");
    EXPECT_EQ(API::GetErrorMessage(""), "");
}

TEST(ErrorMessagesTest, EveryTemplateHoldsAtMostOnePlaceholder) {
    // A second placeholder would repeat the info; the composition rule assumes one.
    const auto& table = API::Detail::GetAllErrorMessages();
    EXPECT_EQ(table.size(), 75u);
    for (const auto& [name, text] : table) {
        SCOPED_TRACE(name);
        const auto first = text.find("%s");
        if (first != std::string::npos) {
            EXPECT_EQ(text.find("%s", first + 1), std::string::npos);
        }
    }
}

TEST(ErrorMessagesTest, PlaceholderDetectionLooksAnywhereInTheText) {
    EXPECT_TRUE(API::ErrorMessageHasArgument("%s"));
    EXPECT_TRUE(API::ErrorMessageHasArgument("reach %s now"));
    EXPECT_FALSE(API::ErrorMessageHasArgument("100% sure"));
    EXPECT_FALSE(API::ErrorMessageHasArgument(""));
}

} // namespace
