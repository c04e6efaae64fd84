#include "api/capture/PacketDump.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <deque>
#include <exception>
#include <optional>
#include <sstream>
#include <thread>
#include <utility>

#include "api/capture/OwnerOnlyFile.h"
#include "api/capture/PcapRecordBoundary.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/PublicExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/server/BurstmillInterface.h"
#include "api/server/PhysicalInterface.h"
#include "common/DataSize.h"
#include "communication/commands/PacketDump.h"
#include "rpc/Client.h"
#include "rpc/CommandName.h"
#include "rpc/Future.h"
#include "rpc/ReplyWait.h"

namespace API {

namespace {

namespace DumpWire = Korbalux::Communication::PacketDump;

// A server with nothing new is asked again after this pause.
constexpr auto IdlePause = std::chrono::seconds(1);
// The download thread waits in slices of this length and looks after each one
// whether it was given up: the longest a teardown waits for it.
constexpr auto WaitSlice = std::chrono::milliseconds(10);

Korbalux::RPC::RemoteId CreateOnServer(BurstmillInterface& interface)
{
    const Korbalux::RPC::Client& client = interface.getClient();
    if (!client.hasCommandImpl(Korbalux::Communication::GetTypeName<DumpWire::Create>())) {
        throw UnsupportedFeature("PacketDump");
    }
    return client.send<DumpWire::Create>(interface.getRemoteId());
}

// Raises the error that ended a download early with `note` added to its text;
// a server's error keeps its names, by which it is translated.
[[noreturn]] void RethrowNoted(const std::exception_ptr& failure, const std::string& note)
{
    try {
        std::rethrow_exception(failure);
    } catch (Exception& error) {
        error.setInfo(error.getInfo() + note);
        throw;
    } catch (const Korbalux::RPC::Exception& error) {
        Korbalux::RPC::Exception noted(error.getMessage() + note);
        for (const std::string& name : error.getTypeNames()) {
            noted.addTypeName(name);
        }
        throw noted;
    }
}

} // namespace

// One running download. The thread owns the file while it runs; the API thread
// touches the file only after the join.
struct PacketDump::Download {
    Download(const Korbalux::RPC::Client& client, Korbalux::RPC::RemoteId id, const std::string& fileName,
             long long limitBytes)
        : client(client), id(std::move(id)), file(fileName), limitBytes(limitBytes)
    {
    }

    // Gives up a download still running; its file keeps its whole records.
    ~Download()
    {
        abandon();
        try {
            finish();
        } catch (...) {
            // Nobody is left to tell; the file is as whole as it could be made.
        }
    }

    void begin()
    {
        thread = std::thread([this] { run(); });
        began = true;
    }

    // For the API thread, once the server was told to stop: from now on an
    // empty part means the recording is complete.
    void requestStop() { stopRequested.store(true); }

    // Waits for the thread to end by itself. When the caller is interrupted
    // (Ctrl-C), gives the download up and throws WaitInterrupted.
    void awaitEnd()
    {
        while (!ended.load()) {
            if (Korbalux::RPC::InterruptionRequested()) {
                abandon();
                throw Korbalux::RPC::WaitInterrupted();
            }
            std::this_thread::sleep_for(WaitSlice);
        }
        join();
    }

    // Makes the thread end within a slice and joins it: from the moment it sees
    // the flag it touches nothing but its own state and the file.
    void abandon()
    {
        abandoned.store(true);
        join();
    }

    // After the join, once: closes the file. A complete download keeps every
    // byte; one that ended early keeps its whole records (a write that failed
    // half-way is cut back to the last one), so that the file still opens. A
    // write failure met here becomes the download's failure. Returns the bytes
    // kept. A download that never began leaves no file.
    long long finish()
    {
        if (began && !finished) {
            finished = true;
            try {
                if (complete && !failure) {
                    file.write(held.data(), held.size());
                }
                file.flush();
            } catch (...) {
                if (!failure) {
                    failure = std::current_exception();
                }
            }
            keptBytes = file.writtenBytes();
            if (failure) {
                keptBytes = records.wholeBytesWithin(keptBytes);
                file.cut(keptBytes);
            }
            file.close();
        }
        return keptBytes;
    }

