/*
 * Checks the text, hexadecimal and number helpers and the functions that work out who is running
 * the program on which host. The helper tests are mostly tables of input and expected result. The
 * identity tests pass kFakeCalls in place of the system functions: a test sets gFake, calls the
 * API, and compares the returned name, the text on standard error or the logged messages. gFake
 * and the logger are shared by the whole process, so the fixture resets gFake before and the
 * logger after each test.
 */
#include "common/Utils.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <stdexcept>

#include <gtest/gtest.h>

#include "common/Logger.h"

namespace {

using Bytes = std::vector<unsigned char>;

TEST(UtilsTest, OnlyBlankAndTabAreSpaces)
{
    EXPECT_TRUE(API::IsSpace(' '));
    EXPECT_TRUE(API::IsSpace('\t'));
    for (char c : {'\n', '\r', '\v', '\f', 'a', '0', '\0'}) {
        SCOPED_TRACE(static_cast<int>(c));
        EXPECT_FALSE(API::IsSpace(c));
    }
}

TEST(UtilsTest, StringToLowerFoldsEveryCharacter)
{
    EXPECT_EQ(API::StringToLower("MiXeD"), "mixed");
    EXPECT_EQ(API::StringToLower(" A-Z_09\t"), " a-z_09\t");
    EXPECT_EQ(API::StringToLower("\xC4"), "\xC4"); // bytes above 127 are not undefined behaviour
}

TEST(UtilsTest, SearchAndReplaceNeverSearchesItsOwnOutput)
{
    struct Row {
        const char* text;
        const char* search;
        const char* replacement;
        const char* result;
    };
    // Rescanning the output would never finish on the first row, since each "aa" holds another
    // "a". In "00xx" the middle "0x" goes and the outer characters close up to a new "0x", which
    // stays. An empty search text changes nothing.
    const Row rows[] = {
        {"aaa", "a", "aa", "aaaaaa"}, {"0x0x0102", "0x", "", "0102"},
        {"00xx", "0x", "", "0x"},     {"a.b.c", ".", "::", "a::b::c"},
        {"abc", "z", "y", "abc"},     {"abc", "", "y", "abc"},
        {"", "a", "b", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.text) + " / " + row.search + " -> " + row.replacement);
        std::string text = row.text;
        API::SearchAndReplace(text, row.search, row.replacement);
        EXPECT_EQ(text, row.result);
    }
}

Bytes ConvertBytes(const std::string& text)
{
    unsigned char* raw = nullptr;
    const unsigned count = API::ConvertStringToByteString(text, &raw);
    // The caller owns the array and frees it with delete[]. Even text without digits must give a
    // non-null array, with count 0.
    std::unique_ptr<unsigned char[]> owned(raw);
    EXPECT_NE(raw, nullptr);
    return Bytes(raw, raw + count);
}

