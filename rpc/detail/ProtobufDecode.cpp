#include "rpc/detail/ProtobufDecode.h"

#include <google/protobuf/arena.h>
#include <google/protobuf/io/coded_stream.h>

#include <cstddef>
#include <iterator>
#include <stdexcept>

#include "PbMessage.pb.h"
#include "rpc/WireLimits.h"

namespace Korbalux::RPC::Detail {

namespace {

template <typename T, typename Field>
std::vector<T> copyField(const Field& field)
{
    return std::vector<T>(field.begin(), field.end());
}

// The message is a temporary of the caller: its strings are moved, not copied.
RecursiveAttribute DecomposePbMessage(PbMessage& message)
{
    switch (message.type()) {
    case PbMessage::LIST: {
        std::vector<RecursiveAttribute> children;
        children.reserve(static_cast<std::size_t>(message.list_size()));
        for (PbMessage& child : *message.mutable_list()) {
            children.push_back(DecomposePbMessage(child));
        }
        return RecursiveAttribute(std::move(children));
    }
    case PbMessage::INT32:
        return RecursiveAttribute(copyField<int>(message.int32value()));
    case PbMessage::INT64:
        return RecursiveAttribute(copyField<long long>(message.int64value()));
    case PbMessage::DOUBLE:
        return RecursiveAttribute(copyField<double>(message.doublevalue()));
    case PbMessage::STRING: {
        auto& field = *message.mutable_stringvalue();
        return RecursiveAttribute(
            std::vector<std::string>(std::make_move_iterator(field.begin()), std::make_move_iterator(field.end())));
    }
    }
    throw std::logic_error("Invalid PbMessage type.");
}

} // namespace

void DeserializeWithProtobuf(const std::string& bytes, RecursiveAttribute& out)
{
    // The size is checked before the stream is built: the stream counts its
    // buffer size in an int.
    if (bytes.size() > kMaxDecodedPayloadBytes) {
        throw std::runtime_error("Failed to deserialize message.");
    }
    google::protobuf::Arena arena;
    PbMessage& message = *google::protobuf::Arena::CreateMessage<PbMessage>(&arena);

    google::protobuf::io::CodedInputStream input(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                 static_cast<int>(bytes.size()));
    input.SetTotalBytesLimit(static_cast<int>(kMaxDecodedPayloadBytes));
    input.SetRecursionLimit(kMaxMessageNestingDepth);
    // The partial parse plus our own required-field check keeps the protobuf
    // library from writing a line to stderr for every malformed message.
    if (!message.ParsePartialFromCodedStream(&input) || !input.ConsumedEntireMessage() || !message.IsInitialized()) {
        throw std::runtime_error("Failed to deserialize message.");
    }
    out = DecomposePbMessage(message);
}

} // namespace Korbalux::RPC::Detail
