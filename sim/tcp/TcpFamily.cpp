// The TCP layer's part of the simulator: the "tcp-endpoint" configuration
// lines (sim/tcp/TcpSettings.h) and the hosts' local ports
// (sim/tcp/TcpLocalPorts.h).

#include <string>
#include <vector>

#include "sim/ConfigLine.h"
#include "sim/SimFamilies.h"
#include "sim/SimState.h"
#include "sim/tcp/TcpLocalPorts.h"
#include "sim/tcp/TcpSettings.h"

namespace sim {

namespace {

void ApplyTcpLine(const std::vector<std::string>& words, SimConfig& config)
{
    ExpectConfigValues(words, 4);
    config.settings<TcpSettings>().map(words[1], static_cast<int>(ConfigNumber(words[2], "tcp-endpoint port")),
                                       words[3], static_cast<int>(ConfigNumber(words[4], "tcp-endpoint port")));
}

// Any object may be a host (a port, a device): whichever goes, its turn goes.
void StartTcp(SimState& state, const SimConfig&)
{
    TcpLocalPorts& ports = state.families().emplace<TcpLocalPorts>();
    state.objects().onDestroy<SimObject>([&ports](SimObject& object) { ports.forget(object.id()); });
}

} // namespace

SimFamily TcpFamily() { return {{"tcp-endpoint"}, ApplyTcpLine, StartTcp}; }

} // namespace sim
