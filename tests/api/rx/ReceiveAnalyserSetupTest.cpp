// What the port's five receive families share on the wire: the requests of
// set-up (failing at any step), a filter the server accepts or refuses,
// clearing, removal, and the port's lists of them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/rx/LatencyBasic.h"
#include "api/rx/LatencyDistribution.h"
#include "api/rx/OutOfSequence.h"
#include "api/rx/Rx.h"
#include "api/rx/TriggerBasic.h"
#include "api/rx/TriggerSizeDistribution.h"
#include "sim/rx/LatencyObjects.h"
#include "sim/rx/RxAnalysers.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Strings = std::vector<std::string>;

// One receive family as the port hands it out.
struct RxFamily {
    // Goes into SCOPED_TRACE, so a failure inside the loops over families says which one broke.
    const char* name;
    // Hands the new analyser back as its base Rx, so one test body can drive each of the five
    // types.
    std::function<Rx*(BurstmillPort&)> add;
    std::function<std::vector<Rx*>(BurstmillPort&)> list;
    // The lambdas cast Rx& down with dynamic_cast on a reference, so passing an analyser of
    // another family throws std::bad_cast instead of removing the wrong thing.
    std::function<void(BurstmillPort&, Rx&)> remove;
    std::function<void(Rx&)> clear;
    // How many of the family the server holds.
    std::function<std::size_t(sim::SimState&)> onServer;
    // The requests of a successful add, in the order sent. The creation request must come first:
    // the tests take front() to check the port's id and to refuse the creation, and they make each
    // entry fail in turn.
    Strings setUp;
    // What an accepted filter sends.
    Strings filter;
    std::string clearCommand;
    // Besides being the expected removal request, this name supplies the family's area: Area()
    // cuts it after its last dot, so "Latency.Basic.Destroy" gives "Latency.Basic.". The other
    // commands of the family must share that prefix.
    std::string destroy;
    // Shows the filter in its description.
    bool describesFilter;
};

// A vector of derived pointers does not convert to a vector of Rx*, but each pointer does, so the
// range constructor converts them one by one and keeps their order.
template <typename Analyser>
std::vector<Rx*> AsRx(const std::vector<Analyser*>& analysers)
{
    return std::vector<Rx*>(analysers.begin(), analysers.end());
}

