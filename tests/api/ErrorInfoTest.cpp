// The errors the library raises show the value their message is about: none
// reads "(null)" where its template shows a value, none drops that value.

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "api/core/ErrorMessages.h"
#include "api/core/Exception.h"
#include "api/frame/Frame.h"
#include "api/frame/FrameSizeModifierGrowing.h"
#include "api/port/BurstmillPort.h"
#include "api/port/EthernetConfiguration.h"
#include "api/port/IPv4Configuration.h"
#include "api/results/BurstmillPortResultHistory.h"
#include "api/results/FrameResultSnapshot.h"
#include "api/results/StreamResultHistory.h"
#include "api/server/Burstmill.h"
#include "api/stream/Stream.h"
#include "api/stream/StreamGrowingSizeModifier.h"
#include "rpc/RecursiveAttribute.h"
#include "sim/Fault.h"
#include "tests/support/SimFixture.h"
#include "communication/commands/Port.h"

namespace API::Testing {
namespace {

// A port's interface allows frames up to 9014 bytes; the port itself starts at 1514.
constexpr int kAbovePortMdl = 1600;

// Adds a stream of its own for the frame, so a row needs no setup beyond the port it is given.
Frame* NewFrame(BurstmillPort& port) { return port.TxStreamAdd()->FrameAdd(); }

// Runs a table of calls that must fail and checks the error each raises. The general checks, no
// "(null)" and no missing value, hold for all rows; the exact text is compared where a row gives
// one.
TEST(ErrorInfoTest, EveryErrorTheLibraryRaisesShowsTheValueItsMessageIsAbout)
{
    using Action = std::function<void(SimFixture&, BurstmillPort&)>;
    struct Row {
        // Shown through SCOPED_TRACE, so a failure tells which row it came from.
        const char* name;
        // Where the library filled in the value itself: the whole message.
        std::string message;
        // Takes the fixture as well as the port, since some rows fail on the server, the root or
        // the simulator and leave the port unused.
        Action action;
    };
    // An empty message skips the text comparison and leaves the row to the general checks.
    const Row rows[] = {
        // The layer stack: the port is named by its interface.
        {"layer 3 without layer 2", "Layer 2 not set: trunk-1-1",
         [](SimFixture&, BurstmillPort& p) { p.Layer3IPv4Set(); }},
        {"VLAN tag without layer 2", "Layer 2 not set: trunk-1-1",
         [](SimFixture&, BurstmillPort& p) { p.Layer25VlanAdd(); }},
        {"Ethernet II read without layer 2", "Layer 2 not set: trunk-1-1",
         [](SimFixture&, BurstmillPort& p) { p.Layer2EthIIGet(); }},
        {"second layer 2", "Layer 2 already set: trunk-1-1",
         [](SimFixture&, BurstmillPort& p) {
             p.Layer2EthIISet();
             // The first call has to succeed: the message expected is the one for a layer that is
             // there already.
             p.Layer2EthIISet();
         }},
        {"layer 3 read before it is set", "Layer 3 not set: trunk-1-1",
         [](SimFixture&, BurstmillPort& p) {
             p.Layer2EthIISet();
             // With layer 2 in place, the missing layer 3 is what is left to complain about.
             p.Layer3IPv6Get();
         }},
        {"second layer 3", "Layer 3 already set: trunk-1-1",
         [](SimFixture&, BurstmillPort& p) {
             p.Layer2EthIISet();
             p.Layer3IPv4Set();
             // The other IP version on purpose: a port holds one layer 3, so IPv6 is refused after
             // IPv4 just as a second IPv4 would be.
             p.Layer3IPv6Set();
         }},
        // Values the server refuses with the bare error class.
        {"MAC address refused by the server", "Bad MAC address: 00:11",
         [](SimFixture&, BurstmillPort& p) { p.Layer2EthIISet()->MacSet("00:11"); }},
        {"frame contents below the minimum frame", "Frame too small: 1",
         [](SimFixture&, BurstmillPort& p) { NewFrame(p)->BytesSet("00"); }},
        {"frame contents above the port's MDL", "Frame size exceeds MDL of 1600",
         [](SimFixture&, BurstmillPort& p) { NewFrame(p)->BytesSet(std::string(2 * kAbovePortMdl, '0')); }},
        {"frame size modifier above the port's MDL", "Frame size exceeds MDL of 1600",
         [](SimFixture&, BurstmillPort& p) { NewFrame(p)->ModifierSizeGrowingSet()->MaximumSet(kAbovePortMdl); }},
        // Values refused before anything is sent.
        {"frame size modifier below the minimum frame", "",
         [](SimFixture&, BurstmillPort& p) { NewFrame(p)->ModifierSizeGrowingSet()->MinimumSet(59); }},
        {"frame size modifier above the interface's MDL", "",
         [](SimFixture&, BurstmillPort& p) { NewFrame(p)->ModifierSizeGrowingSet()->MaximumSet(9015); }},
        {"stream size modifier below the minimum frame", "",
         [](SimFixture&, BurstmillPort& p) { p.TxStreamAdd()->GrowingSizeModifierAdd()->MinimumSet(59); }},
        {"frame contents with an odd digit count", "",
         [](SimFixture&, BurstmillPort& p) { NewFrame(p)->BytesSet("0"); }},
        {"frame contents not hexadecimal", "", [](SimFixture&, BurstmillPort& p) { NewFrame(p)->BytesSet("zz"); }},
        {"IPv4 address", "",
         [](SimFixture&, BurstmillPort& p) {
             // Layer 3 is refused without layer 2, as the first row shows, so this must come first
             // for the address to be what fails.
             p.Layer2EthIISet();
             // Three parts where an IPv4 address has four.
             p.Layer3IPv4Set()->IpSet("192.0.2");
         }},
        {"unknown interface", "", [](SimFixture& s, BurstmillPort&) { s.server->PortCreate("trunk-9-9"); }},
        {"no port in a bulk start", "", [](SimFixture& s, BurstmillPort&) { s.root.Get()->PortsStart({nullptr}); }},
        // Result histories, of a port and of a stream.
        {"port sample by index", "Value outside of allowed range: 99",
         [](SimFixture&, BurstmillPort& p) { p.ResultHistoryGet()->CumulativeGetByIndex(99); }},
        {"port sample by time", "Value outside of allowed range: 1",
         [](SimFixture&, BurstmillPort& p) { p.ResultHistoryGet()->IntervalGetByTime(1); }},
        {"latest cumulative port sample of none", "Value outside of allowed range: no cumulative sample",
         [](SimFixture&, BurstmillPort& p) {
             // Emptied first, so that asking for the latest sample finds none whatever the history
             // held before.
             p.ResultHistoryGet()->Clear();
             p.ResultHistoryGet()->CumulativeLatestGet();
         }},
        {"latest interval port sample of none", "Value outside of allowed range: no interval sample",
         [](SimFixture&, BurstmillPort& p) {
             p.ResultHistoryGet()->Clear();
             p.ResultHistoryGet()->IntervalLatestGet();
         }},
        {"stream sample by index", "Value outside of allowed range: 99",
         [](SimFixture&, BurstmillPort& p) { p.TxStreamAdd()->ResultHistoryGet()->IntervalGetByIndex(99); }},
        {"stream sample by time", "Value outside of allowed range: 1",
         [](SimFixture&, BurstmillPort& p) { p.TxStreamAdd()->ResultHistoryGet()->CumulativeGetByTime(1); }},
        {"latest cumulative stream sample of none", "Value outside of allowed range: no cumulative sample",
         [](SimFixture&, BurstmillPort& p) {
             StreamResultHistory* history = p.TxStreamAdd()->ResultHistoryGet();
             // Cleared through the same history object that is asked next, as in the port's rows
             // above.
             history->Clear();
             history->CumulativeLatestGet();
         }},
        {"latest interval stream sample of none", "Value outside of allowed range: no interval sample",
         [](SimFixture&, BurstmillPort& p) {
             StreamResultHistory* history = p.TxStreamAdd()->ResultHistoryGet();
             history->Clear();
             history->IntervalLatestGet();
         }},
        {"counter of a cleared snapshot", "",
         [](SimFixture&, BurstmillPort& p) {
             Frame* frame = NewFrame(p);
             FrameResultSnapshot* snapshot = frame->ResultGet();
             // The snapshot is fetched before the clear, so the read below goes through a pointer
             // the caller already held, whose counters are gone.
             frame->ResultClear();
             snapshot->PacketCountGet();
         }},
        {"reply that cannot be decoded", "",
         [](SimFixture& s, BurstmillPort& p) {
             // The simulator is told to answer the size request with a packed string, which MDLGet
             // cannot decode as its result. This is set with the port already made, just before
             // the call it is meant for.
             s.sim.addFault(
                 sim::Fault::Code(WireName<Wire::Port::GetMDL>(), 100, Korbalux::RPC::Pack(std::string("x"))));
             p.MDLGet();
         }},
    };

    // One server and one root serve all rows, so whatever a row leaves behind there is still
    // present for the rows after it.
    SimFixture setup;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Asked for per row: several rows set layer 2 themselves and would fail with "Layer 2
        // already set" on a port an earlier row had used.
        BurstmillPort* port = setup.Port();
        try {
            row.action(setup, *port);
            // ADD_FAILURE does not return from the test as FAIL would, so the remaining rows still
            // run.
            ADD_FAILURE() << "no error raised";
        } catch (const Exception& error) {
            // Adds the message to the trace, so a failed check below also shows the text it was
            // about.
            SCOPED_TRACE(error.getMessage());
            // This is the text glibc's printf writes for a null string argument, the sign of a
            // template filled without its value.
            EXPECT_EQ(error.getMessage().find("(null)"), std::string::npos);
            // A template without a placeholder loses nothing when the error carries no value, so
            // the value is required just where the template shows one.
            if (ErrorMessageHasArgument(GetErrorMessage(error.GetCode()))) {
                EXPECT_FALSE(error.getInfo().empty()) << "the template shows a value, the error has none";
            }
            if (!row.message.empty()) {
                // The whole text is compared, so a wrong value fails here even though it passes
                // the two checks above.
                EXPECT_EQ(error.getMessage(), row.message);
            }
        }
    }
}

} // namespace
} // namespace API::Testing
