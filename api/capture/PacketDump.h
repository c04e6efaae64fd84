#pragma once

// A packet dump: a traffic interface records its traffic on the server, and a
// background thread downloads the recording into a local file while it runs.
// Created and destroyed through BurstmillInterface::PacketDumpCreate /
// PacketDumpDestroy (or the server's forms), which own it.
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

    // Kept values, set only after the server accepted them.
    int SnapshotLengthGet() const;
    void SnapshotLengthSet(int lengthBytes);
    std::string FilterGet() const;
    void FilterSet(const std::string& filter);

    // Opens the file (see OwnerOnlyFile: written beside the name, 0600, put in
    // place when the download ends), asks the server to start, then starts the
    // download thread. Does nothing while a download runs. A file that cannot
    // be opened raises ConfigError "Could not open <file>: <reason>" and sends
    // nothing; a refused start leaves an existing file untouched. On any failure
    // the file name stays as it was.
    // Opens the file (created readable by its owner only), asks the server to start recording and downloads the
    // recording into the file in the background; an existing file is emptied only once the server agreed. Does nothing
    // while a download runs. Raises ConfigError naming the file and the reason when it cannot be opened.
    void Start(const std::string& fileName);
    // Ends the download: sends "PacketDump.Stop", then keeps asking for parts
    // until an empty one (the server's recording is finite from the stop on),
    // joins the thread and closes the file. Raises what ended the download early
    // (a failed part request, a write error such as a full disk, a part longer
    // than asked for), its text saying where the file was cut: a download that
    // ends early keeps only its whole records, so that the file still opens.
    // Raises an error while closing the file too; the download is over either
    // way. A part unanswered for PartAnswerLimitSeconds ends it (TechnicalError),
    // and so does Ctrl-C while Stop waits (WaitInterrupted, the file cut as
    // above). Nothing while no download runs.
    // Stops the recording and the download and closes the file. Raises what ended the download early (a write error
    // such as a full disk, a failed or oversized part); the download is over either way.
    void Stop();

    // The file of the last successful Start; empty before.
    std::string FileNameGet() const;
    // Bytes downloaded: live while a download runs, the final count after.
    // Bytes downloaded so far; the final count after Stop.
    long long FileSizeGet() const;

    BurstmillServer* ServerGet();
    BurstmillInterface* GetBurstmillInterface();

private:
    struct Impl;
    struct Download;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
