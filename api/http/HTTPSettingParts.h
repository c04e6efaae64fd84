#pragma once

// The settings the HTTP objects share, written once: the TCP options of a
// single-request or multi-session client or server (TCPOptionParts), the
// history sampling a single-request client or server gives the sessions it
// makes (SessionHistoryParts), and where a single request goes and how
// (RequestTargetParts: a port's client, a Roamling's). Each is a base of the published class
// (Published, bound to its server: getClient, getRemoteId), over the area's
// commands (Tcp: a TcpOptionCommands instance; History: a
// SessionHistoryCommands instance, communication/commands/HTTPCommands.h).
//
// Every setter sends its command and waits. What a class keeps is its rule
// (Rule::kKept, TcpKept): a kept value is stored once the server accepted it
// or answered it, and asked of the server only while none is kept (a failed
// request keeps nothing; where the rule names the option in kAskedWhileZero,
// a kept 0 is one the server did not know yet); any other getter asks the
// server every time. The session history is always kept.
//
// Errors: the server's error as the connection translates it; a congestion
// avoidance algorithm the server names but this library does not know raises
// InvalidEnumException.
//
// Threads: the interpreter's thread only; no lock.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "api/core/AttributeTable.h"
#include "api/core/RemoteSetting.h"
#include "api/core/ValueChecks.h"
#include "api/http/HTTPRequestMethod.h"
#include "api/tcp/TCPCongestionAvoidanceAlgorithm.h"
#include "common/Utils.h"
#include "rpc/Client.h"

