#pragma once

// A packet dump of a traffic interface: while recording, every frame that
// arrives at one of the interface's ports (those it has when the recording
// starts) joins a pcap byte stream, which clients download in parts. A child of
// its interface, owned by the connection that created it.
//
// Filters are not evaluated here: only the empty filter (everything) is
// accepted, so that a script never receives an unfiltered file it thinks filtered.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/capture/PcapStream.h"
#include "sim/traffic/TrafficEngine.h"

namespace sim {

class PacketDumpObject : public SimObject {
public:
    static constexpr std::string_view kKind = "packet-dump";
    static constexpr int kDefaultSnapshotLengthBytes = 65535;
    // What pcap readers accept per record.
    static constexpr int kMaxSnapshotLengthBytes = 262144;

    explicit PacketDumpObject(TrafficEngine& traffic) : traffic_(traffic) {}
    // Ends the subscriptions of a running recording.
    ~PacketDumpObject() override;

    // Restarts the stream and records what arrives at `ports` from now on.
    void start(const std::vector<Korbalux::RPC::RemoteId>& ports);
    void stop();
    // At most `maxLengthBytes` of the stream from `offset`; empty past its end.
    std::string part(long long offset, int maxLengthBytes) const;

    std::string filter;
    int snapshotLengthBytes = kDefaultSnapshotLengthBytes;

private:
    TrafficEngine& traffic_;
    capture::PcapStream stream_;
    std::vector<std::uint64_t> subscriptions_;
};

} // namespace sim
