#pragma once

// What a removal or the teardown at exit may have left on one server: the
// objects whose destroy the server did not answer before the removal gave up
// waiting (or the connection ended), and those whose destroy it refused. Each
// counts one object with whatever it holds there.

#include <cstddef>
#include <string>

namespace API::Detail {

struct LeftOnServer {
    // "host:port", as the connection was asked for.
    std::string server;
    std::size_t unanswered = 0;
    std::size_t refused = 0;

    std::size_t objects() const noexcept { return unanswered + refused; }

    // What was left, in the words the script reads after the removal's name:
    // "may have left 3 objects (with what they hold) on 192.0.2.7:9002: the
    // server did not answer their removal" (or "refused their removal", or
    // "did not answer the removal of 2 and refused that of 1").
    std::string Words() const;
};

} // namespace API::Detail
