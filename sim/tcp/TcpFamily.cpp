// The TCP sockets' and telnet clients' part of the simulator: the
// "tcp-endpoint" configuration lines (sim/tcp/TcpSettings.h) and the shared
// state (sim/tcp/TcpNetwork.h).

#include <string>
#include <vector>

#include "sim/ConfigLine.h"
#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/tcp/TcpNetwork.h"
#include "sim/tcp/TcpSettings.h"

namespace sim {

namespace {

void ApplyTcpLine(const std::vector<std::string>& words, SimConfig& config)
{
    ExpectConfigValues(words, 4);
    config.settings<TcpSettings>().map(words[1], static_cast<int>(ConfigNumber(words[2], "tcp-endpoint port")),
                                       words[3], static_cast<int>(ConfigNumber(words[4], "tcp-endpoint port")));
}

void StartTcp(SimState& state, const SimConfig&) { state.families().emplace<TcpNetwork>(); }

} // namespace

SimFamily TcpFamily() { return {{"tcp-endpoint"}, ApplyTcpLine, StartTcp}; }

} // namespace sim
