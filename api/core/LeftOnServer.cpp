/*
 * Builds the sentence that reports what a removal may have left, its ending chosen by which count
 * is zero.
 */
#include "api/core/LeftOnServer.h"

namespace API::Detail {

std::string LeftOnServer::Words() const
{
    const std::size_t count = objects();
    const bool one = count == 1;
    std::string words = "may have left " + std::to_string(count) +
                        (one ? " object (with what it holds)" : " objects (with what they hold)") + " on " + server +
                        ": the server ";
    // Tested first, so two zero counts also end here, with the plural words.
    if (refused == 0) {
        return words + "did not answer " + (one ? "its" : "their") + " removal";
    }
    if (unanswered == 0) {
        return words + "refused " + (one ? "its" : "their") + " removal";
    }
    // Both counts are at least 1 here, so the total is always plural.
    return words + "did not answer the removal of " + std::to_string(unanswered) + " and refused that of " +
           std::to_string(refused);
}

} // namespace API::Detail
