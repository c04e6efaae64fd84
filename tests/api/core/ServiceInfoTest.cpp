/*
 * Checks that the five values of a ServiceInfo are fetched on first read, kept after a success and
 * fetched again after a failure, and that host names turn into IPv4 text. A scripted subclass
 * replaces the fetching: a public getter that has nothing kept ends in a GetImpl override, which
 * takes the next entry of that value's queue and counts the question. A test therefore fills the
 * script before the first read, then compares both the texts returned and the number of questions.
 */
#include "api/core/ServiceInfo.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

#include "api/core/PublicExceptions.h"
#include "tests/api/core/RecordingServer.h"

namespace API {
namespace {

using Testing::TestRoot;

// Answers each value from a script: an entry is a text, or "!" for a failure;
// an exhausted script answers the value's name. Counts every question.
class ScriptedServiceInfo : public ServiceInfo {
public:
    explicit ScriptedServiceInfo(AbstractObject& parent) : ServiceInfo(parent, "ServiceInfo") {}

    // Mutable because the GetImpl overrides are const, yet each question uses up a script entry
    // and raises a count.
    mutable std::map<std::string, std::deque<std::string>> script;
    mutable std::map<std::string, int> asked;

    using ServiceInfo::ResolveHostname;

protected:
    std::string TypeGetImpl() const override { return answer("Type"); }
    std::string SeriesGetImpl() const override { return answer("Series"); }
    std::string VersionGetImpl() const override { return answer("Version"); }
    std::string MachineIDGetImpl() const override { return answer("MachineID"); }
    std::string ServiceIDGetImpl() const override { return answer("ServiceID"); }

private:
    std::string answer(const std::string& name) const
    {
        // Counted before the outcome is known, so a question that ends in a throw counts as well.
        ++asked[name];
        // For a name without a script, operator[] creates an empty queue, which leads to the
        // default answer below.
        std::deque<std::string>& entries = script[name];
        if (entries.empty()) {
            return name + " value";
        }
        // A copy is needed, since pop_front destroys the element that front refers to. Removing
        // the entry before the throw makes "!" fail one question only.
        const std::string entry = entries.front();
        entries.pop_front();
        if (entry == "!") {
            throw TechnicalError("no answer for " + name);
        }
        return entry;
    }
};

// The name must equal the string the matching override passes to answer(); with another key the
// script would be ignored and the count read as 0.
struct Getter {
    const char* name;
    std::string (ServiceInfo::*get)() const;
};
const Getter kGetters[] = {
    {"Type", &ServiceInfo::TypeGet},           {"Series", &ServiceInfo::SeriesGet},
    {"Version", &ServiceInfo::VersionGet},     {"MachineID", &ServiceInfo::MachineIDGet},
    {"ServiceID", &ServiceInfo::ServiceIDGet},
};

TEST(ServiceInfoTest, EachValueIsAskedOnceAndThenKept)
{
    for (const Getter& getter : kGetters) {
        SCOPED_TRACE(getter.name);
        // A new object for each getter, so that neither kept values nor counts carry over into the
        // next pass.
        TestRoot root;
        ScriptedServiceInfo info(root);
        // "second" is there to expose a repeated question: the second read would return it instead
        // of "first".
        info.script[getter.name] = {"first", "second"};

        EXPECT_EQ((info.*getter.get)(), "first");
        EXPECT_EQ((info.*getter.get)(), "first");

        EXPECT_EQ(info.asked[getter.name], 1);
        EXPECT_EQ(info.asked.size(), 1u) << "only the value read is asked";
    }
}

TEST(ServiceInfoTest, AFailureIsNotKeptSoTheNextReadAsksAgain)
{
    TestRoot root;
    ScriptedServiceInfo info(root);
    // The first read meets "!", the second keeps "2.21.0", and "3.0.0" must stay in the queue,
    // which gives two questions for three reads.
    info.script["Version"] = {"!", "2.21.0", "3.0.0"};

    EXPECT_THROW(info.VersionGet(), TechnicalError);
    EXPECT_EQ(info.VersionGet(), "2.21.0");
    EXPECT_EQ(info.VersionGet(), "2.21.0");

    EXPECT_EQ(info.asked["Version"], 2);
}

TEST(ServiceInfoTest, AnEmptyTextIsAValueLikeAnyOther)
{
    TestRoot root;
    ScriptedServiceInfo info(root);
    // If an empty text were taken to mean "not fetched yet", the second read would ask again and
    // return "late".
    info.script["MachineID"] = {"", "late"};

    EXPECT_EQ(info.MachineIDGet(), "");
    EXPECT_EQ(info.MachineIDGet(), "");

    EXPECT_EQ(info.asked["MachineID"], 1);
}

TEST(ServiceInfoTest, InitializeRegistersTheFiveAttributesAndAsksNothing)
{
    TestRoot root;
    ScriptedServiceInfo info(root);

    EXPECT_TRUE(info.Initialize());

    std::vector<std::string> names;
    for (const auto& [name, getter] : info.GetAttributeGetters()) {
        names.push_back(name);
    }
    // The vectors are compared in order, so this also fixes that the getters iterate
    // alphabetically.
    EXPECT_EQ(names, (std::vector<std::string>{"MachineID", "Series", "ServiceID", "Type", "Version"}));
    EXPECT_TRUE(info.asked.empty());
}

TEST(ServiceInfoTest, DescriptionsAndRefreshesAskOnlyWhatIsNotKeptYet)
{
    TestRoot root;
    ScriptedServiceInfo info(root);
    info.Initialize();
    // Series fails during the first description and succeeds during the second; the other values
    // use their default answers.
    info.script["Series"] = {"!", "2100"};

    // A failing value does not abort the description: its error text stands in its line and the
    // other values still appear.
    const std::string first = info.DescriptionGet();
    info.Refresh();
    const std::string second = info.DescriptionGet();
    info.DescriptionGet();

    EXPECT_NE(first.find("  Series: (Error: "), std::string::npos) << first;
    EXPECT_NE(first.find("  Type: Type value\n"), std::string::npos) << first;
    EXPECT_NE(second.find("  Series: 2100\n"), std::string::npos) << second;
    for (const Getter& getter : kGetters) {
        // Series is asked twice, once failing and once succeeding. A count of 1 for the others
        // shows that Refresh does not discard kept values, and the third description adds nothing.
        EXPECT_EQ(info.asked[getter.name], std::string(getter.name) == "Series" ? 2 : 1) << getter.name;
    }
}

TEST(ServiceInfoTest, ResolvesAHostNameToItsIPv4AddressOrLeavesItAsItIs)
{
    struct Row {
        const char* host;
        const char* expected;
    };
    const Row rows[] = {
        {"localhost", "127.0.0.1"},
        {"192.0.2.17", "192.0.2.17"},
        // The .invalid domain never resolves.
        {"no-such-host.invalid", "no-such-host.invalid"},
        {"", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.host);
        EXPECT_EQ(ScriptedServiceInfo::ResolveHostname(row.host), row.expected);
    }
}

} // namespace
} // namespace API
