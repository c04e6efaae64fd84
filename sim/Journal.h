#pragma once

// The record of the requests one connection sent, for tests to read back:
// command, arguments and order. Secrets among the arguments are masked, and
// relayed payloads (a tunnel's bytes, telnet text, which may carry
// credentials too) kept as their length only, so a journal can be shown
// anywhere; a request as this library's encoder writes it is stored that way
// already, any other is masked when read.
//
// Every request passes through here and few are ever read: a journal keeps the
// request's bytes as they arrived, packed into a few large blocks, and decodes
// them when read. Keeping the decoded trees instead cost more than serving the
// request once journals filled up (a cold tree freed per request).
//
// Threads: the server's loop thread only.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/RecursiveAttribute.h"

namespace sim {

struct JournalEntry {
    // One counter for the whole server, so that order across connections shows.
    std::uint64_t sequence = 0;
    std::uint64_t connection = 0;
    // As received, also for a command the server does not serve.
    std::string command;
    Korbalux::RPC::RecursiveAttribute arguments;
};

// A long run (a benchmark, a demo left running) must not grow the journal
// without bound; tests read far fewer requests than this per connection.
inline constexpr std::size_t kMaxJournalEntries = 10000;

// What replaces a secret argument in a journal.
inline constexpr const char* kMaskedText = "***";

// Commands that carry a secret, and which argument holds it.
struct SecretArgument {
    std::string_view command;
    std::size_t index;
};
const std::vector<SecretArgument>& SecretArguments();

// Commands that carry a payload, and which argument holds it.
const std::vector<SecretArgument>& PayloadArguments();

// What replaces a payload of `bytes` bytes in a journal: "(<bytes> bytes)".
std::string PayloadLengthText(std::size_t bytes);

// `arguments` with every secret argument of `command` replaced by a STRING
// node holding kMaskedText and every payload by one holding its
// PayloadLengthText; the same tree when the command carries neither.
Korbalux::RPC::RecursiveAttribute MaskSecrets(std::string_view command,
                                              const Korbalux::RPC::RecursiveAttribute& arguments);

class Journal {
public:
    // `payload` is the encoded request tree, LIST[STRING command, arguments, ...],
    // as the server decoded it (the caller checked it decodes). Keeps the newest
    // kMaxJournalEntries requests.
    void record(std::uint64_t sequence, std::string_view payload);

    // The requests kept, oldest first, decoded, their secrets masked, each
    // naming `connection`.
    std::vector<JournalEntry> entries(std::uint64_t connection) const;
    std::size_t size() const { return stored_.size(); }
    void clear();

private:
    struct Stored {
        std::uint64_t sequence;
        // Counted from the first block ever made, not from the first kept.
        std::size_t block;
        std::size_t offset;
        std::size_t length;
        // Stored with its secrets and payloads masked already.
        bool masked;
    };

    void dropOldest();

    std::deque<Stored> stored_;
    std::deque<std::string> blocks_;
    std::size_t firstBlock_ = 0;
};

} // namespace sim
