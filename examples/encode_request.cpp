// Shows what one remote call looks like on the wire: the request
// "Port.SetMDL" for port 42 with a maximum frame length of 1514 bytes, as a
// value tree, as PbMessage bytes, and as the framed message a client sends.
//
// Run: build/examples/encode_request after `make build` (the tests run it too)
#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#include "rpc/MessageFraming.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "rpc/Serialization.h"

namespace {

void PrintHex(const char* title, std::string_view bytes)
{
    std::printf("%s (%zu bytes):\n", title, bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        std::printf("%02X%s", static_cast<unsigned char>(bytes[i]), (i % 16 == 15) ? "\n" : " ");
    }
    if (bytes.size() % 16 != 0) {
        std::printf("\n");
    }
}

} // namespace

int main()
{
    using namespace Korbalux::RPC;
    try {
        // A request is LIST[STRING command name, argument tree]; this command's
        // arguments are the port's id and the new length.
        const RemoteId port(42LL);
        const RecursiveAttribute arguments = Pack(std::vector<RecursiveAttribute>{port.pack(), Pack(1514)});
        const RecursiveAttribute request =
            Pack(std::vector<RecursiveAttribute>{Pack(std::string("Port.SetMDL")), arguments});

        std::printf("Request tree: LIST[STRING \"Port.SetMDL\", LIST[INT64 42, INT32 1514]]\n\n");
        const std::string payload = Serialize(request);
        PrintHex("PbMessage payload", payload);

        const MessageProtocol::Message frame(payload);
        std::printf("\nFrame header: version %u, flags %u, message id %u, total length %u\n",
                    static_cast<unsigned>(static_cast<unsigned char>(frame.data[0])),
                    static_cast<unsigned>(frame.flags()), frame.id(), frame.totalLength());
        PrintHex("Framed message", frame.data);

        // The server side decodes the same bytes back into the same tree.
        const RecursiveAttribute decoded = Deserialize(std::string(frame.payload()));
        std::printf("\nDecoded again: %s\n", Serialize(decoded) == payload ? "identical tree" : "DIFFERENT tree");
        return Serialize(decoded) == payload ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "encode_request failed: %s\n", e.what());
        return 1;
    }
}