    void join()
    {
        if (thread.joinable()) {
            thread.join();
        }
    }

    void run() noexcept
    {
        try {
            while (!abandoned.load()) {
                askForParts();
                Asked asked = std::move(inFlight.front());
                inFlight.pop_front();
                const std::optional<std::string> part = awaitPart(asked.reply);
                if (!part) {
                    break;
                }
                keep(*part);
                // A full part says the server holds more: the parts asked
                // behind it start where it ends. After a short one they asked
                // past what the server had, so their answers are dropped and
                // the download goes on from where this part ended.
                backlog = part->size() == static_cast<std::size_t>(PartLimitBytes);
                if (!backlog) {
                    inFlight.clear();
                    nextOffset = byteCount.load();
                }
                if (part->empty()) {
                    // Asked only once the stop was sent: the server's recording
                    // was then finite, and an empty part is its end.
                    if (asked.stopSent) {
                        complete = true;
                        break;
                    }
                    file.flush();
                    idle();
                }
            }
        } catch (...) {
            failure = std::current_exception();
            keepWholeRecords();
        }
        inFlight.clear();
        ended.store(true);
    }

    // Once the download ended early, what it keeps is on disk at once rather
    // than at Stop: a process killed in between leaves every kept record, and
    // the size shown is what the file keeps, never what passed a limit.
    void keepWholeRecords() noexcept
    {
        try {
            file.flush();
        } catch (...) {
            // The write failure that ended the download, or a new one: the file
            // is cut back to its whole records below either way.
        }
        const long long wholeBytes = records.wholeBytesWithin(file.writtenBytes());
        if (wholeBytes < file.writtenBytes()) {
            try {
                file.cut(wholeBytes);
            } catch (...) {
                // finish() tries again and reports it.
            }
        }
        byteCount.store(wholeBytes);
    }

    // Writes the part's whole records: the file holds whole records only, also
    // when the process is killed outright. The bytes of a record still coming
    // wait in `held`; past the file's size limit nothing more is kept.
    void keep(const std::string& part)
    {
        // Followed first: a write that fails half-way is cut back by it.
        records.feed(part.data(), part.size());
        const long long seenBytes = byteCount.load() + static_cast<long long>(part.size());
        const long long upTo = records.wholeBytesWithin(std::min(seenBytes, limitBytes));
        const auto toWrite = static_cast<std::size_t>(upTo - givenBytes);
        const std::size_t fromHeld = std::min(held.size(), toWrite);
        file.write(held.data(), fromHeld);
        file.write(part.data(), toWrite - fromHeld);
        held.erase(0, fromHeld);
        held.append(part, toWrite - fromHeld, std::string::npos);
        givenBytes = upTo;
        records.forget(file.writtenBytes());
        if (seenBytes > limitBytes) {
            std::ostringstream text;
            text << "PacketDump: the recording passed the file size limit of " << limitBytes << " bytes";
            throw DomainError(text.str());
        }
        byteCount.store(seenBytes);
        if (records.partialBytes() > MaxRecordBytes) {
            std::ostringstream text;
            text << "PacketDump: the recording holds a record longer than " << MaxRecordBytes << " bytes at offset "
                 << records.wholeBytes() << ", which no pcap reader takes";
            throw TechnicalError(text.str());
        }
    }

    // Keeps one part asked for, and PartsInFlight while the server has a
    // backlog, so that it prepares the next parts while this thread writes.
    void askForParts()
    {
        using Part = DumpWire::DownloadPart;
        while (inFlight.empty() || (backlog && inFlight.size() < PartsInFlight)) {
            const bool stopSent = stopRequested.load();
            inFlight.push_back(
                Asked{client.do_send_async<Part>(Part::argument_type(id, nextOffset, PartLimitBytes)), stopSent});
            nextOffset += PartLimitBytes;
        }
    }

