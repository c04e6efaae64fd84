// Arbitrary bytes into the direct decoder and into the protobuf library's parser
// with the conversion it replaced: both must accept the same inputs and give
// the same tree.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "rpc/Serialization.h"
#include "rpc/detail/ProtobufDecode.h"

namespace {

// Two trees are equal exactly when their encodings are: the encoding is a
// function of kinds, counts and element bits only.
std::string decoded(const std::string& bytes, void (*decode)(const std::string&, Korbalux::RPC::RecursiveAttribute&))
{
    Korbalux::RPC::RecursiveAttribute tree;
    try {
        decode(bytes, tree);
    } catch (const std::runtime_error&) {
        return "failed";
    }
    return "decoded " + Korbalux::RPC::Serialize(tree);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    void (*const direct)(const std::string&, Korbalux::RPC::RecursiveAttribute&) = Korbalux::RPC::Deserialize;
    if (decoded(bytes, direct) != decoded(bytes, Korbalux::RPC::Detail::DeserializeWithProtobuf)) {
        __builtin_trap();
    }
    return 0;
}
