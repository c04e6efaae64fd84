// What the port's three receive families share on the wire: the requests of
// set-up, a filter the server accepts or refuses, clearing, removal, and the
// port's lists of them.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/core/PrivateExceptions.h"
#include "api/port/BurstmillPort.h"
#include "api/rx/OutOfSequence.h"
#include "api/rx/Rx.h"
#include "api/rx/TriggerBasic.h"
#include "api/rx/TriggerSizeDistribution.h"
#include "communication/commands/OutOfSequence.h"
#include "communication/commands/SizeDistribution.h"
#include "communication/commands/Trigger.h"
#include "sim/rx/RxAnalysers.h"
#include "tests/support/SimFixture.h"

namespace API::Testing {
namespace {

using Strings = std::vector<std::string>;

// One receive family as the port hands it out.
struct RxFamily {
    const char* name;
    std::function<Rx*(BurstmillPort&)> add;
    std::function<std::size_t(BurstmillPort&)> count;
    std::function<void(BurstmillPort&, Rx&)> remove;
    std::function<void(Rx&)> clear;
    Strings setUp;
    // What an accepted filter sends.
    Strings filter;
    std::string destroy;
    // Shows the filter in its description.
    bool describesFilter;
};

const std::vector<RxFamily>& RxFamilies()
{
    static const std::vector<RxFamily> families = {
        {"basic trigger",
         [](BurstmillPort& p) -> Rx* { return p.RxTriggerBasicAdd(); },
         [](BurstmillPort& p) { return p.RxTriggerBasicGet().size(); },
         [](BurstmillPort& p, Rx& rx) { p.RxTriggerBasicRemove(dynamic_cast<TriggerBasic&>(rx)); },
         [](Rx& rx) { dynamic_cast<TriggerBasic&>(rx).ResultClear(); },
         {"Trigger.CreateBasic", "Trigger.SetFilter", "Trigger.ClearCounters"},
         {"Trigger.SetFilter", "Trigger.ClearCounters"},
         "Trigger.Destroy",
         true},
        {"size-distribution trigger",
         [](BurstmillPort& p) -> Rx* { return p.RxTriggerSizeDistributionAdd(); },
         [](BurstmillPort& p) { return p.RxTriggerSizeDistributionGet().size(); },
         [](BurstmillPort& p, Rx& rx) {
             p.RxTriggerSizeDistributionRemove(dynamic_cast<TriggerSizeDistribution&>(rx));
         },
         [](Rx& rx) { dynamic_cast<TriggerSizeDistribution&>(rx).ResultClear(); },
         {"SizeDistribution.Create", "SizeDistribution.SetFilter"},
         {"SizeDistribution.SetFilter"},
         "SizeDistribution.Destroy",
         false},
        {"out-of-sequence analyser",
         [](BurstmillPort& p) -> Rx* { return p.RxOutOfSequenceBasicAdd(); },
         [](BurstmillPort& p) { return p.RxOutOfSequenceBasicGet().size(); },
         [](BurstmillPort& p, Rx& rx) { p.RxOutOfSequenceBasicRemove(dynamic_cast<OutOfSequence&>(rx)); },
         [](Rx& rx) { dynamic_cast<OutOfSequence&>(rx).ResultClear(); },
         {"OutOfSequence.Create", "OutOfSequence.SetFilter", "OutOfSequence.ClearCounters"},
         {"OutOfSequence.SetFilter", "OutOfSequence.ClearCounters"},
         "OutOfSequence.Destroy",
         true},
    };
    return families;
}

class ReceiveAnalyserSetupTest : public SimTest {
protected:
    ReceiveAnalyserSetupTest() : SimTest({.ports = {"trunk-1-1"}}) {}

    // The filter text of the last "<Family>.SetFilter".
    std::string SentFilter(const std::string& command)
    {
        const std::vector<sim::JournalEntry> sent = journal().requests(command + "SetFilter");
        return sent.empty() ? "<none>" : ArgumentOf<std::string>(sent.back(), 1);
    }

    BurstmillPort& port = *ports.at(0);
};

TEST_F(ReceiveAnalyserSetupTest, AddingCreatesOnTheServerAndInstallsTheEmptyFilter)
{
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        sim.clearJournal();
        Rx* rx = family.add(port);
        EXPECT_EQ(NewCommands(), family.setUp);
        EXPECT_EQ(rx->FilterGet(), "");
        EXPECT_EQ(family.count(port), 1u);
    }
    EXPECT_EQ(ServerCount<sim::TriggerObject>(), 1u);
    EXPECT_EQ(ServerCount<sim::SizeDistributionObject>(), 1u);
    EXPECT_EQ(ServerCount<sim::OutOfSequenceObject>(), 1u);
}

TEST_F(ReceiveAnalyserSetupTest, AnAcceptedFilterIsSentAsGivenAndKeptARefusedOneChangesNothing)
{
    const std::string filter = "ip dst 1.1.1.2 and udp port 4096";
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        Rx* rx = family.add(port);
        const std::string area = family.setUp.front().substr(0, family.setUp.front().find('.') + 1);
        sim.clearJournal();

        rx->FilterSet(filter);
        EXPECT_EQ(SentFilter(area), filter);
        EXPECT_EQ(NewCommands(), family.filter);
        EXPECT_EQ(rx->FilterGet(), filter);

        EXPECT_THROW(rx->FilterSet("udp port"), PrivateExceptions::BadFilter);
        EXPECT_EQ(NewCommands(), Strings{area + "SetFilter"});
        EXPECT_EQ(rx->FilterGet(), filter);
        EXPECT_EQ(rx->DescriptionGet().find(filter) != std::string::npos, family.describesFilter);
    }
}

TEST_F(ReceiveAnalyserSetupTest, ClearingAndRemovingSendTheirOneCommandAndRemoveIgnoresStrangers)
{
    BurstmillPort& other = *Port("trunk-1-2");
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        Rx* first = family.add(port);
        Rx* stranger = family.add(other);
        const std::string area = family.setUp.front().substr(0, family.setUp.front().find('.') + 1);
        sim.clearJournal();

        family.clear(*first);
        EXPECT_EQ(NewCommands(), Strings{area + "ClearCounters"});

        family.remove(port, *stranger);
        EXPECT_EQ(NewCommands(), Strings{});
        EXPECT_EQ(family.count(port), 1u);

        family.remove(port, *first);
        EXPECT_EQ(NewCommands(), Strings{family.destroy});
        EXPECT_EQ(family.count(port), 0u);
        EXPECT_EQ(family.count(other), 1u);
    }
}

TEST_F(ReceiveAnalyserSetupTest, ARefusedCreationAddsNothing)
{
    for (const RxFamily& family : RxFamilies()) {
        SCOPED_TRACE(family.name);
        sim.addFault(sim::Fault::Throw(family.setUp.front(), {"ConfigError", "NotAllowed"}, "refused"));
        EXPECT_THROW(family.add(port), PrivateExceptions::NotAllowed);
        EXPECT_EQ(family.count(port), 0u);
    }
}

} // namespace
} // namespace API::Testing
