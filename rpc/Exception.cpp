/*
 * Builds the errors of the RPC tree and turns them into a reply tree and back. Each named class
 * adds its own name once its base constructor has run, so the list grows from general to derived.
 * Pack and Extract must agree on the order of the two children, names before message.
 */
#include "rpc/Exception.h"

#include <cstdint>
#include <utility>

namespace Korbalux::RPC {

// Adds no name, so an error rebuilt by Extract carries exactly the names that were sent.
Exception::Exception(std::string message) : fields_(std::vector<std::string>{}, std::move(message)) {}

const char* Exception::what() const noexcept
{
    const std::vector<std::string>& names = std::get<0>(fields_);
    // The pointer refers to a string inside this error; a later addTypeName may move the strings
    // and leave it dangling.
    return names.empty() ? "" : names.back().c_str();
}

const std::string& Exception::getMessage() const noexcept { return std::get<1>(fields_); }

const std::vector<std::string>& Exception::getTypeNames() const noexcept { return std::get<0>(fields_); }

void Exception::addTypeName(std::string name) { std::get<0>(fields_).push_back(std::move(name)); }

RecursiveAttribute Pack(const Exception& error)
{
    return Pack(std::vector<RecursiveAttribute>{Pack(error.getTypeNames()), Pack(error.getMessage())});
}

template <>
Exception Extract<Exception>(const RecursiveAttribute& tree)
{
    const std::vector<RecursiveAttribute>& children = tree.values<RecursiveAttribute>();
    std::vector<std::string> names;
    // at() turns a missing child into std::out_of_range, where operator[] would read past the end.
    Unpack(children.at(0), names);
    std::string message;
    Unpack(children.at(1), message);

    Exception error(std::move(message));
    for (std::string& name : names) {
        error.addTypeName(std::move(name));
    }
    return error;
}

UnknownCommand::UnknownCommand(const std::string& command) : Exception(command) { addTypeName("UnknownCommand"); }

namespace ClientErrors {

// With an empty reason, host "db" and port 7000 give "db:7000", without a trailing colon.
ConnectionError::ConnectionError(const std::string& host, int port, const std::string& reason)
    : Exception(host + ":" + std::to_string(port) + (reason.empty() ? "" : ": " + reason))
{
    addTypeName("ConnectionError");
}

ConnectionTimeout::ConnectionTimeout(const std::string& host, int port) : ConnectionError(host, port)
{
    addTypeName("ConnectionTimeout");
}

MalformedReply::MalformedReply(const std::string& command, const std::string& problem)
    : Exception("Malformed reply to " + command + ": " + problem)
{
    addTypeName("MalformedReply");
}

BadResultCode::BadResultCode(const std::string& command, int code)
    : MalformedReply(command, "result code " + std::to_string(static_cast<std::uint32_t>(code)))
{
    addTypeName("BadResultCode");
}

} // namespace ClientErrors

} // namespace Korbalux::RPC
