#pragma once

// What one raw packet capture recorded, as CaptureRawPacket.ResultGet returns
// it: the status counters as the server last reported them and every frame
// downloaded so far, each a CapturedFrame, in order (FramesGet). A refresh
// downloads only the frames not held yet, at most 1000 per request; the getters
// and the saves to a pcap file (PcapSave, PcapNanoSave) read what is held and
// send nothing.
//
// A refresh asks the status, fetches the missing frames, then asks the status
// again for the counters. In a batched refresh (ResultsRefresh) the snapshots
// of one server share one "Capture.GetFrames/Batch" request, each asking for
// the next 1000 frames from the number it holds, and ask no status: their
// counters keep the values of their last own refresh. A frame reply without
// frames while frames are still missing ends the fetching for that refresh (a
// server that lost frames must not make the client ask forever). A reply with
// more frames than asked for raises TechnicalError naming the command. A
// refresh fetches the frames the first status counted, and at most the
// capture's refresh limit of frame bytes (CaptureRawPacket::RefreshLimitSet,
// DefaultRefreshLimitBytes unless set), so that a status claiming more than
// memory holds cannot grow one refresh without end: a refresh the limit
// stopped short keeps what it took, then raises DomainError saying how many of
// how many frames it holds; the next refresh goes on from there. Ctrl-C ends a
// refresh within about InterruptionPollMs (CaptureFrameFetch.h) of the next
// reply, the frames taken before staying held. A negative status count, or a
// frame stamped before the epoch or longer than the port's maximum MDL, is
// refused as TechnicalError before any frame of its reply is kept.
//
// Saves write a pcap file readable by its owner only; a file that cannot be
// opened or written raises ConfigError naming it and the system's reason, and
// the last-saved name keeps its value.
//
// Made only by CaptureRawPacket::ResultGet, which owns it; it is no description
// child of the capture. Finalizing it clears the capture on the server.
// Threads: the interpreter's thread only.

#include <memory>
#include <string>
#include <vector>

#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "communication/commands/Capture.h"

namespace API {

class CaptureRawPacket;
class CapturedFrame;

class CaptureResultSnapshot
    : public AbstractRefreshableResult,
      private RefreshableResultImpl<CaptureResultSnapshot, Korbalux::Communication::Capture::GetFrames>,
      public proxy::Proxiable<CaptureResultSnapshot> {
public:
    // What one refresh takes in at most unless the capture says otherwise, in
    // frame bytes (1 GiB); the reply that crosses it is still taken.
    static constexpr long long DefaultRefreshLimitBytes = 1LL << 30;

    // Refreshes once; its error propagates and nothing is made, except for the
    // refresh limit's notice, which the creator raises once it keeps the
    // snapshot (RaiseFirstRefreshNotice).
    explicit CaptureResultSnapshot(CaptureRawPacket& capture);
    // Without a Finalize before, clears the capture on the server; never throws.
    ~CaptureResultSnapshot() override;

    bool Initialize() override;
    // Described by "PacketCount", "ByteCount", "ErrorCount", "Active for",
    // "Pcap.LastFileName", "State" and "Refresh.Timestamp".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends "Capture.Clear" and waits; the local state goes whatever the outcome.
    bool Finalize() override;
    // One refresh as the class comment tells: status, missing frames, status.
    void RefreshImpl() override;

    // The status counters, as of this snapshot's last own refresh (a batched
    // refresh leaves them as they were); each raises
    // PrivateExceptions::CounterUnavailable when that status lacked it. Sends
    // nothing.
    //
    // The number of frames the server recorded, downloaded or not.
    long long PacketCountGet() const;
    // The bytes of the frames the server recorded; sends nothing.
    long long ByteCountGet() const;
    // The frames the server failed to record; sends nothing.
    long long ErrorCountGet() const;
    // How long the capture has been recording over all its runs, in
    // nanoseconds; sends nothing.
    long long CaptureDurationGet() const;
    // "unknown", "unavailable", "inactive", "active" or "invalid", as of the
    // last refresh; sends nothing.
    std::string StateNameGet() const;
    // The server's time of the last frame reply; 0 before one. Sends nothing.
    long long RefreshTimestampGet() const;

    // Every frame downloaded so far, in the order the server recorded them (a
    // new list of the held frames, owned by the snapshot); sends nothing.
    std::vector<CapturedFrame*> FramesGet();
    // The held frame at that position from 0; PrivateExceptions::OutOfRange
    // past the held frames. Sends nothing.
    CapturedFrame* FramesGetByIndex(unsigned int index);
    // The file the last successful PcapSave or PcapNanoSave wrote; empty
    // before one. Sends nothing.
    const std::string& PcapLastFileNameGet() const;

    // Drops the held frames, then sends "Capture.Clear"; the counters read as
    // unavailable until the next refresh.
    void Clear();
    // Time stamps in microseconds, or nanoseconds.
    // Writes the held frames to a pcap file with microsecond time stamps, created readable by its owner only. Raises
    // ConfigError naming the file and the reason when it cannot be opened or written; the last file name then stays.
    void PcapSave(const std::string& fileName);
    // As PcapSave, with nanosecond time stamps.
    void PcapNanoSave(const std::string& fileName);

private:
    friend class RefreshableResultImpl<CaptureResultSnapshot, Korbalux::Communication::Capture::GetFrames>;
    friend class CaptureRawPacket;

    // Raises, once, the notice of a first refresh the limit stopped short.
    void RaiseFirstRefreshNotice();

    // The next frames from the number held; their record's frames are taken
    // as a single refresh takes them, a record with more frames than asked
    // for refused with TechnicalError naming the batch.
    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Korbalux::Communication::Capture::CaptureResult& record);

    struct Impl;

    std::unique_ptr<Impl> fImpl;
};

} // namespace API
