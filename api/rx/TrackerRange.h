#pragma once

// The latency range and buckets of a latency distribution (a "tracker" on the
// server), whichever server runs it (a port's on a traffic server, a device's
// on a Hubstead): the range is kept on the client (read once the tracker is
// made, then what RangeSet sent once accepted); bucket width and count are the
// server's, asked on every call. Analyser is the published class, which binds
// the tracker (getClient, getRemoteId).
//
// Threads: the interpreter's thread only; no lock.

#include <utility>

#include "api/core/ValueChecks.h"
#include "communication/commands/Latency.h"
#include "rpc/Client.h"

namespace API {

// Minimum and maximum of a latency range, nanoseconds.
using LatencyDistributionRange = std::pair<long long, long long>;

namespace Detail {
namespace TrackerCommands = Korbalux::Communication::Latency::Tracker;
}

template <typename Analyser>
class TrackerRange {
public:
    // Sends "Latency.Tracker.SetRange" unchecked (the server judges) and keeps
    // both values once accepted; a refused range keeps the previous one.
    void RangeSet(long long minimumNs, long long maximumNs)
    {
        Client().template send<Detail::TrackerCommands::SetRange>(Id(), minimumNs, maximumNs);
        fRange = {minimumNs, maximumNs};
    }
    // The range as kept: minimum included, maximum excluded; nanoseconds; no request.
    LatencyDistributionRange RangeGet() const { return fRange; }
    long long RangeMinimumGet() const { return fRange.first; }
    long long RangeMaximumGet() const { return fRange.second; }
    // Asked of the server on every call ("Latency.Tracker.GetBucketWidth"), nanoseconds.
    long long BucketWidthGet() const { return Client().template send<Detail::TrackerCommands::GetBucketWidth>(Id()); }
    // Asked of the server on every call ("Latency.Tracker.GetBucketCount"); a
    // negative count is refused as a malformed reply.
    int BucketCountGet() const
    {
        return Checks::NotNegative<Detail::TrackerCommands::GetBucketCount>(
            Client(), Client().template send<Detail::TrackerCommands::GetBucketCount>(Id()), "bucket count");
    }

protected:
    // Reads the range of the tracker just made. When it cannot be read, nothing
    // on the client will ever own that tracker: it is destroyed on the server
    // ("Latency.Tracker.Destroy", not awaited) and the error propagates.
    void RangeRead()
    {
        try {
            fRange = Client().template send<Detail::TrackerCommands::GetRange>(Id());
        } catch (...) {
            Client().template send_no_return<Detail::TrackerCommands::Destroy>(Id());
            throw;
        }
    }

private:
    Korbalux::RPC::Client& Client() const { return static_cast<const Analyser&>(*this).getClient(); }
    const Korbalux::RPC::RemoteId& Id() const { return static_cast<const Analyser&>(*this).getRemoteId(); }

    LatencyDistributionRange fRange;
};

} // namespace API
