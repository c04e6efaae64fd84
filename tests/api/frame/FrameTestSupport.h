#pragma once

// A stream on a port of an in-process simulated server, behind a private root
// object (errors arrive translated, as scripts see them), with frames made by
// the stream itself, and readers of what the server received and holds.

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/frame/Frame.h"
#include "api/stream/Stream.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "sim/objects/TrafficObjects.h"
#include "tests/api/PortTestSupport.h"

namespace API::Testing {

// A one-interface server whose ports allow frames of at most `maxMdl` bytes.
inline sim::SimConfig WithMaximumMdl(std::uint32_t maxMdl)
{
    sim::PhysicalInterfaceConfig interface;
    interface.type = "nontrunk";
    interface.mac = "00:11:22:33:44:55";
    interface.maxMdl = maxMdl;
    sim::SimConfig config;
    config.interfaces = {interface};
    return config;
}

// The default server without the commands named: the client learns its
// command list when it connects, so they are hidden from the start.
inline sim::SimConfig Without(std::vector<std::string> commands, sim::Profile profile = sim::Profile::Modern)
{
    sim::SimConfig config;
    config.profile = profile;
    config.hiddenCommands.insert(commands.begin(), commands.end());
    return config;
}

struct FrameSetup : PortSetup {
    explicit FrameSetup(sim::SimConfig config = {}) : PortSetup(std::move(config))
    {
        port = Port("nontrunk-1");
        stream = MakeChildObject<Stream>(*port);
    }

    Frame* NewFrame() { return stream.Get()->FrameAdd(); }

    // The commands since the last call, without the command list and Sync
    // requests; the journal starts afresh.
    std::vector<std::string> NewCommands()
    {
        Sync();
        std::vector<std::string> names = Commands();
        sim.clearJournal();
        return names;
    }

    // The requests named `command` still in the journal, in order.
    std::vector<sim::JournalEntry> Requests(const std::string& command)
    {
        Sync();
        std::vector<sim::JournalEntry> found;
        for (const sim::JournalEntry& entry : sim.journal()) {
            if (entry.command == command) {
                found.push_back(entry);
            }
        }
        return found;
    }

    // How many objects of kind T the server holds.
    template <typename T>
    std::size_t ServerCount()
    {
        Sync();
        return sim.withState([](sim::SimState& state) { return state.objects().all<T>().size(); });
    }

    BurstmillPort* port = nullptr;
    // Declared after the root so that it goes first.
    ChildObject<Stream> stream;
};

// Argument `index` of a journal entry, read as T.
template <typename T>
T ArgumentOf(const sim::JournalEntry& entry, std::size_t index)
{
    T value{};
    Korbalux::RPC::Unpack(entry.arguments.values<Korbalux::RPC::RecursiveAttribute>().at(index), value);
    return value;
}

} // namespace API::Testing
