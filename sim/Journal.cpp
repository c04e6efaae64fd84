#include "sim/Journal.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "rpc/CompositePacking.h"
#include "rpc/Serialization.h"

namespace sim {

const std::vector<SecretArgument>& SecretArguments()
{
    // PPP credentials and the RTP and RTCP keys; every one of these commands
    // carries the object's id as argument 0.
    static const std::vector<SecretArgument> table = {
        {"PPP.PAP.SetConfig", 2},     {"PPP.CHAP.SetSecret", 1},    {"RTP.SetInboundSecret", 1},
        {"RTP.SetOutboundSecret", 1}, {"RTCP.SetInboundSecret", 1}, {"RTCP.SetOutboundSecret", 1},
        {"RTP.SetInboundPad", 1},     {"RTP.SetOutboundPad", 1},    {"RTCP.SetInboundPad", 1},
        {"RTCP.SetOutboundPad", 1},
    };
    return table;
}

const std::vector<SecretArgument>& PayloadArguments()
{
    // The bytes a tunnel relays and the text a telnet client sends; argument 0
    // is the socket's or the client's id.
    static const std::vector<SecretArgument> table = {{"TCP.Socket.Send", 1}, {"Telnet.Client.Send", 1}};
    return table;
}

std::string PayloadLengthText(std::size_t bytes) { return "(" + std::to_string(bytes) + " bytes)"; }

namespace {

using Korbalux::RPC::RecursiveAttribute;

RecursiveAttribute Text(std::string text) { return RecursiveAttribute(std::vector<std::string>{std::move(text)}); }

// The length of a STRING payload node, told by the size of its bytes; a node
// of another kind is masked whole.
RecursiveAttribute PayloadLength(const RecursiveAttribute& payload)
{
    try {
        const std::vector<std::string>& texts = payload.values<std::string>();
        std::size_t bytes = 0;
        for (const std::string& text : texts) {
            bytes += text.size();
        }
        return Text(PayloadLengthText(bytes));
    } catch (const std::exception&) {
        return Text(kMaskedText);
    }
}

bool NamesCommand(const std::vector<SecretArgument>& table, std::string_view command)
{
    return std::any_of(table.begin(), table.end(),
                       [command](const SecretArgument& entry) { return entry.command == command; });
}

// Whether `payload` is a request of a command that carries a secret or a
// payload, as this library's encoder writes it: the request's encoding starts
// with that of LIST[STRING command]. One encoded otherwise is masked when read.
bool IsMaskedRequest(std::string_view payload)
{
    static const std::vector<std::string> prefixes = [] {
        std::vector<std::string> all;
        for (const std::vector<SecretArgument>* commands : {&SecretArguments(), &PayloadArguments()}) {
            for (const SecretArgument& entry : *commands) {
                all.push_back(Korbalux::RPC::Serialize(
                    RecursiveAttribute(std::vector<RecursiveAttribute>{Text(std::string(entry.command))})));
            }
        }
        return all;
    }();
    return std::any_of(prefixes.begin(), prefixes.end(),
                       [payload](const std::string& prefix) { return payload.substr(0, prefix.size()) == prefix; });
}

} // namespace

RecursiveAttribute MaskSecrets(std::string_view command, const RecursiveAttribute& arguments)
{
    const bool secret = NamesCommand(SecretArguments(), command);
    const bool payload = NamesCommand(PayloadArguments(), command);
    if (!secret && !payload) {
        return arguments;
    }
    std::vector<RecursiveAttribute> children;
    try {
        children = arguments.values<RecursiveAttribute>();
    } catch (const std::exception&) {
        // Not a LIST: nothing can be told apart, so nothing of it is kept.
        return Text(kMaskedText);
    }
    for (const SecretArgument& entry : SecretArguments()) {
        if (entry.command == command && entry.index < children.size()) {
            children[entry.index] = Text(kMaskedText);
        }
    }
    for (const SecretArgument& entry : PayloadArguments()) {
        if (entry.command == command && entry.index < children.size()) {
            children[entry.index] = PayloadLength(children[entry.index]);
        }
    }
    return RecursiveAttribute(std::move(children));
}

namespace {

// Requests are appended to the newest block until it holds this much; a
// longer request gets a block of its own size.
constexpr std::size_t kJournalBlockBytes = 64 * 1024;

} // namespace

void Journal::record(std::uint64_t sequence, std::string_view payload)
{
    if (stored_.size() >= kMaxJournalEntries) {
        dropOldest();
    }
    // A request that carries a secret or a payload is kept masked: neither
    // stays in the server's memory for the journal's sake.
    std::string masked;
    const bool mask = IsMaskedRequest(payload);
    if (mask) {
        RecursiveAttribute tree = Korbalux::RPC::Deserialize(std::string(payload));
        std::vector<RecursiveAttribute> children = tree.values<RecursiveAttribute>();
        std::string command;
        Korbalux::RPC::Unpack(children.at(0), command);
        children.at(1) = MaskSecrets(command, children.at(1));
        masked = Korbalux::RPC::Serialize(RecursiveAttribute(std::move(children)));
        payload = masked;
    }
    if (blocks_.empty() || (!blocks_.back().empty() && blocks_.back().size() + payload.size() > kJournalBlockBytes)) {
        // Reserved whole: growing by doubling would copy the block on the
        // way and free buffers of every size.
        blocks_.emplace_back().reserve(std::max(kJournalBlockBytes, payload.size()));
    }
    std::string& block = blocks_.back();
    stored_.push_back(Stored{sequence, firstBlock_ + blocks_.size() - 1, block.size(), payload.size(), mask});
    block.append(payload);
}

void Journal::dropOldest()
{
    stored_.pop_front();
    // A block goes once no request kept lies in it.
    const std::size_t firstKept = stored_.empty() ? firstBlock_ + blocks_.size() : stored_.front().block;
    while (firstBlock_ < firstKept) {
        blocks_.pop_front();
        ++firstBlock_;
    }
}

void Journal::clear()
{
    stored_.clear();
    blocks_.clear();
    firstBlock_ = 0;
}

std::vector<JournalEntry> Journal::entries(std::uint64_t connection) const
{
    std::vector<JournalEntry> entries;
    entries.reserve(stored_.size());
    std::string payload;
    for (const Stored& stored : stored_) {
        payload.assign(blocks_[stored.block - firstBlock_], stored.offset, stored.length);
        // Decoded once already, when it arrived.
        const Korbalux::RPC::RecursiveAttribute tree = Korbalux::RPC::Deserialize(payload);
        const std::vector<Korbalux::RPC::RecursiveAttribute>& children =
            tree.values<Korbalux::RPC::RecursiveAttribute>();
        JournalEntry entry;
        entry.sequence = stored.sequence;
        entry.connection = connection;
        Korbalux::RPC::Unpack(children.at(0), entry.command);
        entry.arguments = stored.masked ? children.at(1) : MaskSecrets(entry.command, children.at(1));
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace sim
