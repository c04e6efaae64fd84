#pragma once

// The sending templates of Client, instantiated once per command by the API
// objects. Included by rpc/Client.h; include that header, not this one.

#include "rpc/Client.h"

namespace Korbalux::RPC {

template <typename Cmd, typename R>
R Client::do_send(typename Cmd::argument_type argument) const
{
    RecursiveAttribute tree = Pack(std::move(argument));
    const ExceptionMapper mapper = currentMapper();
    const std::string& command = GetTypeName(Identity<Cmd>{});
    return DecodeReply<R>(command, call(command, tree, mapper), mapper);
}

template <typename Cmd, typename... Args>
typename Cmd::result_type Client::send(Args&&... args) const
{
    return do_send<Cmd>(typename Cmd::argument_type(std::forward<Args>(args)...));
}

template <typename Cmd>
Future<typename Cmd::result_type> Client::do_send_async(typename Cmd::argument_type argument) const
{
    using Result = typename Cmd::result_type;
    RecursiveAttribute tree = Pack(std::move(argument));
    ExceptionMapper mapper = currentMapper();
    std::string command = GetTypeName(Identity<Cmd>{});
    std::future<std::string> reply = sendMapped(command, tree, mapper);
    return Future<Result>(
        std::move(reply),
        [command = std::move(command), mapper = std::move(mapper)](const std::string& payload) -> Result {
            return DecodeReply<Result>(command, payload, mapper);
        });
}

template <typename Cmd, typename... Args>
void Client::send_no_return(Args&&... args) const noexcept
{
    try {
        RecursiveAttribute tree = Pack(typename Cmd::argument_type(std::forward<Args>(args)...));
        // The future is dropped: the reply is discarded when it comes.
        sendMapped(GetTypeName(Identity<Cmd>{}), tree, &Client::DefaultExceptionMapper);
    } catch (...) {
        // Teardown commands must never fail their caller; the connection may be
        // gone already.
    }
}

} // namespace Korbalux::RPC
