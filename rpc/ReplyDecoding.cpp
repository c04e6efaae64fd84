#include "rpc/ReplyDecoding.h"

#include <new>
#include <stdexcept>
#include <typeinfo>

namespace Korbalux::RPC::Detail {

namespace {

// The readers' own errors say what went wrong in the words of the container they
// read with ("vector::_M_range_check ..."); the caller needs the kind of fault.
std::string FaultOf(const std::exception& error)
{
    if (dynamic_cast<const std::bad_cast*>(&error) != nullptr) {
        return "a value of the wrong kind";
    }
    if (dynamic_cast<const std::out_of_range*>(&error) != nullptr) {
        return "the wrong number of values";
    }
    return error.what();
}

} // namespace

std::pair<ResultCode, RecursiveAttribute> ReadReply(const std::string& command, const std::string& payload)
{
    RecursiveAttribute tree;
    try {
        tree = Deserialize(payload);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception&) {
        throw ClientErrors::MalformedReply(command, "not a message");
    }
    try {
        return SplitReply(tree);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& error) {
        throw ClientErrors::MalformedReply(command, "not a result code and a value: " + FaultOf(error));
    }
}

Exception ReadRemoteException(const std::string& command, const RecursiveAttribute& value)
{
    Exception error;
    try {
        error = Extract<Exception>(value);
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& unreadable) {
        throw ClientErrors::MalformedReply(command, "unreadable remote exception: " + FaultOf(unreadable));
    }
    // Errors are told apart by their class names alone; one without a name could
    // only be reported as nothing in particular.
    if (error.getTypeNames().empty()) {
        throw ClientErrors::MalformedReply(
            command, "remote exception without a class name, message \"" + error.getMessage() + "\"");
    }
    return error;
}

ClientErrors::MalformedReply UnreadableResult(const std::string& command, const std::exception& error)
{
    return ClientErrors::MalformedReply(command, "unreadable result: " + FaultOf(error));
}

} // namespace Korbalux::RPC::Detail
