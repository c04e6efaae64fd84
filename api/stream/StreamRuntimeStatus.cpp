#include "api/stream/StreamRuntimeStatus.h"

#include "api/core/EnumNames.h"
#include "api/core/EnumWire.h"
#include "api/stream/Stream.h"
#include "rpc/Client.h"

namespace API {

namespace {

using Korbalux::Communication::Stream::GetRuntimeStatus;
using Korbalux::Communication::Stream::RuntimeStatusId;
using Korbalux::Communication::Stream::RuntimeStatusResult;

using TransmitStatus = StreamRuntimeStatus::transmit_status;
using ErrorStatus = StreamRuntimeStatus::transmit_error_status;
using ErrorSource = StreamRuntimeStatus::transmit_error_source;

constexpr Detail::EnumName<TransmitStatus> kStatusNames[] = {
    {TransmitStatus::UNKNOWN, "UnknownTransmitStatus"},
    {TransmitStatus::INACTIVE, "Inactive"},
    {TransmitStatus::ACTIVE, "Active"},
};
constexpr Detail::EnumName<ErrorStatus> kErrorStatusNames[] = {
    {ErrorStatus::UNKNOWN, "UnknownErrorStatus"},
    {ErrorStatus::NONE, "None"},
    {ErrorStatus::OUT_OF_RESOURCES, "OutOfResources"},
};
constexpr Detail::EnumName<ErrorSource> kErrorSourceNames[] = {
    {ErrorSource::UNKNOWN, "UnknownErrorSource"},
    {ErrorSource::NONE, "None"},
    {ErrorSource::INTERFACE_HARDWARE, "Interface"},
    {ErrorSource::SCHEDULING_CONFLICT, "SchedulingConflict"},
    {ErrorSource::TXUSER, "TxUser"},
};

namespace Wire = Korbalux::Communication::Stream;

constexpr Detail::EnumWire<ErrorStatus, Wire::TransmitErrorStatus> kWireErrorStatuses[] = {
    {ErrorStatus::NONE, Wire::TransmitErrorStatus::None},
    {ErrorStatus::OUT_OF_RESOURCES, Wire::TransmitErrorStatus::OutOfResources},
};
constexpr Detail::EnumWire<ErrorSource, Wire::TransmitErrorSource> kWireErrorSources[] = {
    {ErrorSource::NONE, Wire::TransmitErrorSource::None},
    {ErrorSource::INTERFACE_HARDWARE, Wire::TransmitErrorSource::InterfaceHardware},
    {ErrorSource::SCHEDULING_CONFLICT, Wire::TransmitErrorSource::SchedulingConflict},
    {ErrorSource::TXUSER, Wire::TransmitErrorSource::TxUser},
};

RuntimeStatusResult Fetch(const Stream& stream)
{
    return stream.getClient().send<GetRuntimeStatus>(stream.getRemoteId());
}

} // namespace

StreamRuntimeStatus::StreamRuntimeStatus(Stream& stream)
    : AbstractRefreshableResult(stream, "StreamRuntimeStatus", stream.getClient()),
      fStream(stream),
      fRecord(Fetch(stream))
{
}

StreamRuntimeStatus::~StreamRuntimeStatus() = default;

bool StreamRuntimeStatus::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& StreamRuntimeStatus::DescriptionAttributes() const
{
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<StreamRuntimeStatus>({
        {"Refresh timestamp", &StreamRuntimeStatus::RefreshTimestampGet},
        {"Status", &StreamRuntimeStatus::StatusGet},
        {"ErrorStatus", &StreamRuntimeStatus::ErrorStatusGet},
        {"ErrorSource", &StreamRuntimeStatus::ErrorSourceGet},
    });
    return table;
}

bool StreamRuntimeStatus::Finalize() { return AbstractObject::Finalize(); }

void StreamRuntimeStatus::RefreshImpl() { AcceptResult(Fetch(fStream)); }

void StreamRuntimeStatus::AppendToBatch(BatchType& batch) { batch.append(fStream.getRemoteId()); }

void StreamRuntimeStatus::AcceptResult(const RuntimeStatusResult& record) { fRecord = record; }

int StreamRuntimeStatus::ValueOf(RuntimeStatusId key) const
{
    const auto entry = fRecord.status.find(key);
    return entry == fRecord.status.end() ? 0 : entry->second;
}

StreamRuntimeStatus::transmit_status StreamRuntimeStatus::StatusGet() const
{
    switch (ValueOf(RuntimeStatusId::TransmitStatus)) {
    case 1:
        return TransmitStatus::INACTIVE;
    case 2:
        return TransmitStatus::ACTIVE;
    default:
        return TransmitStatus::UNKNOWN;
    }
}

StreamRuntimeStatus::transmit_error_status StreamRuntimeStatus::ErrorStatusGet() const
{
    const auto wire = static_cast<Wire::TransmitErrorStatus>(ValueOf(RuntimeStatusId::TransmitErrorStatus));
    return Detail::FindFromWire(kWireErrorStatuses, wire).value_or(ErrorStatus::UNKNOWN);
}

StreamRuntimeStatus::transmit_error_source StreamRuntimeStatus::ErrorSourceGet() const
{
    const auto wire = static_cast<Wire::TransmitErrorSource>(ValueOf(RuntimeStatusId::TransmitErrorSource));
    return Detail::FindFromWire(kWireErrorSources, wire).value_or(ErrorSource::UNKNOWN);
}

long long StreamRuntimeStatus::RefreshTimestampGet() const { return fRecord.refreshTimestamp; }

std::string ConvertRuntimeTransmitStatus(StreamRuntimeStatus::transmit_status status)
{
    return Detail::EnumToName(kStatusNames, status);
}

std::string ConvertRuntimeTransmitErrorStatus(StreamRuntimeStatus::transmit_error_status status)
{
    return Detail::EnumToName(kErrorStatusNames, status);
}

std::string ConvertRuntimeTransmitErrorSource(StreamRuntimeStatus::transmit_error_source source)
{
    return Detail::EnumToName(kErrorSourceNames, source);
}

std::ostream& operator<<(std::ostream& out, StreamRuntimeStatus::transmit_status status)
{
    return out << ConvertRuntimeTransmitStatus(status);
}

std::ostream& operator<<(std::ostream& out, StreamRuntimeStatus::transmit_error_status status)
{
    return out << ConvertRuntimeTransmitErrorStatus(status);
}

std::ostream& operator<<(std::ostream& out, StreamRuntimeStatus::transmit_error_source source)
{
    return out << ConvertRuntimeTransmitErrorSource(source);
}

} // namespace API
