#include "sim/Journal.h"

#include <exception>
#include <utility>

namespace sim {

const std::vector<SecretArgument>& SecretArguments() {
    // PPP credentials and the RTP and RTCP keys; every one of these commands
    // carries the object's id as argument 0.
    static const std::vector<SecretArgument> table = {
        {"PPP.PAP.SetConfig", 2},       {"PPP.CHAP.SetSecret", 1},      {"RTP.SetInboundSecret", 1},
        {"RTP.SetOutboundSecret", 1},   {"RTCP.SetInboundSecret", 1},   {"RTCP.SetOutboundSecret", 1},
    };
    return table;
}

Korbalux::RPC::RecursiveAttribute MaskSecrets(std::string_view command,
                                              const Korbalux::RPC::RecursiveAttribute& arguments) {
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

void Journal::record(JournalEntry entry) {
    if (entries_.size() >= kMaxJournalEntries) {
        entries_.pop_front();
    }
    entries_.push_back(std::move(entry));
}

}  // namespace sim
