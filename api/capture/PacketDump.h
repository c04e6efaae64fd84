#pragma once

// A packet dump of a traffic interface, as BurstmillInterface.PacketDumpCreate
// or BurstmillServer.PacketDumpCreate makes it: between Start and Stop, the
// server records the interface's traffic that passes a filter text (FilterSet)
// and the library downloads the recording into a local file (FileNameGet).
//
// A background thread downloads the recording while it runs. Created and
// destroyed through BurstmillInterface::PacketDumpCreate / PacketDumpDestroy
// (or the server's forms), which own it.
//
// Threads: every operation runs on the API thread. A running download has one
// thread of its own, which shares with the API thread only an atomic byte
// count, atomic stop and give-up flags and the server's RPC client (which it no
// longer touches once given up); it never lets an error escape: it records the
// first one, stops, and Stop raises it.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "rpc/ClientObject.h"

namespace API {

class BurstmillInterface;
class BurstmillServer;

class PacketDump : public AbstractObject,
                   public Korbalux::RPC::ClientObject<PacketDump>,
                   public proxy::Proxiable<PacketDump> {
public:
    // Parts are asked for at most this long.
    static constexpr int PartLimitBytes = 1048576;
    // Parts asked for at once while the server has more than one to give
    // (each part came full); one at a time otherwise.
    static constexpr std::size_t PartsInFlight = 4;
    // A part's answer is awaited at most this long: a silent server ends the
    // download instead of holding Stop, the server's removal and the exit.
    static constexpr int PartAnswerLimitSeconds = 10;
    // What a download keeps unless told otherwise (8 GiB): a server whose
    // recording never ends must not fill the disk.
    static constexpr long long DefaultFileSizeLimitBytes = 8LL << 30;
    // The longest record a download takes, header included: what pcap readers
    // take (256 KiB of frame) and its 16-byte header. A record waits in memory
    // until it is whole.
    static constexpr long long MaxRecordBytes = 262144 + 16;
    static constexpr long long FileHeaderBytes = 24;

    // Creates the dump on the server ("PacketDump.Create") and reads its filter
    // and snapshot length. UnsupportedFeature "PacketDump" from a server without
    // packet dumps; a failed read (a negative snapshot length is refused as a
    // malformed reply) destroys the dump just created on the server.
    explicit PacketDump(BurstmillInterface& interface);
    // Gives up a download still running (as Finalize does) and joins its thread.
    ~PacketDump() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "SnapshotLength", "Filter", "Status", "Size", "File".
    const AttributeTable& DescriptionAttributes() const override;
    // Gives up a running download: sends "PacketDump.Stop" without waiting for
    // the rest of the recording, ends the thread within a few milliseconds and
    // keeps the file's whole records. Then sends "PacketDump.Destroy" without
    // waiting, and raises what had ended the download early, if anything.
    bool Finalize() override;

    // The bytes of each frame the server records, the rest cut off, as last
    // accepted by the server (read at creation); sends nothing.
    int SnapshotLengthGet() const;
    // Sends "PacketDump.SetSnapshotLength" and waits; kept once the server
    // accepted it.
    void SnapshotLengthSet(int lengthBytes);
    // The BPF filter text frames must pass to be recorded, as last accepted by
    // the server (read at creation); sends nothing.
    std::string FilterGet() const;
    // Sends "PacketDump.SetFilter" with the text unchanged and waits; kept once
    // the server accepted it (a filter it cannot compile keeps the previous).
    void FilterSet(const std::string& filter);

    // Opens the file (created readable by its owner only), asks the server to
    // start recording and waits for its answer, puts the file under its name
    // and downloads the recording into it in the background (Stop waits for
    // the rest), one whole record after the other:
    // whatever ends the process, even a kill, the file holds the pcap file
    // header and whole records. An existing file is replaced only once the
    // server agreed. Does nothing while a download runs. Raises ConfigError
    // "Could not open <file>: <reason>" naming the file and the reason when it
    // cannot be opened (nothing is sent then), and the server's error when it
    // refuses to start; the file name stays as it was on any failure.
    void Start(const std::string& fileName);
    // Stops the recording and downloads it to its end, then closes the file;
    // waits for the rest of the recording (Ctrl-C ends the wait, the file kept
    // as below). The download stops early at the file size limit
    // (FileSizeLimitSet), at a write error such as a full disk or a file size
    // limit of the system, at a failed or oversized part, at a record longer
    // than 262160 bytes (256 KiB of frame and its 16-byte header), or when a
    // part goes unanswered for 10 seconds. The file then holds its whole
    // records at once, and Stop raises that error (DomainError for the size
    // limit, ConfigError for a write error, TechnicalError otherwise), its
    // text saying how many bytes the file keeps: its whole records, so that it
    // still opens. The download is over either way. Nothing while no download
    // runs.
    void Stop();

    // The file of the last successful Start; empty before. Sends nothing.
    std::string FileNameGet() const;
    // Bytes downloaded so far, while a download runs; once it stopped early
    // (see Stop) and after Stop, the bytes the file keeps. Sends nothing.
    long long FileSizeGet() const;

    // The most bytes a download keeps; 8 GiB (8589934592 bytes) until set. A
    // recording that grows past it ends the download there (see Stop). Sends
    // nothing.
    long long FileSizeLimitGet() const;
    // Applies from the next Start on. ConfigError (OutOfRange) for a limit
    // below the pcap file header's 24 bytes; sends nothing.
    void FileSizeLimitSet(long long limitBytes);

    // The traffic server of the interface the dump records on; sends nothing.
    BurstmillServer* ServerGet();
    // The interface the dump records on; sends nothing.
    BurstmillInterface* GetBurstmillInterface();

private:
    struct Impl;
    struct Download;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
