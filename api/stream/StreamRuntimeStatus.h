#pragma once

// Whether a stream is transmitting now, and whether and why it stopped on an
// error, as Stream.StatusGet returns it: the status the server last reported,
// fetched anew by Refresh (or Burstmill.ResultsRefresh).
//
// The getters read that record and send nothing; the record is fetched when the
// object is made, on every Refresh (also the one DescriptionGet runs), and in
// bulk by the batched refresh (one "Stream.GetRuntimeStatus/Batch" per server
// for many streams).
//
// Owned by its stream (Stream::StatusGet), which makes it on first use and
// keeps it for its own life. Threads: the interpreter's thread only.

#include <map>
#include <memory>
#include <ostream>
#include <string>

#include "api/core/Proxy.h"
#include "api/core/RefreshableResult.h"
#include "communication/commands/Stream.h"

namespace API {

class Stream;

class StreamRuntimeStatus
    : public AbstractRefreshableResult,
      private RefreshableResultImpl<StreamRuntimeStatus, Korbalux::Communication::Stream::GetRuntimeStatus>,
      public proxy::Proxiable<StreamRuntimeStatus> {
public:
    enum class transmit_status : int {
        UNKNOWN = -1,
        INACTIVE = 0,
        ACTIVE = 1,
    };
    enum class transmit_error_status : int {
        UNKNOWN = -1,
        NONE = 0,
        OUT_OF_RESOURCES = 1,
    };
    enum class transmit_error_source : int {
        UNKNOWN = -1,
        NONE = 0,
        INTERFACE_HARDWARE = 1,
        SCHEDULING_CONFLICT = 2,
        TXUSER = 3,
    };

    // Fetches the first record ("Stream.GetRuntimeStatus", awaited); its error
    // propagates and nothing is made.
    explicit StreamRuntimeStatus(Stream& stream);
    ~StreamRuntimeStatus() override;

    bool Initialize() override;
    // Description attributes: "Refresh timestamp", "Status", "ErrorStatus", "ErrorSource".
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing: the server keeps no object of its own for the status.
    bool Finalize() override;
    // Replaces the whole record once a reply was decoded completely; any error
    // (server, result code, connection, a malformed record) keeps the old one.
    void RefreshImpl() override;

    // Whether the stream is sending: ACTIVE or INACTIVE (UNKNOWN for a server
    // value outside the known ones), as of the last refresh; sends nothing.
    transmit_status StatusGet() const;
    // Whether sending failed: NONE or OUT_OF_RESOURCES (UNKNOWN for a server
    // value outside the known ones), as of the last refresh; sends nothing.
    transmit_error_status ErrorStatusGet() const;
    // Where a sending error came from: NONE, INTERFACE_HARDWARE,
    // SCHEDULING_CONFLICT or TXUSER (UNKNOWN for a server value outside the
    // known ones), as of the last refresh; sends nothing.
    transmit_error_source ErrorSourceGet() const;
    // The server's time of the record, nanoseconds since the epoch; sends
    // nothing.
    long long RefreshTimestampGet() const;

private:
    friend class RefreshableResultImpl<StreamRuntimeStatus, Korbalux::Communication::Stream::GetRuntimeStatus>;

    void AppendToBatch(BatchType& batch);
    void AcceptResult(const Korbalux::Communication::Stream::RuntimeStatusResult& record);
    // The server's value of `key`; 0 when the record lacks it.
    int ValueOf(Korbalux::Communication::Stream::RuntimeStatusId key) const;

    Stream& fStream;
    Korbalux::Communication::Stream::RuntimeStatusResult fRecord;
};

// The texts "UnknownTransmitStatus", "Inactive", "Active"; "UnknownErrorStatus",
// "None", "OutOfResources"; "UnknownErrorSource", "None", "Interface",
// "SchedulingConflict", "TxUser". A value outside its enumeration throws
// InvalidEnumException of that enumeration.
std::string ConvertRuntimeTransmitStatus(StreamRuntimeStatus::transmit_status status);
std::string ConvertRuntimeTransmitErrorStatus(StreamRuntimeStatus::transmit_error_status status);
std::string ConvertRuntimeTransmitErrorSource(StreamRuntimeStatus::transmit_error_source source);
std::ostream& operator<<(std::ostream& out, StreamRuntimeStatus::transmit_status status);
std::ostream& operator<<(std::ostream& out, StreamRuntimeStatus::transmit_error_status status);
std::ostream& operator<<(std::ostream& out, StreamRuntimeStatus::transmit_error_source source);

} // namespace API
