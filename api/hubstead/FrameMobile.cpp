/*
 * Mirrors one frame that the server makes under a stream: the constructor sends the create command
 * with the stream's id, and the reply becomes the id that later commands carry. The payload is the
 * only setting copied here, and it changes after the server took it. Snapshot, history and time
 * tag are made when first asked for, so clearing has to look whether they exist.
 */
#include "api/hubstead/FrameMobile.h"

#include <memory>
#include <stdexcept>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/LazyChild.h"
#include "api/core/PrivateExceptions.h"
#include "api/core/RemoteSetting.h"
#include "api/frame/FrameTagTx.h"
#include "api/hubstead/StreamMobile.h"
#include "api/results/FrameResultHistory.h"
#include "api/results/FrameResultSnapshot.h"
#include "common/Utils.h"
#include "communication/commands/Frame.h"
#include "communication/commands/RoamlingTraffic.h"
#include "rpc/Client.h"

namespace API {

namespace MobileFrameCommands = Korbalux::Communication::Frame;

namespace {

// ConvertStringToByteString's rules, into a vector; its refusals as the
// ConfigErrors a port's frame raises for the same text.
std::vector<unsigned char> PayloadBytes(const std::string& text)
{
    unsigned char* raw = nullptr;
    unsigned count = 0;
    try {
        count = ConvertStringToByteString(text, &raw);
    } catch (const std::invalid_argument& error) {
        // The converter's standard exceptions are turned into the API's own, with the message
        // kept, so that a script meets the same error types as elsewhere.
        throw PrivateExceptions::InvalidArgumentException(error.what());
    } catch (const std::out_of_range& error) {
        throw PrivateExceptions::OutOfRange(error.what());
    }
    // Owns the converter's array before the vector is allocated, so the array is freed even if
    // that allocation throws. A count of 0 gives an empty vector.
    const std::unique_ptr<unsigned char[]> owned(raw);
    return std::vector<unsigned char>(raw, raw + count);
}

} // namespace

// Fields go last-declared first: the history, the snapshot, then the tag.
struct FrameMobile::Impl {
    explicit Impl(StreamMobile& stream) : stream(&stream) {}

    StreamMobile* const stream;
    std::vector<unsigned char> payload = std::vector<unsigned char>(60, 0);
    LazyChild<FrameTagTx> timeTag;
    LazyChild<FrameResultSnapshot> snapshot;
    LazyChild<FrameResultHistory> history;
};

FrameMobile::FrameMobile(StreamMobile& stream)
    : AbstractObject(stream, "FrameMobile"),
      Korbalux::RPC::ClientObject<FrameMobile>(
          stream.getClient(), stream.getClient().send<MobileFrameCommands::Create>(stream.getRemoteId())),
      fImpl(std::make_unique<Impl>(stream))
{
}

FrameMobile::~FrameMobile() = default;

bool FrameMobile::Initialize() { return AbstractObject::Initialize(); }

const AttributeTable& FrameMobile::DescriptionAttributes() const
{
    // Built once, on the first call, and shared by all frames: it holds the getter, not a value,
    // so each description reads the current payload.
    static const AttributeTable table = AbstractObject::DescriptionAttributes().With<FrameMobile>({
        {"Payload", &FrameMobile::PayloadGet},
    });
    return table;
}

bool FrameMobile::Finalize()
{
    getClient().send_no_return<MobileFrameCommands::Destroy>(getRemoteId());
    return AbstractObject::Finalize();
}

std::string FrameMobile::PayloadGet() const { return ToHexString(fImpl->payload); }

void FrameMobile::PayloadSet(const std::string& bytes)
{
    // Converted before anything is sent, so bad text leaves both the server and the kept payload
    // as they were. "0x01 0x02" becomes the bytes 1 and 2, which PayloadGet then shows as "0102".
    std::vector<unsigned char> payload = PayloadBytes(bytes);
    RemoteSet<MobileFrameCommands::SetPayload>(*this, payload);
    fImpl->payload = std::move(payload);
}

StreamMobile* FrameMobile::StreamGet() const { return fImpl->stream; }

FrameResultSnapshot* FrameMobile::ResultGet()
{
    return fImpl->snapshot.Get([this] { return MakeChildObject<FrameResultSnapshot>(*this); });
}

FrameResultHistory* FrameMobile::ResultHistoryGet()
{
    return fImpl->history.Get([this] { return MakeChildObject<FrameResultHistory>(*this); });
}

FrameTagTx* FrameMobile::FrameTagTimeGet()
{
    return fImpl->timeTag.Get([this] { return MakeChildObject<FrameTagTx>(*this, FrameTagType::TimeStamp); });
}

void FrameMobile::ResultClear()
{
    // The server goes first: if it refuses, the exception leaves the local counters untouched.
    // TryGet only looks, so clearing does not make a history or snapshot nobody asked for.
    getClient().send<MobileFrameCommands::ClearCounters>(getRemoteId());
    if (FrameResultHistory* history = fImpl->history.TryGet()) {
        history->Clear();
    }
    if (FrameResultSnapshot* snapshot = fImpl->snapshot.TryGet()) {
        snapshot->Clear();
    }
}

} // namespace API