namespace API {

// The TCP options a class keeps (its Rule::kKept), as bits.
struct TcpKept {
    static constexpr unsigned kNone = 0;
    static constexpr unsigned kMaximumSegmentSize = 1u << 0;
    static constexpr unsigned kInitialWindowSize = 1u << 1;
    static constexpr unsigned kWindowScaling = 1u << 2;
    static constexpr unsigned kWindowScale = 1u << 3;
    static constexpr unsigned kSlowStartThreshold = 1u << 4;
    static constexpr unsigned kCongestionAvoidance = 1u << 5;
};

template <typename Published, typename Tcp, typename Rule>
class TCPOptionParts {
public:
    // The TCP maximum segment size announced, in bytes. The setter sends it and
    // waits, keeping it once accepted; the getter asks the server only while
    // none is kept.
    void MaximumSegmentSizeSet(int bytes)
    {
        Put<typename Tcp::SetMaximumSegmentSize, TcpKept::kMaximumSegmentSize>(fMaximumSegmentSize, bytes);
    }
    int MaximumSegmentSizeGet() const
    {
        return Take<typename Tcp::GetMaximumSegmentSize, TcpKept::kMaximumSegmentSize>(fMaximumSegmentSize);
    }
    // The TCP receive window a connection starts with, in bytes. The setter
    // sends it and waits; the getter asks the server every time, but on an
    // HTTPMultiServer, which keeps it once accepted.
    void ReceiveWindowInitialSizeSet(int bytes)
    {
        Put<typename Tcp::SetInitialWindowSize, TcpKept::kInitialWindowSize>(fInitialWindowSize, bytes);
    }
    int ReceiveWindowInitialSizeGet() const
    {
        return Take<typename Tcp::GetInitialWindowSize, TcpKept::kInitialWindowSize>(fInitialWindowSize);
    }
    // Whether the TCP window-scale option is offered. The setter sends it and
    // waits; the getter asks the server every time, but on an HTTPMultiServer,
    // which keeps it once accepted.
    void ReceiveWindowScalingEnable(bool enabled)
    {
        Put<typename Tcp::SetWindowScaling, TcpKept::kWindowScaling>(fWindowScaling, enabled);
    }
    bool ReceiveWindowScalingIsEnabled() const
    {
        return Take<typename Tcp::GetWindowScaling, TcpKept::kWindowScaling>(fWindowScaling);
    }
    // The TCP window-scale shift, 0 to 8. The setter sends it and waits; the
    // getter asks the server every time on an HTTPServer, and only while none
    // is kept on the other classes, which keep it once accepted.
    void ReceiveWindowScalingValueSet(int shift)
    {
        Put<typename Tcp::SetWindowScale, TcpKept::kWindowScale>(fWindowScale, shift);
    }
    int ReceiveWindowScalingValueGet() const
    {
        return Take<typename Tcp::GetWindowScale, TcpKept::kWindowScale>(fWindowScale);
    }
    // The TCP slow-start threshold, in bytes. The setter sends it and waits;
    // the getter asks the server every time, but on an HTTPMultiServer, which
    // keeps it once accepted.
    void SlowStartThresholdSet(int bytes)
    {
        Put<typename Tcp::SetSlowStartThreshold, TcpKept::kSlowStartThreshold>(fSlowStartThreshold, bytes);
    }
    int SlowStartThresholdGet() const
    {
        return Take<typename Tcp::GetSlowStartThreshold, TcpKept::kSlowStartThreshold>(fSlowStartThreshold);
    }
    // The TCP congestion avoidance algorithm. The setter sends its name (in
    // lower case from the clients) and waits; the getter asks the server every
    // time, but on an HTTPMultiServer, which keeps it once accepted. A name
    // the server answers that names no algorithm raises InvalidEnumException.
    void TcpCongestionAvoidanceAlgorithmSet(TCPCongestionAvoidanceAlgorithm algorithm)
    {
        std::string name = ConvertTCPCongestionAvoidanceAlgorithmToString(algorithm);
        if constexpr (Rule::kAlgorithmInLowerCase) {
            name = StringToLower(name);
        }
        if constexpr ((Rule::kKept & TcpKept::kCongestionAvoidance) != 0) {
            SendThenKeep<typename Tcp::SetCongestionAvoidance>(self(), fCongestionAvoidance, algorithm, name);
        } else {
            RemoteSet<typename Tcp::SetCongestionAvoidance>(self(), name);
        }
    }
    TCPCongestionAvoidanceAlgorithm TcpCongestionAvoidanceAlgorithmGet() const
    {
        if (fCongestionAvoidance) {
            return *fCongestionAvoidance;
        }
        const std::string name = RemoteGet<typename Tcp::GetCongestionAvoidance>(self());
        Checks::RefuseIf<typename Tcp::GetCongestionAvoidance>(self().getClient(),
                                                               Detail::UnknownTCPCongestionAvoidanceAlgorithm(name));
        const TCPCongestionAvoidanceAlgorithm algorithm = ParseTCPCongestionAvoidanceAlgorithmFromString(name);
        if constexpr ((Rule::kKept & TcpKept::kCongestionAvoidance) != 0) {
            fCongestionAvoidance = algorithm;
        }
        return algorithm;
    }

protected:
    // "TCP.CongestionAvoidanceAlgorithm", "TCP.MaximumSegmentSize",
    // "TCP.ReceiveWindow.InitialSize", "TCP.ReceiveWindow.ScalingEnabled",
    // "TCP.ReceiveWindow.ScalingValue" (each getter may ask).
    static std::vector<AttributeTable::Row<Published>> TcpOptionRows()
    {
        return {
            {"TCP.CongestionAvoidanceAlgorithm", &TCPOptionParts::TcpCongestionAvoidanceAlgorithmGet},
            {"TCP.MaximumSegmentSize", &TCPOptionParts::MaximumSegmentSizeGet},
            {"TCP.ReceiveWindow.InitialSize", &TCPOptionParts::ReceiveWindowInitialSizeGet},
            {"TCP.ReceiveWindow.ScalingEnabled", &TCPOptionParts::ReceiveWindowScalingIsEnabled},
            {"TCP.ReceiveWindow.ScalingValue", &TCPOptionParts::ReceiveWindowScalingValueGet},
        };
    }

private:
    const Published& self() const { return static_cast<const Published&>(*this); }

