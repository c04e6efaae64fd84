#include "rpc/Serialization.h"

#include <google/protobuf/stubs/common.h>
#include <google/protobuf/wire_format_lite.h>

#include <cstring>
#include <stdexcept>

#include "PbMessage.pb.h"
#include "rpc/WireDecoder.h"

namespace Korbalux::RPC {

namespace {

using google::protobuf::internal::WireFormatLite;

// ---- Encoding ------------------------------------------------------------------
//
// The tree is written straight into the output, byte for byte what the protobuf
// library writes for the equivalent PbMessage: `type` first, then the one field
// that carries the node's elements (fields in number order), numbers packed and
// written only when there are some, one entry per string. Building that message
// first would cost more than the encoding itself for a reply of 10,000 records,
// and a copy of every string. A first pass sizes each node (nested messages
// carry their length before their body); the second writes.

constexpr std::uint8_t tag(int field, WireFormatLite::WireType wireType)
{
    return static_cast<std::uint8_t>(WireFormatLite::MakeTag(field, wireType));
}

// The tags the encoder writes (every number packed).
constexpr std::uint8_t kWrittenTypeTag = tag(PbMessage::kTypeFieldNumber, WireFormatLite::WIRETYPE_VARINT);
constexpr std::uint8_t kWrittenListTag = tag(PbMessage::kListFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint8_t kWrittenInt32Tag =
    tag(PbMessage::kInt32ValueFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint8_t kWrittenInt64Tag =
    tag(PbMessage::kInt64ValueFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint8_t kWrittenDoubleTag =
    tag(PbMessage::kDoubleValueFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);
constexpr std::uint8_t kWrittenStringTag =
    tag(PbMessage::kStringValueFieldNumber, WireFormatLite::WIRETYPE_LENGTH_DELIMITED);

// The type values are 1 to 5: one varint byte each.
constexpr std::size_t kTypeFieldBytes = 2;

// Negative int32 and int64 values are sign-extended to ten-byte varints.
std::size_t varintSize(std::uint64_t value)
{
    std::size_t size = 1;
    while (value >= 0x80) {
        value >>= 7;
        ++size;
    }
    return size;
}

std::size_t lengthDelimitedSize(std::size_t bodyBytes) { return 1 + varintSize(bodyBytes) + bodyBytes; }

template <typename T>
std::size_t packedVarintBytes(const std::vector<T>& values)
{
    std::size_t bytes = 0;
    for (T value : values) {
        bytes += varintSize(static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
    }
    return bytes;
}

// Sizes of the message bodies, one per node in pre-order.
class Sizer {
public:
    explicit Sizer(std::vector<std::size_t>& sizes) : sizes_(sizes) {}

    void operator()(const std::vector<int>& v) { record(kTypeFieldBytes + packedSize(packedVarintBytes(v))); }
    void operator()(const std::vector<long long>& v) { record(kTypeFieldBytes + packedSize(packedVarintBytes(v))); }
    void operator()(const std::vector<double>& v) { record(kTypeFieldBytes + packedSize(8 * v.size())); }
    void operator()(const std::vector<std::string>& v)
    {
        std::size_t bytes = kTypeFieldBytes;
        for (const std::string& s : v) {
            bytes += lengthDelimitedSize(s.size());
        }
        record(bytes);
    }
    void operator()(const std::vector<RecursiveAttribute>& children)
    {
        const std::size_t index = sizes_.size();
        sizes_.push_back(0);
        std::size_t bytes = kTypeFieldBytes;
        for (const RecursiveAttribute& child : children) {
            Sizer sizer(sizes_);
            RecursiveAttribute::GenericVisitorWrapper<Sizer> wrapper(sizer);
            child.apply(wrapper);
            bytes += lengthDelimitedSize(sizer.size_);
        }
        sizes_[index] = size_ = bytes;
    }

private:
    static std::size_t packedSize(std::size_t bodyBytes) { return bodyBytes == 0 ? 0 : lengthDelimitedSize(bodyBytes); }
    void record(std::size_t bytes) { sizes_.push_back(size_ = bytes); }

    std::vector<std::size_t>& sizes_;
    std::size_t size_ = 0;
};

// Writes each node after the sizes the Sizer recorded. The write position is a
// local pointer in every step: a char written through a pointer held by reference
// could alias that pointer, which would force a reload for every byte.
class Composer {
public:
    Composer(char* out, const std::size_t* sizes) : out_(out), sizes_(sizes) {}

    void operator()(const std::vector<int>& v) { packedVarints(PbMessage::INT32, kWrittenInt32Tag, v); }
    void operator()(const std::vector<long long>& v) { packedVarints(PbMessage::INT64, kWrittenInt64Tag, v); }
    void operator()(const std::vector<double>& v)
    {
        ++sizes_;
        char* p = type(out_, PbMessage::DOUBLE);
        if (!v.empty()) {
            *p++ = static_cast<char>(kWrittenDoubleTag);
            p = varint(p, 8 * v.size());
            for (double value : v) {
                // Little-endian IEEE 754, as on this platform.
                std::memcpy(p, &value, 8);
                p += 8;
            }
        }
        out_ = p;
    }
    void operator()(const std::vector<std::string>& v)
    {
        ++sizes_;
        char* p = type(out_, PbMessage::STRING);
        for (const std::string& s : v) {
            *p++ = static_cast<char>(kWrittenStringTag);
            p = varint(p, s.size());
            std::memcpy(p, s.data(), s.size());
            p += s.size();
        }
        out_ = p;
    }
    void operator()(const std::vector<RecursiveAttribute>& children)
    {
        ++sizes_;
        out_ = type(out_, PbMessage::LIST);
        for (const RecursiveAttribute& child : children) {
            *out_++ = static_cast<char>(kWrittenListTag);
            out_ = varint(out_, *sizes_);
            Composer composer(out_, sizes_);
            RecursiveAttribute::GenericVisitorWrapper<Composer> wrapper(composer);
            child.apply(wrapper);
            out_ = composer.out_;
            sizes_ = composer.sizes_;
        }
    }

    char* end() const { return out_; }

private:
    static char* varint(char* p, std::uint64_t value)
    {
        while (value >= 0x80) {
            *p++ = static_cast<char>(value | 0x80);
            value >>= 7;
        }
        *p++ = static_cast<char>(value);
        return p;
    }
    static char* type(char* p, PbMessage::Type value)
    {
        p[0] = static_cast<char>(kWrittenTypeTag);
        p[1] = static_cast<char>(value);
        return p + 2;
    }
    template <typename T>
    void packedVarints(PbMessage::Type kind, std::uint8_t fieldTag, const std::vector<T>& v)
    {
        ++sizes_;
        char* p = type(out_, kind);
        if (!v.empty()) {
            *p++ = static_cast<char>(fieldTag);
            p = varint(p, packedVarintBytes(v));
            for (T value : v) {
                p = varint(p, static_cast<std::uint64_t>(static_cast<std::int64_t>(value)));
            }
        }
        out_ = p;
    }

    char* out_;
    const std::size_t* sizes_;
};

// Frees the schema registered with the protobuf library at process exit.
struct Cleanup {
    ~Cleanup() { google::protobuf::ShutdownProtobufLibrary(); }
} cleanup;

} // namespace

std::string Serialize(const RecursiveAttribute& tree)
{
    std::vector<std::size_t> sizes;
    Sizer sizer(sizes);
    RecursiveAttribute::GenericVisitorWrapper<Sizer> sizeWrapper(sizer);
    tree.apply(sizeWrapper);

    std::string bytes(sizes.front(), '\0');
    Composer composer(bytes.data(), sizes.data());
    RecursiveAttribute::GenericVisitorWrapper<Composer> wrapper(composer);
    tree.apply(wrapper);
    if (composer.end() != bytes.data() + bytes.size()) {
        throw std::logic_error("Serialize: encoded size differs from the computed size");
    }
    return bytes;
}

void Deserialize(const std::string& bytes, RecursiveAttribute& out) { out = DecodeWireTree(bytes); }

RecursiveAttribute Deserialize(const std::string& bytes)
{
    RecursiveAttribute tree;
    Deserialize(bytes, tree);
    return tree;
}

} // namespace Korbalux::RPC
