#pragma once

// Root of every RPC error and of the server error tree, and its wire form.
//
// An Exception carries the list of its class names, most general first, and a
// message. Every named class below it appends its own name (without namespace)
// in its constructor, after its base constructor ran; what() returns the last,
// most derived name, not the message. A connection's exception mapper picks the
// class to raise from that last name.
//
// Wire form (the value of a reply with code 101): a LIST of two children, a
// STRING node with the names in list order, then a STRING node with the message.

#include <exception>
#include <string>
#include <tuple>
#include <vector>

#include "rpc/RecursiveAttribute.h"

namespace Korbalux::RPC {

class Exception : public virtual std::exception {
public:
    Exception() = default;
    explicit Exception(std::string message);

    // The most derived name; an empty text when no name is known (possible only
    // for an error rebuilt from a reply that sent none).
    const char* what() const noexcept override;

    const std::string& getMessage() const noexcept;
    const std::vector<std::string>& getTypeNames() const noexcept;
    void addTypeName(std::string name);

private:
    // Names, then message: the order of the wire form.
    std::tuple<std::vector<std::string>, std::string> fields_;
};

RecursiveAttribute Pack(const Exception& error);

// Rebuilds the root class from its wire form, whatever names it carries.
// Throws only the Unpack errors: the "Tried to read from empty RecursiveAttribute."
// runtime_error, std::bad_cast when the tree is not a LIST or a child is not a
// STRING node, std::out_of_range when a child or the message element is missing.
// Children after the second are ignored.
template <>
Exception Extract<Exception>(const RecursiveAttribute& tree);

// A command the server did not list. The message is the command name.
class UnknownCommand : public Exception {
public:
    explicit UnknownCommand(const std::string& command);
};

// The client's own errors. The client exposes them as its member types
// (Client::ConnectionError, ...); they live here so that the whole RPC error
// tree is in one place.
namespace ClientErrors {

// Message: host, ":", port in decimal, then ": " and what ended the
// connection when that is known ("connection lost: the server sent ...").
class ConnectionError : public Exception {
public:
    ConnectionError(const std::string& host, int port, const std::string& reason = {});
};

// Names "ConnectionError", "ConnectionTimeout"; the message as its base.
class ConnectionTimeout : public ConnectionError {
public:
    ConnectionTimeout(const std::string& host, int port);
};

// A reply that cannot be decoded as the result of its request: bytes that are no
// message, a tree of the wrong kinds or counts, an unreadable remote exception.
// Message: "Malformed reply to ", the command name, ": " and what was wrong.
class MalformedReply : public Exception {
public:
    MalformedReply(const std::string& command, const std::string& problem);
};

// A reply code other than success and remote exception. Names "MalformedReply",
// "BadResultCode"; the problem reads "result code " and the code printed as an
// unsigned 32-bit number (-1 gives 4294967295).
class BadResultCode : public MalformedReply {
public:
    BadResultCode(const std::string& command, int code);
};

} // namespace ClientErrors

} // namespace Korbalux::RPC
