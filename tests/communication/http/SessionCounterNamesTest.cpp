// The printed names of the HTTP and TCP session counters: what a missing
// counter's error and a description call them.

#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "communication/commands/HTTPSessionInfo.h"
#include "communication/commands/TCPSessionInfo.h"

namespace {

template <typename Id>
std::string Printed(int id)
{
    std::ostringstream text;
    text << static_cast<Id>(id);
    return text.str();
}

TEST(SessionCounterNames, KnownIdsPrintTheirNamesAndOthersTheirNumber)
{
    using HttpId = Korbalux::Communication::HTTP::SessionInfo::CounterId;
    using TcpId = Korbalux::Communication::TCP::SessionInfo::CounterId;
    EXPECT_EQ(Printed<HttpId>(220), "AverageLatency");
    EXPECT_EQ(Printed<HttpId>(230), "MinimumLatency");
    EXPECT_EQ(Printed<HttpId>(1020), "SessionsErrored");
    EXPECT_EQ(Printed<HttpId>(5), "CounterId(5)");
    EXPECT_EQ(Printed<TcpId>(290), "RxtFast");
    EXPECT_EQ(Printed<TcpId>(402), "NumFinSent");
    EXPECT_EQ(Printed<TcpId>(430), "CounterId(430)");
}

} // namespace