    // Sends Set; keeps `value` when the rule keeps the option (kBit).
    template <typename Set, unsigned kBit, typename T>
    void Put(std::optional<T>& slot, T value)
    {
        if constexpr ((Rule::kKept & kBit) != 0) {
            SendThenKeep<Set>(self(), slot, value);
        } else {
            RemoteSet<Set>(self(), value);
        }
    }

    // The kept value, else the server's answer to Get, kept when the rule
    // keeps the option (kBit).
    template <typename Get, unsigned kBit, typename T>
    T Take(std::optional<T>& slot) const
    {
        if constexpr ((Rule::kKept & kBit) != 0) {
            if (!Known<kBit>(slot)) {
                slot = RemoteGet<Get>(self());
            }
            return *slot;
        } else {
            return RemoteGet<Get>(self());
        }
    }

    template <unsigned kBit, typename T>
    static bool Known(const std::optional<T>& slot)
    {
        if constexpr (requires { Rule::kAskedWhileZero; }) {
            if constexpr ((Rule::kAskedWhileZero & kBit) != 0) {
                return slot && *slot != T{};
            }
        }
        return slot.has_value();
    }

    mutable std::optional<int> fMaximumSegmentSize;
    mutable std::optional<int> fInitialWindowSize;
    mutable std::optional<bool> fWindowScaling;
    mutable std::optional<int> fWindowScale;
    mutable std::optional<int> fSlowStartThreshold;
    mutable std::optional<TCPCongestionAvoidanceAlgorithm> fCongestionAvoidance;
};

template <typename Published, typename History>
class SessionHistoryParts {
public:
    // How often the server samples the HTTP session history, in nanoseconds:
    // sent as set, asked of the server once while unknown.
    void HistorySamplingIntervalDurationSet(long long intervalNs)
    {
        SendThenKeep<typename History::SetHistoryInterval>(self(), fInterval, intervalNs);
    }
    long long HistorySamplingIntervalDurationGet() const
    {
        return Fetch<typename History::GetHistoryInterval>(fInterval);
    }
    // How many HTTP session history samples the server keeps: sent as set,
    // asked of the server once while unknown.
    void HistorySamplingBufferLengthSet(long long length)
    {
        SendThenKeep<typename History::SetHistoryLength>(self(), fLength, length);
    }
    long long HistorySamplingBufferLengthGet() const { return Fetch<typename History::GetHistoryLength>(fLength); }
    // How often the server samples the TCP session history, in nanoseconds:
    // sent as set, asked of the server once while unknown.
    void TcpHistorySamplingIntervalDurationSet(long long intervalNs)
    {
        SendThenKeep<typename History::SetTcpHistoryInterval>(self(), fTcpInterval, intervalNs);
    }
    long long TcpHistorySamplingIntervalDurationGet() const
    {
        return Fetch<typename History::GetTcpHistoryInterval>(fTcpInterval);
    }
    // How many TCP session history samples the server keeps: sent as set,
    // asked of the server once while unknown.
    void TcpHistorySamplingBufferLengthSet(long long length)
    {
        SendThenKeep<typename History::SetTcpHistoryLength>(self(), fTcpLength, length);
    }
    long long TcpHistorySamplingBufferLengthGet() const
    {
        return Fetch<typename History::GetTcpHistoryLength>(fTcpLength);
    }

protected:
    // "History.Sampling.IntervalDuration", "History.Sampling.BufferLength",
    // "TCP.History.Sampling.IntervalDuration" and
    // "TCP.History.Sampling.BufferLength" (each getter may ask).
    static std::vector<AttributeTable::Row<Published>> SessionHistoryRows()
    {
        return {
            {"History.Sampling.IntervalDuration", &SessionHistoryParts::HistorySamplingIntervalDurationGet},
            {"History.Sampling.BufferLength", &SessionHistoryParts::HistorySamplingBufferLengthGet},
            {"TCP.History.Sampling.IntervalDuration", &SessionHistoryParts::TcpHistorySamplingIntervalDurationGet},
            {"TCP.History.Sampling.BufferLength", &SessionHistoryParts::TcpHistorySamplingBufferLengthGet},
        };
    }

private:
    const Published& self() const { return static_cast<const Published&>(*this); }

