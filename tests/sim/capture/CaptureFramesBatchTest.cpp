// The batched frame read of captures: one list per argument, an entry per id.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "communication/commands/Capture.h"
#include "tests/sim/SimTestSupport.h"

namespace sim::testing {
namespace {

using FramesBatch = Wire::Batch<Wire::Bound<Wire::Capture::GetFrames>>;

TEST(CaptureFramesBatch, ListsOfAnotherLengthThanTheIdsFailTheRequest)
{
    SimServer server{ManualClock()};
    const auto client = Connect(server);
    const RemoteId port = Call<RemoteId>(*client, WireName<Wire::Port::Create>(), TrafficInterfaces(*client).at(0),
                                         std::string("tester@host"));
    // The capture is never started: the checks concern the number of results and the refusal, not
    // the frames.
    const RemoteId capture = Call<RemoteId>(*client, WireName<Wire::Capture::Add>(), port);

    // The lists match at two entries each. Naming the same capture twice still gives two results,
    // so repeated ids are not merged.
    EXPECT_EQ(Call<std::vector<Wire::Capture::CaptureResult>>(
                  *client, WireName<FramesBatch>(), std::vector<RemoteId>{capture, capture},
                  std::vector<long long>{0, 0}, std::vector<long long>{1, 1})
                  .size(),
              2u);
    // Two ids come with one value in the first list and two in the second. The whole request
    // fails; the first id, whose arguments are complete, gets no answer of its own.
    const Korbalux::RPC::Exception error =
        RemoteError(*client, WireName<FramesBatch>(), std::vector<RemoteId>{capture, capture},
                    std::vector<long long>{0}, std::vector<long long>{1, 1});
    EXPECT_EQ(error.getMessage(), "A batch's argument lists differ in length from its id list.");
}

} // namespace
} // namespace sim::testing