    // The part asked for by `reply`; nothing once the download was given up.
    std::optional<std::string> awaitPart(Korbalux::RPC::Future<std::string>& reply)
    {
        using Part = DumpWire::DownloadPart;
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(PartAnswerLimitSeconds);
        while (!reply.wait_for(WaitSlice)) {
            if (abandoned.load()) {
                return std::nullopt;
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                std::ostringstream text;
                text << "PacketDump: no answer to \"" << Korbalux::Communication::GetTypeName<Part>() << "\" within "
                     << PartAnswerLimitSeconds << " s";
                throw TechnicalError(text.str());
            }
        }
        std::string part = reply.get();
        if (part.size() > static_cast<std::size_t>(PartLimitBytes)) {
            std::ostringstream text;
            text << "PacketDump: the server sent a part of " << part.size() << " bytes, more than the "
                 << PartLimitBytes << " asked for";
            throw TechnicalError(text.str());
        }
        return part;
    }

    void idle()
    {
        const auto until = std::chrono::steady_clock::now() + IdlePause;
        while (!stopRequested.load() && !abandoned.load() && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(WaitSlice);
        }
    }

    // A part asked for, and whether the stop was sent before it was.
    struct Asked {
        Korbalux::RPC::Future<std::string> reply;
        bool stopSent;
    };

    const Korbalux::RPC::Client& client;
    const Korbalux::RPC::RemoteId id;
    Detail::OwnerOnlyFile file;
    const long long limitBytes;
    // The thread's own.
    std::deque<Asked> inFlight;
    long long nextOffset = 0;
    bool backlog = false;
    Detail::PcapRecordBoundary records;
    // Bytes of the recording handed to the file, and those after them that
    // wait for the rest of their record.
    long long givenBytes = 0;
    std::string held;
    std::atomic<long long> byteCount{0};
    std::atomic<bool> stopRequested{false};
    std::atomic<bool> abandoned{false};
    std::atomic<bool> ended{false};
    // Written by the thread before it ends, read after the join.
    std::exception_ptr failure;
    bool complete = false;
    // The API thread's own.
    bool began = false;
    bool finished = false;
    long long keptBytes = 0;
    std::thread thread;
};

struct PacketDump::Impl {
    explicit Impl(BurstmillInterface& interface) : interface(interface) {}

    BurstmillInterface& interface;
    long long fileSizeLimitBytes = PacketDump::DefaultFileSizeLimitBytes;
    long long lastKnownSizeBytes = 0;
    std::string filter;
    int snapshotLengthBytes = 0;
    std::string fileName;
    // Last: goes first, so a running thread is joined while the rest still exists.
    std::unique_ptr<Download> download;
};

PacketDump::PacketDump(BurstmillInterface& interface)
    : AbstractObject(interface, "PacketDump"),
      Korbalux::RPC::ClientObject<PacketDump>(interface.getClient(), CreateOnServer(interface)),
      fImpl(std::make_unique<Impl>(interface))
{
    try {
        fImpl->filter = RemoteGet<DumpWire::GetFilter>(*this);
        fImpl->snapshotLengthBytes = Checks::NotNegative<DumpWire::GetSnapshotLength>(
            getClient(), RemoteGet<DumpWire::GetSnapshotLength>(*this), "snapshot length");
    } catch (...) {
        // Nobody will hold this dump: the server's one would stay for the connection's life.
        getClient().send_no_return<DumpWire::Destroy>(getRemoteId());
        throw;
    }
}

PacketDump::~PacketDump() = default;

bool PacketDump::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& PacketDump::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<PacketDump>({
        {"SnapshotLength", &PacketDump::SnapshotLengthGet},
        {"Filter", &PacketDump::FilterGet},
        {"Status", [](const PacketDump& self) { return std::string(self.fImpl->download ? "Active" : "Inactive"); }},
        {"Size",
         [](const PacketDump& self) {
             std::ostringstream text;
             text << DataSize(self.FileSizeGet());
             return text.str();
         }},
        {"File", &PacketDump::FileNameGet},
    });
    return table;
}

