#pragma once

// A packet dump of a traffic interface: while recording, every frame that one
// of the interface's ports (those it has when the recording starts) sends or
// receives joins a pcap byte stream, which clients download in parts: the
// streams' packets and the control-plane families' frames
// (sim/traffic/FrameTap.h), in time order, each frame once (as it leaves, when
// its sender is one of the ports). A child of its interface, owned by the
// connection that created it.
//
// Filters are not evaluated here: only the empty filter (everything) is
// accepted, so that a script never receives an unfiltered file it thinks filtered.
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <optional>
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

    // Restarts the stream and records what `ports` send and receive from now on.
    void start(const std::vector<Korbalux::RPC::RemoteId>& ports);
    void stop();
    // At most `maxLengthBytes` of the stream from `offset`; empty past its end.
    // A download asks for its parts in order, each from where the one before
    // ended, so an offset asked means every byte before it arrived: those are
    // dropped, and the recording holds only what is not downloaded yet (from
    // the latest offset asked on, so that a part whose reply was lost can be
    // asked again). An offset before that raises InvalidConfig saying so.
    // A client may ask for the next parts before the last one came, each from
    // where the one before would end if full; an offset past every byte handed
    // out so far is such a request behind a part that came back short: it is
    // answered empty and drops nothing.
    std::string part(long long offset, int maxLengthBytes);
    // The bytes of the recording held now.
    std::size_t heldBytes() const { return stream_.bytes().size(); }

    std::string filter;
    int snapshotLengthBytes = kDefaultSnapshotLengthBytes;

private:
    TrafficEngine& traffic_;
    capture::PcapStream stream_;
    std::optional<std::uint64_t> watcher_;
    // The end of the furthest part answered since the start.
    long long handedOutUpTo_ = 0;
};

} // namespace sim
