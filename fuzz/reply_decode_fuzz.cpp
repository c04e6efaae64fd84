// A server's reply as the library reads it: the first two bytes pick a command of
// either server's catalogue (traffic server or Hubstead; capture frames, device and
// network records, packet-dump parts, result records, DHCP and
// PPP replies, ...), the rest is its reply payload, decoded into the command's
// result type; a batched command's payload is also read as its "/Batch" reply,
// a list of records, both by the record reader and whole. The bound a command
// declares on its lists is counted on the raw bytes first, as the client counts
// it (for a batched reply: on each record, and the records themselves). A reply
// may be refused only as an RPC exception (a malformed reply, or the remote
// exception it carries).
#include <cstdint>
#include <string>
#include <vector>

#include "communication/commands/Catalogue.h"
#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/Client.h"
#include "rpc/RecordDecoding.h"
#include "rpc/ReplyBound.h"
#include "rpc/ReplyDecoding.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // A command both servers serve comes twice: it is only picked more often.
    using Catalogue = Korbalux::Communication::ConcatCommandLists<Korbalux::Communication::Catalogue,
                                                                  Korbalux::Communication::HubsteadCatalogue>;
    if (size < 2) {
        return 0;
    }
    const std::size_t picked = (std::size_t{data[0]} << 8 | data[1]) % Catalogue::size;
    const std::string payload(reinterpret_cast<const char*>(data) + 2, size - 2);
    std::size_t index = 0;
    Korbalux::Communication::ForEachCommand(Catalogue{}, [&]<typename Cmd>() {
        if (index++ == picked) {
            using Record = typename Cmd::result_type;
            const std::string& name = Korbalux::Communication::GetTypeName<Cmd>();
            const Korbalux::RPC::ReplyListBound* bound = Korbalux::RPC::Detail::ReplyBoundOf<Cmd, Record>();
            try {
                Korbalux::RPC::DecodeReply<Record>(name, payload, &Korbalux::RPC::Client::DefaultExceptionMapper,
                                                   bound);
            } catch (const Korbalux::RPC::Exception&) {
            }
            if constexpr (Cmd::batched) {
                Korbalux::RPC::BatchedReplyRecordCount(payload);
                if (bound != nullptr) {
                    Korbalux::RPC::BatchedReplyBoundProblem(payload, *bound);
                }
                if constexpr (Korbalux::RPC::Canonical::Readable<Record>) {
                    Korbalux::RPC::Canonical::TryReadEach<Record>(payload, Korbalux::RPC::Client::kResultSuccess,
                                                                  [](std::size_t, const Record&) {});
                }
                try {
                    Korbalux::RPC::DecodeReply<std::vector<Record>>(name + "/Batch", payload,
                                                                    &Korbalux::RPC::Client::DefaultExceptionMapper);
                } catch (const Korbalux::RPC::Exception&) {
                }
            }
        }
    });
    return 0;
}
