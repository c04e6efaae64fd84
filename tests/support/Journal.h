#pragma once

// What the simulated server received, as tests ask about it: by command type,
// never by a spelled-out wire name, so a renamed command breaks the build of
// its tests instead of silently matching nothing.
//
// A Journal is a copy taken at one moment; it does not follow the server.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rpc/CommandName.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "sim/Journal.h"

namespace BurstmillTesting {

// Argument `index` of a journal entry, read as T.
template <typename T>
T ArgumentOf(const sim::JournalEntry& entry, std::size_t index)
{
    T value{};
    Korbalux::RPC::Unpack(entry.arguments.values<Korbalux::RPC::RecursiveAttribute>().at(index), value);
    return value;
}

// The object ids of a request whose one argument is a list of ids, in its order.
inline std::vector<Korbalux::RPC::RemoteId> Ids(const sim::JournalEntry& entry)
{
    std::vector<Korbalux::RPC::RemoteId> ids;
    Korbalux::RPC::UnpackStruct(entry.arguments, std::tie(ids));
    return ids;
}

template <typename Cmd>
std::string WireName()
{
    return Korbalux::Communication::GetTypeName<Cmd>();
}

class Journal {
public:
    // Without the client's command-list request: every connection sends it and
    // no test is about it.
    explicit Journal(const std::vector<sim::JournalEntry>& all)
    {
        const std::string commandList = WireName<Korbalux::RPC::Detail::GetCommands>();
        std::copy_if(all.begin(), all.end(), std::back_inserter(entries_),
                     [&](const sim::JournalEntry& entry) { return entry.command != commandList; });
    }

    // By value from a temporary, so that `for (auto& e : fixture.journal().entries())` is safe.
    const std::vector<sim::JournalEntry>& entries() const& { return entries_; }
    std::vector<sim::JournalEntry> entries() && { return std::move(entries_); }

    // The command names in the order they arrived.
    std::vector<std::string> names() const
    {
        std::vector<std::string> names;
        for (const sim::JournalEntry& entry : entries_) {
            names.push_back(entry.command);
        }
        return names;
    }

    // The same journal without the requests of Cmd (a fixture's own sync requests).
    template <typename Cmd>
    Journal without() const
    {
        return without(WireName<Cmd>());
    }

    // The requests of Cmd, in order.
    template <typename Cmd>
    std::vector<sim::JournalEntry> requests() const
    {
        return requests(WireName<Cmd>());
    }

    template <typename Cmd>
    std::size_t count() const
    {
        return requests<Cmd>().size();
    }

    // The arguments of every request of Cmd, decoded as the command declares them.
    template <typename Cmd>
    std::vector<typename Cmd::argument_type> calls() const
    {
        std::vector<typename Cmd::argument_type> decoded;
        for (const sim::JournalEntry& entry : requests<Cmd>()) {
            typename Cmd::argument_type arguments{};
            Korbalux::RPC::Unpack(entry.arguments, arguments);
            decoded.push_back(std::move(arguments));
        }
        return decoded;
    }

    // The decoded arguments of the last request of Cmd; a failed expectation
    // and default values when none was sent.
    template <typename Cmd>
    typename Cmd::argument_type last() const
    {
        std::vector<typename Cmd::argument_type> all = calls<Cmd>();
        EXPECT_FALSE(all.empty()) << WireName<Cmd>() << " was not sent";
        return all.empty() ? typename Cmd::argument_type{} : all.back();
    }

    // The same queries by wire name, for tables of commands and for names no
    // command type has.
    std::vector<sim::JournalEntry> requests(const std::string& command) const
    {
        return Matching([&](const std::string& name) { return name == command; });
    }
    std::size_t count(const std::string& command) const { return requests(command).size(); }
    Journal without(const std::string& command) const
    {
        return Journal(Matching([&](const std::string& name) { return name != command; }));
    }

private:
    template <typename Keep>
    std::vector<sim::JournalEntry> Matching(Keep keep) const
    {
        std::vector<sim::JournalEntry> found;
        std::copy_if(entries_.begin(), entries_.end(), std::back_inserter(found),
                     [&](const sim::JournalEntry& entry) { return keep(entry.command); });
        return found;
    }

    std::vector<sim::JournalEntry> entries_;
};

} // namespace BurstmillTesting
