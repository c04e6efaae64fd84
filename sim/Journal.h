#pragma once

// The record of the requests one connection sent, for tests to read back:
// command, arguments and order. Secrets among the arguments are masked before
// they are stored, so a journal can be shown anywhere.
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

// `arguments` with every secret argument of `command` replaced by a STRING
// node holding kMaskedText; the same tree when the command carries none.
Korbalux::RPC::RecursiveAttribute MaskSecrets(std::string_view command,
                                              const Korbalux::RPC::RecursiveAttribute& arguments);

class Journal {
public:
    // Keeps the newest kMaxJournalEntries entries.
    void record(JournalEntry entry);
    const std::deque<JournalEntry>& entries() const { return entries_; }
    void clear() { entries_.clear(); }

private:
    std::deque<JournalEntry> entries_;
};

}  // namespace sim
