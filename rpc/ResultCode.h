#pragma once

// Names shared by both ends of the RPC protocol for the outcome of a request.

#include <functional>

namespace Korbalux::RPC {

// The 32-bit signed code at the head of every reply.
using ResultCode = int;

// Called inside a catch block while the error to translate is the current
// exception (a failed request on the client, a failed command on the server);
// expected to throw the translated error. One that returns leaves the original
// error in force.
using ExceptionMapper = std::function<void()>;

} // namespace Korbalux::RPC
