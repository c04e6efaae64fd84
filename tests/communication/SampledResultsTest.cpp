// The sampled-results shape: an area that instantiates it serves the commands
// hand-written structs of the same names would, by wire name, availability and
// batch form, whatever the area's depth and the names it renames.

#include <string>
#include <type_traits>
#include <vector>

#include <gtest/gtest.h>

#include "communication/commands/Batch.h"
#include "communication/commands/Command.h"
#include "rpc/CommandName.h"

namespace Korbalux::Communication {
namespace ShapeTest {
// The shape needs only distinct types for its two records, so empty ones do: the assertions at the
// end check which command returns which.
struct Record {};
struct HistoryRecord {};
// The area passes itself as the first argument and leaves out the two names, so its commands take
// the defaults, GetCounters and IntervalBufferLength.
struct Results : SampledResults<Results, Record, HistoryRecord> {};
} // namespace ShapeTest
namespace ShapeTest::Nested {
// The two strings work differently. The first replaces a whole command name, GetCounters; the
// second is a stem that gets both prefixes, giving GetIntervalCount and SetIntervalCount. The
// records are those of the other area, so they cannot be what tells the two areas' commands apart.
struct Results
    : SampledResults<Results, ShapeTest::Record, ShapeTest::HistoryRecord, "GetCumulativeSnapshot", "IntervalCount"> {};
} // namespace ShapeTest::Nested
} // namespace Korbalux::Communication

namespace {

namespace C = Korbalux::Communication;

struct Served {
    std::string name;
    bool batched;
    bool newer;

    bool operator==(const Served&) const = default;
};

// List is used only for its type; the value built from it just lets ForEachCommand deduce the
// commands. Rows are appended in visiting order, so comparing the vectors also checks the order of
// the list.
template <typename List>
std::vector<Served> ServedBy()
{
    std::vector<Served> served;
    C::ForEachCommand(List{}, [&]<typename Cmd>() {
        served.push_back({C::GetTypeName<Cmd>(), Cmd::batched, Cmd::newer});
    });
    return served;
}

TEST(SampledResultsTest, AnAreaServesTheSixCommandsInOrderUnderItsOwnNames)
{
    // Only the two counter reads are expected to be batched; the four interval settings are not.
    EXPECT_EQ(ServedBy<C::ShapeTest::Results::Commands>(), (std::vector<Served>{
                                                               {"ShapeTest.GetCounters", true, false},
                                                               {"ShapeTest.GetHistoryCounters", true, false},
                                                               {"ShapeTest.GetIntervalDuration", false, false},
                                                               {"ShapeTest.SetIntervalDuration", false, false},
                                                               {"ShapeTest.GetIntervalBufferLength", false, false},
                                                               {"ShapeTest.SetIntervalBufferLength", false, false},
                                                           }));
}

TEST(SampledResultsTest, ANestedAreaWithRenamedCommandsServesThoseNames)
{
    // Each namespace level below Communication becomes a dotted part of the name, so
    // ShapeTest::Nested gives "ShapeTest.Nested.".
    EXPECT_EQ(ServedBy<C::ShapeTest::Nested::Results::Commands>(),
              (std::vector<Served>{
                  {"ShapeTest.Nested.GetCumulativeSnapshot", true, false},
                  {"ShapeTest.Nested.GetHistoryCounters", true, false},
                  {"ShapeTest.Nested.GetIntervalDuration", false, false},
                  {"ShapeTest.Nested.SetIntervalDuration", false, false},
                  {"ShapeTest.Nested.GetIntervalCount", false, false},
                  {"ShapeTest.Nested.SetIntervalCount", false, false},
              }));
}

TEST(SampledResultsTest, TheBatchedFormsCarryTheAreasName)
{
    using Nested = C::ShapeTest::Nested::Results;
    // The C++ member is still called GetCounters after the renaming; only the wire name changes,
    // and the batch form adds "/Batch" to that.
    EXPECT_EQ(C::GetTypeName<C::Batch<C::Bound<Nested::GetCounters>>>(),
              "ShapeTest.Nested.GetCumulativeSnapshot/Batch");
    EXPECT_EQ(C::GetTypeName<C::Bound<Nested::GetHistory>>(), "ShapeTest.Nested.GetHistoryCounters");
}

// Two areas' commands of one name are two types (the simulator and the
// journal tell commands apart by type), with the arguments and results the
// records and settings call for.
using Plain = C::ShapeTest::Results;
using Nested = C::ShapeTest::Nested::Results;
// Both commands have the same record and the same unrenamed last name part, so the area must be
// part of the type.
static_assert(!std::is_same_v<Plain::GetHistory, Nested::GetHistory>);
static_assert(std::is_same_v<Plain::GetCounters::result_type, C::ShapeTest::Record>);
static_assert(std::is_same_v<Plain::GetHistory::result_type, C::ShapeTest::HistoryRecord>);
static_assert(std::is_same_v<Plain::GetCounters::argument_type, std::tuple<C::RemoteId>>);
static_assert(std::is_same_v<Plain::GetBufferLength::result_type, long long>);
// A setter takes the object's id followed by the new value, whereas the read above takes the id
// alone.
static_assert(std::is_same_v<Plain::SetIntervalDuration::argument_type, std::tuple<C::RemoteId, long long>>);
static_assert(std::is_same_v<Plain::SetBufferLength::result_type, void>);

} // namespace
