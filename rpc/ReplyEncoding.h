#pragma once

// The payload of every reply a server sends: the result code followed by the
// value tree, LIST[INT32 code, value]. rpc::Server and the simulated traffic
// server both answer through these, so that a failure reads the same from
// either.

#include <exception>
#include <string>
#include <utility>

#include "rpc/Exception.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/ResultCode.h"

namespace Korbalux::RPC {

inline constexpr ResultCode kReplySuccess = 100;
// The value is an Exception in its wire form (rpc/Exception.h).
inline constexpr ResultCode kReplyRemoteException = 101;

// Stored in a command's future (or thrown by a command) to answer with a result
// code of its own choice and a value, instead of 100 or 101; no exception mapper
// sees it. For servers that must reproduce faulty peers.
class ResultCodeReply : public std::exception {
public:
    ResultCodeReply(ResultCode code, RecursiveAttribute value) : code_(code), value_(std::move(value)) {}
    const char* what() const noexcept override { return "ResultCodeReply"; }
    ResultCode code() const { return code_; }
    const RecursiveAttribute& value() const { return value_; }

private:
    ResultCode code_;
    RecursiveAttribute value_;
};

std::string EncodeReply(ResultCode code, const RecursiveAttribute& value);

// Code 101 with the error's names and message exactly as they are, none included.
std::string EncodeException(const Exception& error);

// Code 101 with the one name "TechnicalError" and `text`.
std::string EncodeTechnicalError(const std::string& text);

// The answer to a failed command: a ResultCodeReply with its own code and value;
// an Exception with its names and message (one without names as a
// TechnicalError, since the client picks the error to raise by the last name);
// anything else, or a ResultCodeReply value that cannot be encoded, as a
// TechnicalError carrying its text.
std::string EncodeFailure(const std::exception_ptr& failure);

} // namespace Korbalux::RPC
