#pragma once

// The echo identifiers handed to new ping sessions when the caller names none.
// Replies are matched to their session by this identifier, so it should not
// repeat among the sessions of one host: each family has one process-wide
// 16-bit sequence, starting at a value drawn from std::random_device so that
// two scripts started on the same host do not begin with the same one.
//
// Threads: the interpreter's thread only; the first use of each sequence is
// guarded by the initialisation of function-local statics, later steps are not
// locked.

#include <cstdint>
#include <random>

namespace API::Detail {

// Family tells the sequences apart (one per echo family, EchoFamily.h). Returns 0 to
// 65535; 65535 is followed by 0. A value is consumed even when the session
// that takes it is never made.
template <typename Family>
int NextEchoIdentifier()
{
    static std::uint16_t next = [] {
        std::random_device seed;
        return static_cast<std::uint16_t>(seed());
    }();
    return next++;
}

} // namespace API::Detail
