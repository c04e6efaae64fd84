// The HTTP engine's part of the simulator: its configuration lines
// ("http-syn-attempts", "http-initial-rto"), which the engine hands the TCP
// layer where a connection is planned (ConnectionRequest::connectTimeoutNs,
// sim/tcp/TcpPath.h), and what a server's end does.

#include <stdexcept>
#include <string>
#include <vector>

#include "sim/ConfigLine.h"
#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/http/HttpLineShares.h"
#include "sim/http/HttpObjects.h"
#include "sim/http/HttpSettings.h"
#include "sim/http/HttpTraffic.h"
#include "sim/http/PageRequestSchedules.h"

namespace sim {

namespace {

void ApplyHttpLine(const std::vector<std::string>& words, SimConfig& config)
{
    HttpSettings& http = config.settings<HttpSettings>();
    ExpectConfigValues(words, 1);
    const long long value = ConfigNumber(words[1], words[0]);
    if (words[0] == "http-syn-attempts") {
        if (value < 1 || value > 16) {
            throw std::invalid_argument("http-syn-attempts out of range (1 to 16): " + words[1]);
        }
        http.synAttempts = static_cast<int>(value);
    } else {
        if (value < 1 || value > 60'000'000'000LL) {
            throw std::invalid_argument("http-initial-rto out of range (1 ns to 60 s): " + words[1]);
        }
        http.initialRtoNs = value;
    }
}

// A server that goes (with its port) resets what it served, as one that stops
// does; a request or flow that goes stops at once and leaves its share of its
// lines to the others once its sender stopped sending (KeepSharing). The
// lines' sharing is brought up to the clock in turns before the commands that
// read or change HTTP objects (SimState::catchUp), so that a removal, a
// closed connection's or a port's, stops its requests and flows at their
// moment without sharing the lines anew for each.
void StartHttp(SimState& state, const SimConfig&)
{
    state.families().emplace<HttpLineSharing>();
    state.families().emplace<PageRequestFirings>();
    state.addCatchUp([&state](TurnBudget& turn) { SettleHttpLines(state, turn); });
    state.objects().onDestroy<HttpListener>([&state](HttpListener& listener) {
        if (listener.running) {
            listener.running = false;
            ListenerStopped(state, listener, state.clock().nowNs());
        }
    });
    state.objects().onDestroy<HttpClientObject>([&state](HttpClientObject& client) {
        if (!client.transfer) {
            return;
        }
        const long long nowNs = state.clock().nowNs();
        if (nowNs < *client.transfer->endNs()) {
            client.transfer->stopNs = nowNs;
        }
        KeepSharing(state, std::move(*client.transfer));
        client.transfer.reset();
    });
    state.objects().onDestroy<HttpMultiClientObject>([&state](HttpMultiClientObject& client) {
        if (!client.flow) {
            return;
        }
        client.flow->stop(state.clock().nowNs());
        KeepSharing(state, std::move(client.flow));
    });
}

} // namespace

SimFamily HttpFamily() { return {{"http-syn-attempts", "http-initial-rto"}, ApplyHttpLine, StartHttp}; }

} // namespace sim