    template <typename Get>
    long long Fetch(std::optional<long long>& slot) const
    {
        if (!slot) {
            slot = RemoteGet<Get>(self());
        }
        return *slot;
    }

    mutable std::optional<long long> fInterval;
    mutable std::optional<long long> fLength;
    mutable std::optional<long long> fTcpInterval;
    mutable std::optional<long long> fTcpLength;
};

// Commands: the request's commands (SetRemoteAddress, GetRemoteAddress,
// SetRemotePort, GetRemotePort, SetLocalPort, GetLocalPort, SetMethod,
// GetMethod). Published checks a port before anything is sent and gives what
// the command carries, `CheckedTcpPort(port, what)`, raising its refusal.
template <typename Published, typename Commands>
class RequestTargetParts {
public:
    // The HTTP server's address (IPv4 or IPv6 text, never a host name): sent
    // as set, asked of the server while none is known.
    void RemoteAddressSet(const std::string& address)
    {
        SendThenKeep<typename Commands::SetRemoteAddress>(self(), fRemoteAddress, address);
    }
    std::string RemoteAddressGet() const
    {
        if (fRemoteAddress.empty()) {
            fRemoteAddress = RemoteGet<typename Commands::GetRemoteAddress>(self());
        }
        return fRemoteAddress;
    }
    // The HTTP server's TCP port, 1 and up (below 1 refused with the class's
    // error, nothing sent): sent as set, asked of the server once while
    // unknown.
    void RemotePortSet(int port)
    {
        SendThenKeep<typename Commands::SetRemotePort>(self(), fRemotePort, port,
                                                       self().CheckedTcpPort(port, "remote TCP port"));
    }
    int RemotePortGet() const
    {
        if (!fRemotePort) {
            fRemotePort = RemoteGet<typename Commands::GetRemotePort>(self());
        }
        return *fRemotePort;
    }
    // The client's own TCP port, 1 and up (below 1 refused with the class's
    // error, nothing sent): sent as set, asked of the server every time.
    void LocalPortSet(int port)
    {
        RemoteSet<typename Commands::SetLocalPort>(self(), self().CheckedTcpPort(port, "local TCP port"));
    }
    int LocalPortGet() const { return RemoteGet<typename Commands::GetLocalPort>(self()); }
    // The request's method (GET until set), sent as its name ("GET", "PUT",
    // ...) and kept once the server accepted it; the text form parses first
    // (any letter case; a text that names no method is refused and nothing is
    // sent). The getter sends nothing.
    void HttpMethodSet(HTTPRequestMethod method)
    {
        SendThenKeep<typename Commands::SetMethod>(self(), fMethod, method, ConvertHTTPRequestMethodToString(method));
    }
    void HttpMethodSet(const std::string& method) { HttpMethodSet(ParseHTTPRequestMethodFromString(method)); }
    HTTPRequestMethod HttpMethodGet() const { return fMethod; }

protected:
    // Keeps what the server took from a request's URI, as if each was set
    // (an absent part keeps what was kept before).
    void TargetKeep(const std::string* address, std::optional<int> port)
    {
        if (address != nullptr) {
            fRemoteAddress = *address;
        }
        if (port) {
            fRemotePort = *port;
        }
    }

private:
    const Published& self() const { return static_cast<const Published&>(*this); }

    mutable std::string fRemoteAddress;
    mutable std::optional<int> fRemotePort;
    HTTPRequestMethod fMethod = HTTPRequestMethod::Get;
};

// `rows` followed by each of `more`: the rows of one class's table, its own
// and those of the bundles it derives from (a table lists its rows in name
// order whatever order they come in).
template <typename Row, typename... More>
std::vector<Row> JoinedRows(std::vector<Row> rows, const More&... more)
{
    (rows.insert(rows.end(), more.begin(), more.end()), ...);
    return rows;
}

} // namespace API