bool PacketDump::Finalize()
{
    if (fImpl) {
        std::exception_ptr failure;
        if (std::unique_ptr<Download> download = std::move(fImpl->download)) {
            if (!download->stopRequested.load()) {
                getClient().send_no_return<DumpWire::Stop>(getRemoteId());
            }
            // Destruction does not wait for the rest of the recording: the
            // download is given up, and its file keeps its whole records.
            download->abandon();
            try {
                download->finish();
            } catch (...) {
                // The download's own failure, if any, is the one to report.
            }
            failure = download->failure;
        }
        getClient().send_no_return<DumpWire::Destroy>(getRemoteId());
        fImpl.reset();
        if (failure) {
            // Reported by the owner's deleter.
            AbstractObject::Finalize();
            std::rethrow_exception(failure);
        }
    }
    return AbstractObject::Finalize();
}

int PacketDump::SnapshotLengthGet() const { return fImpl->snapshotLengthBytes; }

void PacketDump::SnapshotLengthSet(int lengthBytes)
{
    SendThenKeep<DumpWire::SetSnapshotLength>(*this, fImpl->snapshotLengthBytes, lengthBytes);
}

long long PacketDump::FileSizeLimitGet() const { return fImpl->fileSizeLimitBytes; }

void PacketDump::FileSizeLimitSet(long long limitBytes)
{
    if (limitBytes < FileHeaderBytes) {
        throw PrivateExceptions::OutOfRange("file size limit " + std::to_string(limitBytes) +
                                            " bytes, below the pcap file header's " + std::to_string(FileHeaderBytes));
    }
    fImpl->fileSizeLimitBytes = limitBytes;
}

std::string PacketDump::FilterGet() const { return fImpl->filter; }

void PacketDump::FilterSet(const std::string& filter)
{
    SendThenKeep<DumpWire::SetFilter>(*this, fImpl->filter, filter);
}

void PacketDump::Start(const std::string& fileName)
{
    if (fImpl->download) {
        return;
    }
    auto download = std::make_unique<Download>(getClient(), getRemoteId(), fileName, fImpl->fileSizeLimitBytes);
    getClient().send<DumpWire::Start>(getRemoteId());
    try {
        // The name shows the recording from now on, whatever ends the process.
        download->file.place();
        download->begin();
    } catch (...) {
        getClient().send_no_return<DumpWire::Stop>(getRemoteId());
        throw;
    }
    fImpl->download = std::move(download);
    fImpl->fileName = fileName;
}

void PacketDump::Stop()
{
    if (!fImpl->download) {
        return;
    }
    std::unique_ptr<Download> download = std::move(fImpl->download);
    // Sent before the thread learns of it, so that the part it then asks for
    // reaches the server after the stop.
    if (!download->stopRequested.load()) {
        getClient().send_no_return<DumpWire::Stop>(getRemoteId());
        download->requestStop();
    }
    bool interrupted = false;
    try {
        download->awaitEnd();
    } catch (const Korbalux::RPC::WaitInterrupted&) {
        interrupted = true;
    }
    fImpl->lastKnownSizeBytes = download->byteCount.load();
    long long keptBytes = -1;
    std::exception_ptr closeFailure;
    try {
        keptBytes = download->finish();
        fImpl->lastKnownSizeBytes = keptBytes;
    } catch (...) {
        closeFailure = std::current_exception();
    }
    if (interrupted) {
        throw Korbalux::RPC::WaitInterrupted();
    }
    // What ended the download early is what the caller learns, with where the
    // file was cut.
    const std::exception_ptr failure = download->failure;
    if (!failure) {
        if (closeFailure) {
            std::rethrow_exception(closeFailure);
        }
        return;
    }
    std::ostringstream note;
    note << "; the download ended early: " << download->file.name();
    if (keptBytes >= 0) {
        note << " keeps its first " << keptBytes << " bytes, up to its last whole record";
    } else {
        note << " could not be cut at its last whole record";
    }
    RethrowNoted(failure, note.str());
}

std::string PacketDump::FileNameGet() const { return fImpl->fileName; }

long long PacketDump::FileSizeGet() const
{
    if (fImpl->download) {
        fImpl->lastKnownSizeBytes = fImpl->download->byteCount.load();
    }
    return fImpl->lastKnownSizeBytes;
}

BurstmillServer* PacketDump::ServerGet() { return &fImpl->interface.GetPhysicalInterface().GetBurstmillServer(); }

BurstmillInterface* PacketDump::GetBurstmillInterface() { return &fImpl->interface; }

} // namespace API