TEST(UtilsTest, HexadecimalTextBecomesBytesInTextOrder)
{
    struct Row {
        const char* text;
        Bytes bytes;
    };
    const Row rows[] = {
        {"de ad 0xBE EF", {0xde, 0xad, 0xbe, 0xef}},
        {"0x01 0x02 0x03", {1, 2, 3}},
        {"01\t02 03", {1, 2, 3}},
        {"0x0x0102", {1, 2}},
        {"0102030405", {1, 2, 3, 4, 5}},
        {"000102030405060708090a0b", {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}},
        {"fF", {0xff}},
        {"   ", {}},
        {"", {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ConvertBytes(row.text), row.bytes);
    }
}

TEST(UtilsTest, MalformedHexadecimalTextIsRefusedQuotingTheInput)
{
    struct Row {
        const char* text;
        bool oddLength;
    };
    // "01\n02" has both faults, five characters and a non-digit, and is reported as odd, so the
    // length is judged first. "0X12" has an even four characters and fails on the X.
    const Row rows[] = {
        {"abc", true}, {"01\n02", true},                  // a line end is a character, not a space
        {"0x0", true}, {"zz", false},    {"0X12", false}, // only a lower-case x marks the prefix
        {"0g", false}, {"1-", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        // A refused conversion must leave the caller's pointer as it was; the address of a local
        // serves as a recognisable old value.
        unsigned char sentinel = 0;
        unsigned char* bytes = &sentinel;
        try {
            API::ConvertStringToByteString(row.text, &bytes);
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            EXPECT_TRUE(row.oddLength);
            EXPECT_EQ(error.what(), std::string("Byte string length is not an even number: ") + row.text);
        } catch (const std::out_of_range& error) {
            EXPECT_FALSE(row.oddLength);
            EXPECT_EQ(error.what(), std::string("Byte string contains non-hexadecimal characters: ") + row.text);
        }
        EXPECT_EQ(bytes, &sentinel);
    }
}

TEST(UtilsTest, BytesPrintAsTwoLowerCaseDigitsEach)
{
    EXPECT_EQ(API::ToHexString(static_cast<unsigned char>(255)), "ff");
    EXPECT_EQ(API::ToHexString(static_cast<unsigned char>(10)), "0a");
    const Bytes bytes{0, 10, 171};
    EXPECT_EQ(API::ToHexString(bytes), "000aab");
    EXPECT_EQ(API::ToHexString(bytes.data(), 2), "000a");
    EXPECT_EQ(API::ToHexString(Bytes{}), "");
    // A null pointer is allowed when the count is zero.
    EXPECT_EQ(API::ToHexString(nullptr, 0), "");
}

TEST(UtilsTest, FormatsTwoDecimals)
{
    EXPECT_EQ(API::FormatTwoDecimals(1.5), "1.50");
    // -0.125 is exact in binary, so this is a true tie, and it goes to the even digit 2 instead of
    // away from zero to -0.13.
    EXPECT_EQ(API::FormatTwoDecimals(-0.125), "-0.12");
    EXPECT_EQ(API::FormatTwoDecimals(2.0 / 3.0), "0.67");
    // The result is 24 characters long, so a small fixed buffer would not do.
    EXPECT_EQ(API::FormatTwoDecimals(1e20), "100000000000000000000.00");
}

// ---- Client identity, through fake system calls ----

// What the fakes do; the fakes are plain functions, so they read this.
struct FakeSystem {
    int loginResult = 0;
    const char* loginName = "alice";
    int passwordResult = 0;
    const char* passwordName = nullptr; // null: no entry
    uid_t effectiveUserId = 4242;
    // Records the id passed to the password lookup; it starts at 0, unlike effectiveUserId, so a
    // lookup that never ran is noticed.
    uid_t askedUserId = 0;
    int hostResult = 0;
    int hostErrno = 0;
    const char* hostName = "testhost";
    bool hostFillsWholeBuffer = false;
};
FakeSystem gFake;

// The fakes keep each call's own way of failing: the login and password lookups return the error
// number, while the host name call returns nonzero and leaves the reason in errno.
const API::IdentitySystemCalls kFakeCalls{
    [](char* name, std::size_t size) -> int {
        if (gFake.loginResult == 0) {
            std::strncpy(name, gFake.loginName, size);
        }
        return gFake.loginResult;
    },
    [](uid_t uid, passwd* entry, char* buffer, std::size_t size, passwd** result) -> int {
        gFake.askedUserId = uid;
        *result = nullptr;
        // No entry is not an error: the call may return 0 with *result null. A found name lives in
        // the caller's buffer, so pw_name is valid only as long as that buffer.
        if (gFake.passwordName != nullptr) {
            std::strncpy(buffer, gFake.passwordName, size);
            entry->pw_name = buffer;
            *result = entry;
        }
        return gFake.passwordResult;
    },
    []() -> uid_t { return gFake.effectiveUserId; },
    [](char* name, std::size_t size) -> int {
        if (gFake.hostResult != 0) {
            errno = gFake.hostErrno;
            return gFake.hostResult;
        }
        if (gFake.hostFillsWholeBuffer) {
            std::memset(name, 'h', size); // a truncated name comes back unterminated
        } else {
            std::strncpy(name, gFake.hostName, size);
        }
        return 0;
    },
};

class IdentityTest : public ::testing::Test {
protected:
    void SetUp() override { gFake = FakeSystem{}; }
    // The log test's callback refers to a vector local to that test, so it must be removed before
    // anything logs again.
    void TearDown() override
    {
        Korbalux::Logging::Logger::Instance().setFlushFunction({});
        Korbalux::Logging::Detail::SetTreshold(Korbalux::Logging::WARNING);
    }
};

TEST_F(IdentityTest, UserNameFallsBackFromLoginToPasswordDatabaseToPlaceholder)
{
    struct Row {
        const char* name;
        int loginResult;
        int passwordResult;
        const char* passwordName;
        const char* user;
        const char* stderrText; // what the user is told when both fail
    };
    // Copied at once, because a later strerror call may overwrite the text it returned.
    const std::string noTty = std::strerror(ENOTTY);
    const std::string ioError = std::strerror(EIO);
    // A null stderrText means the expected message is built in the loop: the fourth row reports
    // the lookup's EIO, the third falls back to the login's ENOTTY.
    const Row rows[] = {
        {"login name", 0, 0, "bob", "alice", ""},
        {"no terminal, password entry", ENOTTY, 0, "bob", "bob", ""},
        {"no terminal, no entry", ENOTTY, 0, nullptr, "<UNKNOWN_USER>", nullptr},
        {"no terminal, lookup error", ENOTTY, EIO, nullptr, "<UNKNOWN_USER>", nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        gFake = FakeSystem{};
        gFake.loginResult = row.loginResult;
        gFake.passwordResult = row.passwordResult;
        gFake.passwordName = row.passwordName;

        ::testing::internal::CaptureStderr();
        const std::string user = API::GetCurrentUserName(kFakeCalls);
        const std::string err = ::testing::internal::GetCapturedStderr();

        EXPECT_EQ(user, row.user);
        if (row.loginResult != 0) {
            EXPECT_EQ(gFake.askedUserId, gFake.effectiveUserId);
        }
        // With no entry the login error is the one reported.
        const std::string expectedErr =
            row.stderrText != nullptr
                ? row.stderrText
                : "Could not get the username: " + (row.passwordResult == EIO ? ioError : noTty) + "\n";
        EXPECT_EQ(err, expectedErr);
    }
}

TEST_F(IdentityTest, LoginFallbackIsLoggedAtInfoAndTheFinalFailureAtError)
{
    std::vector<Korbalux::Logging::LogMessage> messages;
    Korbalux::Logging::Logger::Instance().setFlushFunction(
        [&messages](const Korbalux::Logging::LogMessage& message) { messages.push_back(message); });
    // At the default WARNING the fall-back message, logged at INFO, would be filtered out. gFake
    // has no password entry by default, so both steps fail and two messages arrive.
    Korbalux::Logging::Detail::SetTreshold(Korbalux::Logging::INFO);
    gFake.loginResult = ENOTTY;

    ::testing::internal::CaptureStderr();
    API::GetCurrentUserName(kFakeCalls);
    ::testing::internal::GetCapturedStderr();

    const std::string noTty = std::strerror(ENOTTY);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[0].first, Korbalux::Logging::INFO);
    EXPECT_EQ(messages[0].second,
              "::getlogin_r(): Could not get the username: " + noTty + ", fall-back to '::getpwuid()'");
    EXPECT_EQ(messages[1].first, Korbalux::Logging::ERROR);
    EXPECT_EQ(messages[1].second, "Could not get the username: " + noTty);
}

TEST_F(IdentityTest, HostNameFailureGivesThePlaceholderAndTellsWhy)
{
    gFake.hostResult = -1;
    gFake.hostErrno = EFAULT;

    ::testing::internal::CaptureStderr();
    const std::string host = API::GetHostName(kFakeCalls);
    const std::string err = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(host, "<UNKNOWN_HOST>");
    EXPECT_EQ(err, "::gethostname failed with error code=" + std::to_string(EFAULT) +
                       " error message=" + std::strerror(EFAULT) + "\n");
}

TEST_F(IdentityTest, AnUnterminatedHostNameIsCutInsideTheBuffer)
{
    gFake.hostFillsWholeBuffer = true;
    const std::string host = API::GetHostName(kFakeCalls);
    // The fake writes every byte it is offered and no terminator, so the end must come from
    // GetHostName itself; without one, building the string would read past the buffer.
    EXPECT_EQ(host, std::string(255, 'h'));
}

TEST_F(IdentityTest, IdentityIsUserAtHostWithNothingElse)
{
    EXPECT_EQ(API::IdentifyUser(kFakeCalls), "alice@testhost");

    gFake.loginResult = ENOTTY;
    ::testing::internal::CaptureStderr();
    const std::string identity = API::IdentifyUser(kFakeCalls);
    ::testing::internal::GetCapturedStderr();
    // A failed user lookup replaces only its half; the host name is still reported.
    EXPECT_EQ(identity, "<UNKNOWN_USER>@testhost");
}

} // namespace
