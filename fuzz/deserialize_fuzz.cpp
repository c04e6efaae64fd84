// Peer bytes into the value-tree decoder. Whatever decodes must encode again
// and decode to the same encoding.
#include <cstdint>
#include <stdexcept>
#include <string>

#include "rpc/Serialization.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    Korbalux::RPC::RecursiveAttribute tree;
    try {
        Korbalux::RPC::Deserialize(bytes, tree);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string encoded = Korbalux::RPC::Serialize(tree);
    if (Korbalux::RPC::Serialize(Korbalux::RPC::Deserialize(encoded)) != encoded) {
        __builtin_trap();
    }
    return 0;
}