template <typename Object>
std::size_t OnServer(sim::SimState& state)
{
    // Counts the objects of this type in the whole simulated server, whichever port they belong
    // to. A test that adds analysers to two ports has to allow for both.
    return state.objects().all<Object>().size();
}

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid. The entries are aggregates: their values must follow the field order of RxFamily, and a
// new family added here is picked up by each test below.
const std::vector<RxFamily>& RxFamilies()
{
    static const std::vector<RxFamily> families = {
        {"basic trigger",
         [](BurstmillPort& p) -> Rx* { return p.RxTriggerBasicAdd(); },
         [](BurstmillPort& p) { return AsRx(p.RxTriggerBasicGet()); },
         [](BurstmillPort& p, Rx& rx) { p.RxTriggerBasicRemove(dynamic_cast<TriggerBasic&>(rx)); },
         [](Rx& rx) { dynamic_cast<TriggerBasic&>(rx).ResultClear(); },
         OnServer<sim::TriggerObject>,
         {"Trigger.CreateBasic", "Trigger.SetFilter", "Trigger.ClearCounters"},
         {"Trigger.SetFilter", "Trigger.ClearCounters"},
         "Trigger.ClearCounters",
         "Trigger.Destroy",
         true},
        {"size-distribution trigger",
         [](BurstmillPort& p) -> Rx* { return p.RxTriggerSizeDistributionAdd(); },
         [](BurstmillPort& p) { return AsRx(p.RxTriggerSizeDistributionGet()); },
         [](BurstmillPort& p, Rx& rx) {
             p.RxTriggerSizeDistributionRemove(dynamic_cast<TriggerSizeDistribution&>(rx));
         },
         [](Rx& rx) { dynamic_cast<TriggerSizeDistribution&>(rx).ResultClear(); },
         OnServer<sim::SizeDistributionObject>,
         {"SizeDistribution.Create", "SizeDistribution.SetFilter"},
         {"SizeDistribution.SetFilter"},
         "SizeDistribution.ClearCounters",
         "SizeDistribution.Destroy",
         false},
        {"out-of-sequence analyser",
         [](BurstmillPort& p) -> Rx* { return p.RxOutOfSequenceBasicAdd(); },
         [](BurstmillPort& p) { return AsRx(p.RxOutOfSequenceBasicGet()); },
         [](BurstmillPort& p, Rx& rx) { p.RxOutOfSequenceBasicRemove(dynamic_cast<OutOfSequence&>(rx)); },
         [](Rx& rx) { dynamic_cast<OutOfSequence&>(rx).ResultClear(); },
         OnServer<sim::OutOfSequenceObject>,
         {"OutOfSequence.Create", "OutOfSequence.SetFilter", "OutOfSequence.ClearCounters"},
         {"OutOfSequence.SetFilter", "OutOfSequence.ClearCounters"},
         "OutOfSequence.ClearCounters",
         "OutOfSequence.Destroy",
         true},
        {"basic latency analyser",
         [](BurstmillPort& p) -> Rx* { return p.RxLatencyBasicAdd(); },
         [](BurstmillPort& p) { return AsRx(p.RxLatencyBasicGet()); },
         [](BurstmillPort& p, Rx& rx) { p.RxLatencyBasicRemove(dynamic_cast<LatencyBasic&>(rx)); },
         [](Rx& rx) { dynamic_cast<LatencyBasic&>(rx).ResultClear(); },
         OnServer<sim::LatencyBasicObject>,
         {"Latency.Basic.Create", "Latency.Basic.SetFilter", "Latency.Basic.ClearCounters"},
         {"Latency.Basic.SetFilter", "Latency.Basic.ClearCounters"},
         "Latency.Basic.ClearCounters",
         "Latency.Basic.Destroy",
         true},
        // Reads its range between creation and filter; keeps its counts when the filter changes.
        {"latency distribution analyser",
         [](BurstmillPort& p) -> Rx* { return p.RxLatencyDistributionAdd(); },
         [](BurstmillPort& p) { return AsRx(p.RxLatencyDistributionGet()); },
         [](BurstmillPort& p, Rx& rx) { p.RxLatencyDistributionRemove(dynamic_cast<LatencyDistribution&>(rx)); },
         [](Rx& rx) { dynamic_cast<LatencyDistribution&>(rx).ResultClear(); },
         OnServer<sim::LatencyTrackerObject>,
         {"Latency.Tracker.Create", "Latency.Tracker.GetRange", "Latency.Tracker.SetFilter"},
         {"Latency.Tracker.SetFilter"},
         "Latency.Tracker.Reset",
         "Latency.Tracker.Destroy",
         true},
    };
    return families;
}

class ReceiveAnalyserSetupTest : public SimTest {
protected:
    // Starts with a single port, the one the member `port` refers to; the test that needs a second
    // port asks for it itself.
    ReceiveAnalyserSetupTest() : SimTest({.ports = {"trunk-1-1"}}) {}

    // The family's area with its dot: "Trigger.", "Latency.Basic.".
    static std::string Area(const RxFamily& family) { return family.destroy.substr(0, family.destroy.rfind('.') + 1); }

    // The filter text of the last "<area>SetFilter".
    std::string SentFilter(const std::string& area)
    {
        const std::vector<sim::JournalEntry> sent = journal().requests(area + "SetFilter");
        return sent.empty() ? "<none>" : ArgumentOf<std::string>(sent.back(), 1);
    }

    // Within the fixture this member hides the free template of the same name. It syncs before it
    // looks at the server's state, so callers need not do so, and then runs the family's own
    // count.
    std::size_t OnServer(const RxFamily& family)
    {
        Sync();
        return sim.withState(family.onServer);
    }

    BurstmillPort& port = *ports.at(0);
};

// The analysers of earlier families stay on the port while later ones are added. Lists and server
// counts of exactly one therefore also show that the families are kept apart.
TEST_F(ReceiveAnalyserSetupTest, AddingCreatesOnTheServerWithThePortsIdAndInstallsTheEmptyFilter)
{
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        // Without this the journal would still hold the previous family's requests and names()
        // would not equal this family's set-up.
        sim.clearJournal();
        Rx* rx = family.add(port);
        const Journal sent = journal();
        EXPECT_EQ(sent.names(), family.setUp);
        EXPECT_EQ(ArgumentOf<Korbalux::RPC::RemoteId>(sent.requests(family.setUp.front()).at(0), 0),
                  port.getRemoteId());
        EXPECT_EQ(SentFilter(Area(family)), "");
        EXPECT_EQ(rx->FilterGet(), "");
        EXPECT_EQ(family.list(port), std::vector<Rx*>{rx});
        EXPECT_EQ(OnServer(family), 1u);
    }
}

