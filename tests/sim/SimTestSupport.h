#pragma once

// What the simulator's tests share: a server on an ephemeral port, clients of
// the project's own RPC client, and typed calls by command name.

#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "communication/PhysicalInterfaceDescriptor.h"
#include "rpc/Client.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "rpc/RemoteId.h"
#include "sim/SimServer.h"
#include "tests/Patience.h"
#include "tests/support/Journal.h"
#include "communication/commands/Port.h"
#include "communication/commands/Server.h"

namespace sim::testing {

using BurstmillTesting::WireName;
using Korbalux::RPC::Client;
using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

// Command types read as their wire names: Wire::Port::Start is WireName<Wire::Port::Start>().
namespace Wire = Korbalux::Communication;

// The tests' one wait for a hang (tests/Patience.h), under this folder's name.
inline constexpr std::chrono::seconds kGenerous = BurstmillTesting::kPatience;

// Where the manual clock starts, for times the tests count from.
inline constexpr long long kStart = kManualClockStartNs;

// Time moves only when the test advances it, and the test may drive the server's
// internals through its test controls.
inline SimConfig ManualClock()
{
    SimConfig config;
    config.clock = ClockMode::Manual;
    config.testControl = true;
    return config;
}

inline std::unique_ptr<Client> Connect(SimServer& server)
{
    return std::make_unique<Client>(server.host(), server.port(), BurstmillTesting::kPatienceSeconds);
}

// The argument LIST of a request, as the client's sending templates build it.
template <typename... Args>
RecursiveAttribute Arguments(Args&&... args)
{
    return Korbalux::RPC::Pack(std::make_tuple(std::forward<Args>(args)...));
}

inline std::future<std::string> Send(const Client& client, const std::string& command, RecursiveAttribute arguments)
{
    return client.sendImpl(command, arguments);
}

// Decodes a reply with the plain rethrowing mapper, so remote errors arrive as
// Korbalux::RPC::Exception with the names and message the server sent. A reply
// that does not come within kGenerous fails the test. `command` names the
// request in the error of a reply that cannot be decoded.
template <typename R = void>
R Decode(std::future<std::string>& reply, const std::string& command = "a simulator request")
{
    if (reply.wait_for(kGenerous) != std::future_status::ready) {
        ADD_FAILURE() << "no reply within " << kGenerous.count() << " s";
        throw std::runtime_error("no reply");
    }
    return Korbalux::RPC::DecodeReply<R>(command, reply.get(), &Client::DefaultExceptionMapper);
}

template <typename R = void, typename... Args>
R Call(const Client& client, const std::string& command, Args&&... args)
{
    std::future<std::string> reply = Send(client, command, Arguments(std::forward<Args>(args)...));
    return Decode<R>(reply, command);
}

// The remote error a call raises; fails the test when it succeeds.
template <typename... Args>
Korbalux::RPC::Exception RemoteError(const Client& client, const std::string& command, Args&&... args)
{
    try {
        Call<RecursiveAttribute>(client, command, std::forward<Args>(args)...);
    } catch (const Korbalux::RPC::Exception& error) {
        return error;
    }
    ADD_FAILURE() << command << " succeeded";
    return Korbalux::RPC::Exception();
}

inline std::vector<std::string> Names(const Korbalux::RPC::Exception& error) { return error.getTypeNames(); }

// The traffic interfaces of the default set, in the order the server lists them.
inline std::vector<RemoteId> TrafficInterfaces(const Client& client)
{
    std::vector<Korbalux::Communication::Server::PhysicalInterfaceDescriptor> descriptors;
    std::future<std::string> reply = Send(client, WireName<Wire::Server::GetInterfaces>(), Arguments());
    descriptors = Decode<decltype(descriptors)>(reply);
    std::vector<RemoteId> interfaces;
    for (const auto& descriptor : descriptors) {
        interfaces.insert(interfaces.end(), descriptor.getInterfaceIds().begin(), descriptor.getInterfaceIds().end());
    }
    return interfaces;
}

// The connection the server accepted last: the client connected most recently.
inline std::uint64_t NewestConnection(SimServer& server) { return server.connectionIds().back(); }

} // namespace sim::testing
