/*
 * Checks the registry of live counted objects and the leak report written from it. Some tests call
 * the report directly and capture standard error, comparing it with text built from the addresses
 * of their own objects. The report at process exit cannot be seen from within, so those tests run
 * one disabled test of this program as a child and read its output. The comparisons are exact, so
 * a test must not leave a counted object behind for the next one.
 */
#include "common/InstanceCounter.h"

#include <algorithm>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/common/SelfInvocation.h"

namespace leaktest {

// One type derives from the counted base directly and one through Middle, so the report has to
// find the real type and not the nearest base. They live in a named namespace because the report
// prints the qualified name.
struct LeakyObject : API::CountedInstance {};
struct Middle : API::CountedInstance {};
struct MostDerived : Middle {};

// Lets the stream format the pointer, since the form of that text depends on the platform.
std::string AddressText(const void* address)
{
    std::ostringstream text;
    text << address;
    return text.str();
}

// The exact report for these objects: ascending addresses, one line each.
std::string ExpectedReport(std::vector<std::pair<const void*, std::string>> objects)
{
    // Pairs sort by address first, so callers may list their objects in any order. The heap gives
    // no promise that a later object has a higher address.
    std::sort(objects.begin(), objects.end());
    // An empty list would still produce the heading here. Tests that expect no leaks therefore
    // compare with an empty string.
    std::string report = "\n*** Leaks detected! ***\n";
    for (const auto& [address, type] : objects) {
        report += AddressText(address) + " " + type + "\n";
    }
    return report + "\n";
}

// Holds a counted object in a static built before the leak checker, so the
// object is destroyed at exit after the report has been written.
struct LateHolder {
    std::unique_ptr<LeakyObject> object;
    // Writes its line only if an object was held, so the other scenarios' error output stays
    // unchanged. The line comes after the reset and so shows that unregistering went through.
    ~LateHolder()
    {
        if (object) {
            object.reset();
            std::cerr << "released after the report" << std::endl;
        }
    }
};
// Static objects are destroyed in reverse order of construction, so what is built first goes last.
// The pointer starts empty and is filled by the one scenario that needs it.
LateHolder gLateHolder;

} // namespace leaktest

