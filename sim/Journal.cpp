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

Korbalux::RPC::RecursiveAttribute MaskSecrets(std::string_view command,
                                              const Korbalux::RPC::RecursiveAttribute& arguments)
{
    std::vector<std::size_t> secretIndexes;
    for (const SecretArgument& secret : SecretArguments()) {
        if (secret.command == command) {
            secretIndexes.push_back(secret.index);
        }
    }
    if (secretIndexes.empty()) {
        return arguments;
    }
    std::vector<Korbalux::RPC::RecursiveAttribute> children;
    try {
        children = arguments.values<Korbalux::RPC::RecursiveAttribute>();
    } catch (const std::exception&) {
        // Not a LIST: nothing can be told apart, so nothing of it is kept.
        return Korbalux::RPC::RecursiveAttribute(std::vector<std::string>{kMaskedText});
    }
    for (std::size_t index : secretIndexes) {
        if (index < children.size()) {
            children[index] = Korbalux::RPC::RecursiveAttribute(std::vector<std::string>{kMaskedText});
        }
    }
    return Korbalux::RPC::RecursiveAttribute(std::move(children));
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
    if (blocks_.empty() || (!blocks_.back().empty() && blocks_.back().size() + payload.size() > kJournalBlockBytes)) {
        // Reserved whole: growing by doubling would copy the block on the
        // way and free buffers of every size.
        blocks_.emplace_back().reserve(std::max(kJournalBlockBytes, payload.size()));
    }
    std::string& block = blocks_.back();
    stored_.push_back(Stored{sequence, firstBlock_ + blocks_.size() - 1, block.size(), payload.size()});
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
        entry.arguments = MaskSecrets(entry.command, children.at(1));
        entries.push_back(std::move(entry));
    }
    return entries;
}

} // namespace sim
