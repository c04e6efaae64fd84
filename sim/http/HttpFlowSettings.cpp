/*
 * Measures a session's heads by building them from the settings, so the sizes follow the text
 * HttpTraffic produces.
 */
#include "sim/http/HttpFlowSettings.h"

#include <optional>

#include "sim/http/HttpTraffic.h"

namespace sim {

long long FlowRequestHeadBytes(const FlowSettings& settings)
{
    return static_cast<long long>(
        HttpRequestHead(settings.method, "/", settings.remoteAddress, settings.remotePort).size());
}

long long FlowAnswerHeadBytes(const FlowSettings& settings)
{
    // Without a positive session size, the head is built with no length.
    return static_cast<long long>(
        HttpAnswerHead(settings.sessionSize > 0 ? std::optional(settings.sessionSize) : std::nullopt).size());
}

} // namespace sim