namespace {

using leaktest::ExpectedReport;

std::string CaptureReport()
{
    ::testing::internal::CaptureStderr();
    // Calling the report directly shows the registry's present content without ending the process.
    // It does not clear the registry, so a test can report again after destroying more objects.
    API::LeakChecker::Instance().ReportLeaks();
    return ::testing::internal::GetCapturedStderr();
}

TEST(LeakCheckerTest, ReportsLiveObjectsInAddressOrderWithTheirMostDerivedType)
{
    auto first = std::make_unique<leaktest::LeakyObject>();
    auto second = std::make_unique<leaktest::MostDerived>();
    // The report prints the address of the counted base within the object, hence the cast for the
    // derived type.
    EXPECT_EQ(CaptureReport(),
              ExpectedReport({{first.get(), "leaktest::LeakyObject"},
                              {static_cast<API::CountedInstance*>(second.get()), "leaktest::MostDerived"}}));
}

TEST(LeakCheckerTest, DestroyedObjectsLeaveTheReport)
{
    auto kept = std::make_unique<leaktest::LeakyObject>();
    {
        // This object goes by leaving its scope and the next by a reset on the heap; both ways
        // must unregister it.
        leaktest::LeakyObject gone;
    }
    auto removed = std::make_unique<leaktest::LeakyObject>();
    removed.reset();
    EXPECT_EQ(CaptureReport(), ExpectedReport({{kept.get(), "leaktest::LeakyObject"}}));
    kept.reset();
    EXPECT_EQ(CaptureReport(), "");
}

// The registry is threaded through the objects: an object leaving from its
// start, middle or end must leave the others linked.
TEST(LeakCheckerTest, ObjectsLeaveTheRegistryFromAnyPlaceInIt)
{
    std::vector<std::unique_ptr<leaktest::LeakyObject>> objects;
    for (int i = 0; i < 5; ++i) {
        objects.push_back(std::make_unique<leaktest::LeakyObject>());
    }
    // Of five objects, the first, middle and last leave. Those at 1 and 3 lost their neighbours on
    // both sides and must now be linked to each other.
    for (int gone : {0, 2, 4}) {
        objects[gone].reset();
    }
    EXPECT_EQ(CaptureReport(), ExpectedReport({{objects[1].get(), "leaktest::LeakyObject"},
                                               {objects[3].get(), "leaktest::LeakyObject"}}));
    objects[3].reset();
    // A new object joins the shortened registry between two further removals, so adding has to
    // work after the ends have changed.
    auto later = std::make_unique<leaktest::LeakyObject>();
    objects[1].reset();
    EXPECT_EQ(CaptureReport(), ExpectedReport({{later.get(), "leaktest::LeakyObject"}}));
    later.reset();
    EXPECT_EQ(CaptureReport(), "");
}

TEST(LeakCheckerTest, AnAssignedObjectKeepsItsOwnRegistration)
{
    leaktest::LeakyObject target;
    {
        const leaktest::LeakyObject source;
        // Assignment must not copy the source's links in the registry. If it did, the target could
        // drop out or point at the source, which is destroyed at the end of this block.
        target = source;
    }
    EXPECT_EQ(CaptureReport(), ExpectedReport({{&target, "leaktest::LeakyObject"}}));
}

TEST(LeakCheckerTest, ACopyIsCountedAsAnObjectOfItsOwn)
{
    auto original = std::make_unique<leaktest::LeakyObject>();
    // The copy has to register itself under its own address. It remains in the report after the
    // original has gone.
    auto copy = std::make_unique<leaktest::LeakyObject>(*original);
    original.reset();
    EXPECT_EQ(CaptureReport(), ExpectedReport({{copy.get(), "leaktest::LeakyObject"}}));
}

TEST(LeakCheckerTest, PushingTwiceRegistersOnceAndPoppingTheUnknownDoesNothing)
{
    auto object = std::make_unique<leaktest::LeakyObject>();
    // The constructor has already registered the object, so this second Push must change nothing.
    // A double entry would show as a second line, or stay behind after the reset.
    API::LeakChecker::Push(object.get());
    // There is no object at this address. Pop may compare the pointer with the registered ones but
    // must not read through it.
    const auto* stranger = reinterpret_cast<const API::CountedInstance*>(0x10);
    API::LeakChecker::Pop(stranger);
    EXPECT_EQ(CaptureReport(), ExpectedReport({{object.get(), "leaktest::LeakyObject"}}));
    object.reset();
    EXPECT_EQ(CaptureReport(), "");
}

// ---- At process exit, in a child process ----

constexpr char kChildTest[] = "LeakCheckerExit.DISABLED_Scenario";

// The DISABLED_ prefix keeps this out of a normal run; the exit tests start it by name in a child
// process. Without a requested scenario it skips itself, for instance when someone runs the
// disabled tests by hand.
TEST(LeakCheckerExit, DISABLED_Scenario)
{
    if (selftest::ScenarioRequested("two leaks")) {
        // These two are left alive on purpose. Their addresses go to standard output, away from
        // the report on standard error, so that the parent can build the text it expects.
        auto* first = new leaktest::LeakyObject;
        auto* second = new leaktest::MostDerived;
        std::cout << "objects " << first << " " << static_cast<API::CountedInstance*>(second) << std::endl;
    } else if (selftest::ScenarioRequested("no leaks")) {
        // The pointer frees its object at the end of this branch, well before the process exits.
        auto object = std::make_unique<leaktest::LeakyObject>();
    } else if (selftest::ScenarioRequested("torn down after the report")) {
        // Handing the object to the static holder keeps it alive past the report, so it is both
        // listed there and released later.
        leaktest::gLateHolder.object = std::make_unique<leaktest::LeakyObject>();
        std::cout << "objects " << leaktest::gLateHolder.object.get() << std::endl;
    } else {
        GTEST_SKIP() << "runs only as a child of the exit tests";
    }
}

// The addresses the child printed on its "objects" line.
std::vector<const void*> ChildObjects(const std::string& out)
{
    std::vector<const void*> objects;
    const auto start = out.find("objects ");
    if (start == std::string::npos) {
        return objects;
    }
    // "objects " has 8 characters, so the addresses start at start + 8. With start at 0 and the
    // line end at 20, the 12 characters between them are taken. If the line end is missing, the
    // length becomes very large and substr stops at the end of the text.
    std::istringstream line(out.substr(start + 8, out.find('\n', start) - start - 8));
    void* address = nullptr;
    // Reading into a void pointer reverses what the stream printed in the child, and the loop ends
    // when the line is used up. The addresses belong to the child, so they may be compared and
    // printed but not followed.
    while (line >> address) {
        objects.push_back(address);
    }
    return objects;
}

TEST(LeakCheckerExit, ObjectsAliveAtExitAreReportedOnStandardError)
{
    const selftest::ChildResult child = selftest::RunScenario(kChildTest, "two leaks");
    // Leaks do not change the exit code. Anything but zero means that the child failed or crashed,
    // and its output is shown.
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    const auto objects = ChildObjects(child.out);
    ASSERT_EQ(objects.size(), 2u) << child.out;
    // The whole error output is compared, so the child must write nothing else there.
    EXPECT_EQ(child.err,
              ExpectedReport({{objects[0], "leaktest::LeakyObject"}, {objects[1], "leaktest::MostDerived"}}));
}

TEST(LeakCheckerExit, ARunThatDestroysEverythingWritesNothing)
{
    const selftest::ChildResult child = selftest::RunScenario(kChildTest, "no leaks");
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    // Without leaks even the heading is left out.
    EXPECT_EQ(child.err, "");
}

TEST(LeakCheckerExit, ObjectsTornDownAfterTheReportStillUnregisterSafely)
{
    const selftest::ChildResult child = selftest::RunScenario(kChildTest, "torn down after the report");
    ASSERT_EQ(child.exitCode, 0) << child.out << child.err;
    const auto objects = ChildObjects(child.out);
    ASSERT_EQ(objects.size(), 1u) << child.out;
    // The order matters: the report still lists the object, and the holder's line follows it. That
    // line would be missing if unregistering after the report had crashed the child.
    EXPECT_EQ(child.err, ExpectedReport({{objects[0], "leaktest::LeakyObject"}}) + "released after the report\n");
}

} // namespace
