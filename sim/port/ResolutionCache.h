#pragma once

// A host's ARP or neighbour cache: what each resolution learnt, usable from
// the moment its answer arrived until it ages out. Another connection of the
// host planned while an answer is on its way waits for that answer rather
// than ask again; one planned before an answer arrived never takes it.
//
// Resolutions are not always learnt in time order (a flow is planned as it
// starts for the end of its initial wait; a page-request schedule's request
// is planned at its firing moment, by the first command after it), so an
// address may hold several entries at once. An entry that aged out before
// the earliest moment a resolution may still be planned at goes as the next
// one comes.
//
// Threads: the server's loop thread only.

#include <map>
#include <optional>
#include <vector>

#include "common/MACAddress.h"

namespace sim {

template <typename Address>
class ResolutionCache {
public:
    // Times in ns.
    struct Entry {
        Korbalux::MACAddress mac;
        long long askedNs = 0;
        // Usable from then on, until expiresNs (excluded).
        long long answeredNs = 0;
        long long expiresNs = 0;
    };

    // What an entry usable at `atNs` gives: the latest answer that arrived by
    // then and has not aged out.
    std::optional<Korbalux::MACAddress> usableAt(const Address& address, long long atNs) const
    {
        const Entry* latest = nullptr;
        for (const Entry& entry : entriesOf(address)) {
            if (entry.answeredNs <= atNs && atNs < entry.expiresNs &&
                (latest == nullptr || entry.answeredNs > latest->answeredNs)) {
                latest = &entry;
            }
        }
        return latest != nullptr ? std::optional(latest->mac) : std::nullopt;
    }

    // When the first answer on its way at `atNs` (asked by then, not arrived
    // yet) arrives; none when nothing is on its way.
    std::optional<long long> answerDue(const Address& address, long long atNs) const
    {
        std::optional<long long> due;
        for (const Entry& entry : entriesOf(address)) {
            if (entry.askedNs <= atNs && atNs < entry.answeredNs && (!due || entry.answeredNs < *due)) {
                due = entry.answeredNs;
            }
        }
        return due;
    }

    // Keeps what a resolution learnt; the entries of `address` that aged out
    // by `keepFromNs`, before any resolution still to be planned, go.
    void learn(const Address& address, const Entry& entry, long long keepFromNs)
    {
        std::vector<Entry>& entries = entries_[address];
        std::erase_if(entries, [keepFromNs](const Entry& kept) { return kept.expiresNs <= keepFromNs; });
        entries.push_back(entry);
    }

    // A resolution nobody answered: what the address had goes.
    void forget(const Address& address) { entries_.erase(address); }

private:
    const std::vector<Entry>& entriesOf(const Address& address) const
    {
        static const std::vector<Entry> kNone;
        const auto found = entries_.find(address);
        return found != entries_.end() ? found->second : kNone;
    }

    std::map<Address, std::vector<Entry>> entries_;
};

} // namespace sim
