#pragma once

// The sending templates of Client. Included by rpc/Client.h; include that header,
// not this one.
//
// The templates over a command type only pack the arguments and name the command;
// sending, waiting and decoding are compiled once per result type (callAndDecode,
// sendAndDecodeLater) and the fire-and-forget send not at all, so that a file
// sending fifty commands of a few result types does not compile fifty copies of
// the whole request path.

#include "rpc/Client.h"

namespace Korbalux::RPC {

namespace Detail {

// The wire enumeration a command's plain integer reply carries
// (Communication::Carries), else void.
template <typename Cmd>
struct CarriedEnum {
    using type = void;
};
template <typename Cmd>
requires requires { typename Cmd::carried_enum; }
struct CarriedEnum<Cmd> {
    using type = typename Cmd::carried_enum;
};

// Checked only when the reply is read as the command's own result type.
template <typename Cmd, typename R>
using CarriedBy =
    std::conditional_t<std::is_same_v<R, typename Cmd::result_type>, typename CarriedEnum<Cmd>::type, void>;

// The bound a command declares on its reply's lists (rpc/ReplyBound.h), when
// the reply is read as the command's own result type; else none.
template <typename Cmd, typename R>
constexpr const ReplyListBound* ReplyBoundOf()
{
    if constexpr (std::is_same_v<R, typename Cmd::result_type> && requires { Cmd::kReplyBound; }) {
        return &Cmd::kReplyBound;
    } else {
        return nullptr;
    }
}

} // namespace Detail

template <typename R, typename Carried>
R Client::callAndDecode(const std::string& command, const RecursiveAttribute& tree, const ReplyListBound* bound) const
{
    const ExceptionMapper mapper = currentMapper();
    return DecodeReply<R, Carried>(command, call(command, tree, mapper), mapper, bound);
}

template <typename R, typename Carried>
Future<R> Client::sendAndDecodeLater(std::string command, const RecursiveAttribute& tree,
                                     const ReplyListBound* bound) const
{
    ExceptionMapper mapper = currentMapper();
    std::future<std::string> reply = sendMapped(command, tree, mapper);
    return Future<R>(
        std::move(reply),
        [command = std::move(command), mapper = std::move(mapper), bound](const std::string& payload) -> R {
            return DecodeReply<R, Carried>(command, payload, mapper, bound);
        });
}

template <typename R>
Future<R> Client::sendCreatingLater(std::string command, const RecursiveAttribute& tree, std::string destroyCommand,
                                    const ReplyListBound* bound) const
{
    static_assert(std::is_same_v<R, RemoteId> || std::is_same_v<R, std::vector<RemoteId>>,
                  "a creating command answers an id or a list of ids");
    const ExceptionMapper mapper = currentMapper();
    const NamedObjects named = [](const std::string& creation, const std::string& payload,
                                  const ReplyListBound* namedBound) {
        R decoded = DecodeReply<R>(creation, payload, &Client::DefaultExceptionMapper, namedBound);
        if constexpr (std::is_same_v<R, RemoteId>) {
            return std::vector<RemoteId>{std::move(decoded)};
        } else {
            return decoded;
        }
    };
    auto [reply, onDrop] = sendCreating(command, tree, std::move(destroyCommand), named, bound, mapper);
    return Future<R>(
        std::move(reply),
        [command = std::move(command), mapper, bound](const std::string& payload) {
            return DecodeReply<R>(command, payload, mapper, bound);
        },
        std::move(onDrop));
}

template <typename Cmd, typename R>
R Client::do_send(typename Cmd::argument_type argument) const
{
    const RecursiveAttribute tree = Pack(std::move(argument));
    if constexpr (requires { typename Cmd::destroyed_by; }) {
        // An interrupted wait drops the Future, which gives the object up.
        return sendCreatingLater<R>(GetTypeName(Identity<Cmd>{}), tree,
                                    GetTypeName(Identity<typename Cmd::destroyed_by>{}), Detail::ReplyBoundOf<Cmd, R>())
            .get();
    } else {
        return callAndDecode<R, Detail::CarriedBy<Cmd, R>>(GetTypeName(Identity<Cmd>{}), tree,
                                                           Detail::ReplyBoundOf<Cmd, R>());
    }
}

template <typename Cmd, typename... Args>
typename Cmd::result_type Client::send(Args&&... args) const
{
    return do_send<Cmd>(typename Cmd::argument_type(std::forward<Args>(args)...));
}

template <typename Cmd>
Future<typename Cmd::result_type> Client::do_send_async(typename Cmd::argument_type argument) const
{
    const RecursiveAttribute tree = Pack(std::move(argument));
    if constexpr (requires { typename Cmd::destroyed_by; }) {
        return sendCreatingLater<typename Cmd::result_type>(GetTypeName(Identity<Cmd>{}), tree,
                                                            GetTypeName(Identity<typename Cmd::destroyed_by>{}),
                                                            Detail::ReplyBoundOf<Cmd, typename Cmd::result_type>());
    } else {
        using R = typename Cmd::result_type;
        return sendAndDecodeLater<R, Detail::CarriedBy<Cmd, R>>(GetTypeName(Identity<Cmd>{}), tree,
                                                                Detail::ReplyBoundOf<Cmd, R>());
    }
}

template <typename Cmd, typename... Args>
void Client::send_no_return(Args&&... args) const noexcept
{
    try {
        sendDiscardingReply(GetTypeName(Identity<Cmd>{}),
                            Pack(typename Cmd::argument_type(std::forward<Args>(args)...)));
    } catch (...) {
        // Teardown commands must never fail their caller; the connection may be
        // gone already.
    }
}

} // namespace Korbalux::RPC