// Runs one creation per set-up step, 14 in all: three for each family but the size-distribution
// trigger, which has two.
TEST_F(ReceiveAnalyserSetupTest, ACreationFailingAtAnyStepLeavesNothingOnEitherSide)
{
    for (const RxFamily& family : RxFamilies()) {
        for (const std::string& failing : family.setUp) {
            SCOPED_TRACE(failing);
            // When a step after the first fails, the server has already created the object. The
            // count of zero below then holds only if the failed add also takes that object away
            // again.
            sim.addFault(sim::Fault::Throw(failing, {"TechnicalError"}, "refused"));
            EXPECT_THROW(family.add(port), TechnicalError);
            EXPECT_TRUE(family.list(port).empty());
            EXPECT_EQ(OnServer(family), 0u);
        }
    }
}

TEST_F(ReceiveAnalyserSetupTest, AnAcceptedFilterIsSentAsGivenAndKeptARefusedOneChangesNothing)
{
    const std::string filter = "ip dst 1.1.1.2 and udp port 4096";
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        Rx* rx = family.add(port);
        const std::string area = Area(family);
        // Drops the set-up requests, which include a SetFilter of their own.
        sim.clearJournal();

        rx->FilterSet(filter);
        EXPECT_EQ(SentFilter(area), filter);
        EXPECT_EQ(NewCommands(), family.filter);
        EXPECT_EQ(rx->FilterGet(), filter);

        // A port keyword without a number is refused by the server. SetFilter is then the only
        // command sent: families that clear their counters after an accepted filter do not clear
        // them here, and the old filter stays readable.
        EXPECT_THROW(rx->FilterSet("udp port"), PrivateExceptions::BadFilter);
        // NewCommands() reports what was sent since it was last asked, so the accepted filter's
        // commands above do not show up again.
        EXPECT_EQ(NewCommands(), Strings{area + "SetFilter"});
        EXPECT_EQ(rx->FilterGet(), filter);
        // Compares two booleans, so it also fails if the size-distribution trigger starts to show
        // its filter.
        EXPECT_EQ(rx->DescriptionGet().find(filter) != std::string::npos, family.describesFilter);
    }
}

// A stranger is an analyser of the same family on another port. Handing it to the wrong port's
// remove must send nothing and leave both ports' lists as they were.
TEST_F(ReceiveAnalyserSetupTest, ClearingAndRemovingSendTheirOneCommandAndRemoveIgnoresStrangers)
{
    BurstmillPort& other = *Port("trunk-1-2");
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        Rx* first = family.add(port);
        Rx* stranger = family.add(other);
        sim.clearJournal();

        family.clear(*first);
        EXPECT_EQ(NewCommands(), Strings{family.clearCommand});

        family.remove(port, *stranger);
        EXPECT_EQ(NewCommands(), Strings{});
        EXPECT_EQ(family.list(port), std::vector<Rx*>{first});

        family.remove(port, *first);
        EXPECT_EQ(NewCommands(), Strings{family.destroy});
        EXPECT_TRUE(family.list(port).empty());
        EXPECT_EQ(family.list(other), std::vector<Rx*>{stranger});
        // The one left on the server is the stranger, as the count covers both ports.
        EXPECT_EQ(OnServer(family), 1u);
    }
}

TEST_F(ReceiveAnalyserSetupTest, ARefusedCreationAddsNothing)
{
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        // The fault carries the error path ConfigError, NotAllowed, which must surface as the
        // specific NotAllowed and not as the general TechnicalError of the step-by-step test.
        sim.addFault(sim::Fault::Throw(family.setUp.front(), {"ConfigError", "NotAllowed"}, "refused"));
        EXPECT_THROW(family.add(port), PrivateExceptions::NotAllowed);
        EXPECT_TRUE(family.list(port).empty());
    }
}

} // namespace
} // namespace API::Testing
