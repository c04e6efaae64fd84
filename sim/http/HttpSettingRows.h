#pragma once

// The setting rows the HTTP areas share: the TCP options of a connection end
// and the history sampling of a single-request client or server. Each area
// registers them with its own command bundle and its own rule of when a change
// is allowed (`guard(context, object)` throws the refusal, for instance while
// a request runs).
//
// Ranges: segment size and initial window 1 to 65535, window scale 0 to 8
// (InvalidWindowScaleFactor), slow-start threshold above 0, an algorithm among
// "none", "newreno", "newreno-with-cubic", "sack", "sack-with-cubic"
// (InvalidCongestionAvoider), intervals above 0, buffer lengths 1 to 3600.

#include <algorithm>
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "communication/Exceptions.h"
#include "sim/CommandTable.h"
#include "sim/Refusal.h"
#include "sim/SimState.h"
#include "sim/http/HttpObjects.h"

namespace sim::http {

namespace Errors = Korbalux::Communication;

inline constexpr std::array<std::string_view, 5> kCongestionAvoiders = {"none", "newreno", "newreno-with-cubic", "sack",
                                                                        "sack-with-cubic"};

// A check that asks the guard first, then runs `check(value)`.
template <typename Guard, typename Check>
auto Guarded(Guard guard, Check check)
{
    return [guard, check](CommandContext& context, const auto& object, const auto& value) {
        guard(context, object);
        check(value);
    };
}

template <typename Tcp, typename Object, typename Guard>
void RegisterTcpOptionRows(CommandTable& table, Guard guard)
{
    table.addField<typename Tcp::SetMaximumSegmentSize, typename Tcp::GetMaximumSegmentSize, Object>(
        &TcpOptions::maximumSegmentSize,
        Guarded(guard, [](std::int32_t value) { RequireWithin("maximum segment size", value, 1, 65535); }));
    table.addField<typename Tcp::SetInitialWindowSize, typename Tcp::GetInitialWindowSize, Object>(
        &TcpOptions::initialWindowSize,
        Guarded(guard, [](std::int32_t value) { RequireWithin("initial window size", value, 1, 65535); }));
    table.addField<typename Tcp::SetWindowScaling, typename Tcp::GetWindowScaling, Object>(&TcpOptions::windowScaling,
                                                                                           Guarded(guard, [](bool) {}));
    table.addField<typename Tcp::SetWindowScale, typename Tcp::GetWindowScale, Object>(
        &TcpOptions::windowScale, Guarded(guard, [](std::int32_t value) {
            if (value < 0 || value > 8) {
                throw Refusal<Errors::InvalidWindowScaleFactor>(value);
            }
        }));
    table.addField<typename Tcp::SetSlowStartThreshold, typename Tcp::GetSlowStartThreshold, Object>(
        &TcpOptions::slowStartThreshold,
        Guarded(guard, [](std::int32_t value) { RequireAtLeast("slow-start threshold", value, 1); }));
    table.addField<typename Tcp::SetCongestionAvoidance, typename Tcp::GetCongestionAvoidance, Object>(
        &TcpOptions::congestionAvoidance, Guarded(guard, [](const std::string& value) {
            if (std::find(kCongestionAvoiders.begin(), kCongestionAvoiders.end(), value) == kCongestionAvoiders.end()) {
                throw Refusal<Errors::InvalidCongestionAvoider>(value);
            }
        }));
}

inline void CheckInterval(long long value) { RequireAtLeast("history interval", value, 1LL); }
inline void CheckBufferLength(long long value)
{
    RequireWithin("history length", value, 1LL, kMaxSamplingBufferLength);
}

template <typename History, typename Object, typename Guard>
void RegisterSessionHistoryRows(CommandTable& table, Guard guard)
{
    table.addField<typename History::SetHistoryInterval, typename History::GetHistoryInterval, Object>(
        &SessionHistorySettings::httpIntervalNs, Guarded(guard, CheckInterval));
    table.addField<typename History::SetHistoryLength, typename History::GetHistoryLength, Object>(
        &SessionHistorySettings::httpBufferLength, Guarded(guard, CheckBufferLength));
    table.addField<typename History::SetTcpHistoryInterval, typename History::GetTcpHistoryInterval, Object>(
        &SessionHistorySettings::tcpIntervalNs, Guarded(guard, CheckInterval));
    table.addField<typename History::SetTcpHistoryLength, typename History::GetTcpHistoryLength, Object>(
        &SessionHistorySettings::tcpBufferLength, Guarded(guard, CheckBufferLength));
}

// The guard of settings the server takes at any time.
inline void Anytime(CommandContext&, const SimObject&) {}

// "<area>.Create" and "<area>.Destroy" of an object kind that is a child of a
// port: made with the port's id (and `args`), destroyed with its own.
template <typename Object>
void DestroyHttpObject(CommandContext& context, const Korbalux::RPC::RemoteId& id)
{
    context.state.objects().get<Object>(id);
    context.state.objects().destroy(id);
}

} // namespace sim::http
