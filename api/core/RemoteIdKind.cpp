/*
 * Checks the ids in one pass against the kind of the first.
 */
#include "api/core/RemoteIdKind.h"

#include "api/core/PublicExceptions.h"

namespace API::Detail {

void RequireOneIdKind(const std::vector<Korbalux::RPC::RemoteId>& ids, const std::string& request)
{
    if (ids.empty()) {
        return;
    }
    const bool firstIsText = ids.front().isString();
    for (const Korbalux::RPC::RemoteId& id : ids) {
        // An id of neither kind also answers false to isString() and would pass for int64 below,
        // so it is refused first.
        if (!id.isString() && !id.isInt64()) {
            throw ConfigError(request + ": an object without a server id cannot be named");
        }
        if (id.isString() != firstIsText) {
            throw ConfigError(request + ": int64 and text ids cannot travel in one request");
        }
    }
}

} // namespace API::Detail
