/*
 * Divides the speed of shared lines among connections and returns each demand's pace in ns per
 * segment. SharedPaces first settles the demands that need no sharing, then works in rounds: it
 * finds the line with the smallest equal share, settles the demands whose own pace is no faster
 * than that share, and only if there are none settles the demands on that line. Every settlement
 * lowers what is left on the lines it crosses, and the next round divides that again.
 */
#include "sim/tcp/TcpLineShares.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

#include "sim/traffic/Arithmetic.h"

namespace sim {

namespace {

constexpr long long kShareNsPerSecond = 1'000'000'000LL;
// A pace beyond any count of the clock: a share that rounds to nothing.
constexpr long long kSlowestPaceNs = 1LL << 62;

struct LineState {
    long long speedBps = 0;
    // What the connections settled so far left of its speed, in bits per second.
    long double remaining = 0;
    // Nobody settled on it yet: its level is its speed over its connections, exactly.
    bool untouched = true;
};

long long BitNanos(const LineDemand& demand) { return demand.wireBytes * 8 * kShareNsPerSecond; }

long long PaceAt(const LineDemand& demand, long double rateBps)
{
    if (rateBps <= 0) {
        return kSlowestPaceNs;
    }
    const long double pace = std::ceil(static_cast<long double>(BitNanos(demand)) / rateBps);
    // Compared before the cast, because converting a floating value too large for long long is
    // undefined.
    return pace >= static_cast<long double>(kSlowestPaceNs) ? kSlowestPaceNs : static_cast<long long>(pace);
}

} // namespace

std::vector<long long> SharedPaces(const std::vector<LineDemand>& demands)
{
    // Progressive filling: every connection's rate rises alike until a line is
    // full or a connection reaches its own pace; those settle, and the rest go
    // on rising with what is left.
    std::vector<long long> paces(demands.size(), 0);
    std::vector<bool> settled(demands.size(), false);
    std::map<TcpLine, LineState> lines;
    for (std::size_t n = 0; n < demands.size(); ++n) {
        const LineDemand& demand = demands[n];
        // Settled without touching a line, so these take nothing from the others' shares; with no
        // own pace the result is 1.
        if (demand.connections <= 0 || demand.lines.empty() || demand.wireBytes <= 0) {
            paces[n] = std::max(1LL, demand.ownPaceNs);
            settled[n] = true;
            continue;
        }
        for (const TcpLine& line : demand.lines) {
            LineState& state = lines[line];
            state.speedBps = line.speedBps;
            state.remaining = static_cast<long double>(line.speedBps);
        }
    }
    const auto capOf = [&](std::size_t n) {
        const LineDemand& demand = demands[n];
        return demand.ownPaceNs > 0
                   ? static_cast<long double>(BitNanos(demand)) / static_cast<long double>(demand.ownPaceNs)
                   : std::numeric_limits<long double>::infinity();
    };
    const auto use = [&](std::size_t n, long long pace) {
        paces[n] = std::max(1LL, pace);
        settled[n] = true;
        const long double rate = static_cast<long double>(BitNanos(demands[n])) / static_cast<long double>(paces[n]);
        for (const TcpLine& line : demands[n].lines) {
            // Subtracts the rate of the rounded pace, so what rounding up leaves over stays
            // available to later rounds.
            LineState& state = lines[line];
            state.remaining -= rate * static_cast<long double>(demands[n].connections);
            state.untouched = false;
        }
    };
    while (std::find(settled.begin(), settled.end(), false) != settled.end()) {
        std::map<TcpLine, traffic::Wide> waiting;
        for (std::size_t n = 0; n < demands.size(); ++n) {
            if (!settled[n]) {
                for (const TcpLine& line : demands[n].lines) {
                    waiting[line] += demands[n].connections;
                }
            }
        }
        const TcpLine* fullest = nullptr;
        long double level = std::numeric_limits<long double>::infinity();
        for (const auto& [line, connections] : waiting) {
            const long double share =
                std::max<long double>(0, lines[line].remaining) / static_cast<long double>(connections);
            if (share < level) {
                level = share;
                fullest = &line;
            }
        }
        bool capped = false;
        for (std::size_t n = 0; n < demands.size(); ++n) {
            if (!settled[n] && capOf(n) <= level) {
                use(n, demands[n].ownPaceNs);
                capped = true;
            }
        }
        // The level is out of date once a demand settled below it. On a 1 Gbit/s line with two
        // connections of 1538 wire bytes, one with an own pace of 123040 ns uses 100 Mbit/s; the
        // next round gives the other 900 Mbit/s, 13672 ns.
        if (capped) {
            continue;
        }
        // A copy, since use() clears untouched and lowers remaining while this loop still settles
        // the line's other demands.
        const LineState full = lines[*fullest];
        const traffic::Wide connections = waiting[*fullest];
        for (std::size_t n = 0; n < demands.size(); ++n) {
            const auto& on = demands[n].lines;
            if (settled[n] || std::none_of(on.begin(), on.end(), [&](const TcpLine& line) {
                    return !(line < *fullest) && !(*fullest < line);
                })) {
                continue;
            }
            long long pace = PaceAt(demands[n], level);
            // Integer arithmetic avoids floating-point error while the whole speed is still there:
            // 1538 wire bytes, four connections and 1 Gbit/s give exactly 49216 ns.
            if (full.untouched) {
                const traffic::Wide exact =
                    (traffic::Wide(BitNanos(demands[n])) * connections + full.speedBps - 1) / full.speedBps;
                pace = exact >= kSlowestPaceNs ? kSlowestPaceNs : static_cast<long long>(exact);
            }
            use(n, std::max(pace, demands[n].ownPaceNs));
        }
    }
    return paces;
}

} // namespace sim
