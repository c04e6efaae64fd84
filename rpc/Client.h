#pragma once

// The RPC client: one connection to one traffic or Hubstead server, with its
// input/output thread. It learns the server's command list when it connects,
// sends requests by command name, and turns replies into results or errors.
//
// Requests and replies are value trees (rpc/RecursiveAttribute.h):
//   request  LIST[STRING command name, argument tree]
//   reply    LIST[INT32 result code, value]; elements after the second are ignored
// Result code 100 carries the result, 101 a packed remote exception
// (rpc/Exception.h); any other code is an error of its own (BadResultCode).
//
// Exception mapping: the owner of a connection installs a mapper that translates
// RPC errors into its own exception types. Every request captures the mapper in
// force when it is sent and keeps it for its whole life: the remote exception of
// its reply is mapped on the thread that reads the reply, with that mapper, and
// the errors the request meets on its way out (unknown command, lost connection)
// are mapped with it too. Replacing the mapper therefore never changes the
// mapping of a request already sent, and a request sent by one thread is never
// mapped by a mapper another thread installed for a moment.
//
// Threads: hasCommandImpl, sendImpl, the sending templates (rpc/Send.h), the
// decoding and the mapper functions may be called from any thread at once (the
// API thread, tunnel and download threads). Replies complete on the input/output
// thread; results are decoded on the thread that waits for them.
//
// A lost connection is a stored error: every call waiting for a reply fails with
// Client::ConnectionError, and every later call fails fast with it without
// touching the socket, each through the mapper it was sent under. There is no
// reconnect: build a new Client.
//
// Requests that destroy an object (a command whose name holds "Destroy") count
// in the sending thread's DestroyTally (rpc/DestroyTally.h) while one is in
// force, with their replies as they come.
//
// A synchronous call on a quiet connection (nothing else in flight) is made on
// the calling thread: it writes the request and reads its own reply
// (MessageClient::callOnThisThread), which spares two wake-ups of the
// input/output thread per call; otherwise, and for every asynchronous request,
// the input/output thread writes and reads. Setting BURSTMILL_RPC_SYNC_VIA_IO_THREAD
// (to anything but "0") before a client is built sends every call the second
// way, for tests of that path. Either way, blocking waits ask the interruption
// check of rpc/ReplyWait.h, which may end one with WaitInterrupted, and a
// waiting caller polls for an adaptive window of tens of microseconds before
// sleeping (rpc/SpinWindow.h), as the input/output thread does with its event
// loop; an idle client sleeps.

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "rpc/CommandName.h"
#include "rpc/CompositePacking.h"
#include "rpc/Exception.h"
#include "rpc/Expected.h"
#include "rpc/Future.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "rpc/ReplyWait.h"
#include "rpc/ResultCode.h"
#include "rpc/ServerSilence.h"
#include "rpc/Serialization.h"

namespace Korbalux::RPC {

struct ReplyListBound;

class Client {
public:
    using ConnectionError = ClientErrors::ConnectionError;
    using ConnectionTimeout = ClientErrors::ConnectionTimeout;
    using BadResultCode = ClientErrors::BadResultCode;
    using ExceptionMapper = RPC::ExceptionMapper;
    using ReplyCallback = std::function<void(Expected<std::string>)>;

    static constexpr ResultCode kResultSuccess = 100;
    static constexpr ResultCode kResultRemoteException = 101;

    // Installs a mapper for the scope's lifetime and restores the previous one on
    // every exit path. Scopes on one client nest in stack order; meant for one
    // thread's sequence of calls (requests capture the mapper when sent).
    class ScopedExceptionMapper {
    public:
        ScopedExceptionMapper(const Client& client, ExceptionMapper mapper);
        ~ScopedExceptionMapper();
        ScopedExceptionMapper(const ScopedExceptionMapper&) = delete;
        ScopedExceptionMapper& operator=(const ScopedExceptionMapper&) = delete;

    private:
        const Client& client_;
        ExceptionMapper previous_;
    };

    // Resolves `host` and connects on the calling thread, starts the
    // input/output thread and asks for the command list
    // ("RPC.Server.GetCommands"), all within `seconds` (0 or less means 10 s)
    // counted from the start (setUpDeadline). A set-up that fails closes the
    // connection at once, without waiting for the list. Throws:
    //   Client::ConnectionTimeout  refused, unreachable or not connected in time
    //   Client::ConnectionError    the name does not resolve, other connect failures
    //   MessageProtocol::MessageClient::ConnectionError
    //                              connection lost, or no command list within the
    //                              limit (the connection is then closed)
    //   the remote exception or Client::BadResultCode when discovery is refused;
    //   WaitInterrupted (rpc/ReplyWait.h) while the name is resolved, the
    //                              connection made or the command list awaited.
    // Nothing is left running when it throws.
    Client(const std::string& host, std::uint16_t port, int seconds);

    // Closes the connection on the input/output thread after every request sent
    // so far has been written and answered (those nobody waits for included),
    // waiting for that as long as the server keeps answering: until it has
    // owed a reply and said nothing for the time limit (ServerSilence, counted
    // from the close at the earliest), and no longer than the WaitBound in
    // force on the destroying thread (rpc/ReplyWait.h); a wait given up leaves
    // the loop 50 ms more to write what is queued. Then stops the event loop
    // and joins the thread. Calls whose reply did not come by then
    // fail with Client::ConnectionError (mapped); none waits for ever.
    ~Client();

    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // True when the server listed `name` (exact, case-sensitive); no request.
    bool hasCommandImpl(const std::string& name) const;

    // ---- Bounding a set-up of several requests by one time limit ---------------

    // The end of the constructor's time limit (steady clock).
    std::chrono::steady_clock::time_point setUpDeadline() const noexcept;
    // The constructor's time limit (the default 10 s for 0 or less).
    std::chrono::seconds timeLimit() const noexcept;

    // "host:port" as the connection was asked for.
    std::string peer() const;

    // How long the server has owed this connection a reply without a word
    // (rpc/ServerSilence.h); outlives the client.
    std::shared_ptr<const ServerSilence> silence() const noexcept;

    // Ends the connection at `deadline` (steady clock) unless cancelClose() comes
    // first: calls waiting then fail with Client::ConnectionTimeout, later ones
    // with Client::ConnectionError, each through its mapper. A second call moves
    // the deadline. Any thread.
    void closeAt(std::chrono::steady_clock::time_point deadline) const;
    // Disarms closeAt. Throws Client::ConnectionTimeout, through the mapper in
    // force, when the deadline came first; does nothing when none was set.
    void cancelClose() const;

    // Hands the request to the input/output thread and returns the pending raw
    // reply payload. Its frame is compressed at the calling thread's level
    // (rpc/Compression.h, CompressionLevelScope). Never throws for a refused command or a failed connection:
    // UnknownCommand (nothing sent) and Client::ConnectionError are stored in the
    // future, translated by the mapper in force now.
    std::future<std::string> sendImpl(const std::string& name, const RecursiveAttribute& arguments) const;

    // Decodes the reply payload of `command` with the mapper in force now (see
    // DecodeReply in rpc/ReplyDecoding.h).
    template <typename T>
    T deserialize_maybe_result(const std::string& command, const std::string& payload) const;

    // Must be called while an exception is handled: runs the mapper in force,
    // then rethrows the current exception if the mapper returned. An empty mapper
    // gives std::bad_function_call.
    [[noreturn]] void rethrow_mapped_exception() const;

    // For a reply that decoded but holds what no server may answer (a status no
    // enumeration has, a negative count): ClientErrors::MalformedReply naming the
    // command and `problem`, through the mapper in force, as a reply that cannot
    // be decoded is.
    [[noreturn]] void refuseReply(const std::string& command, const std::string& problem) const;
    template <typename Cmd>
    [[noreturn]] void refuseReply(const std::string& problem) const
    {
        refuseReply(GetTypeName(Identity<Cmd>{}), problem);
    }

    // The mapper is mutable state of a client held by const reference (a scope,
    // the sending templates); these are safe to call from any thread.
    ExceptionMapper setExceptionMapper(ExceptionMapper mapper) const;
    void setDefaultExceptionMapper() const;
    // Rethrows the current exception unchanged.
    [[noreturn]] static void DefaultExceptionMapper();

    // Sends a request whose every reply frame goes to `callback` (on the
    // input/output thread) until removePersistentCallback(id). The command list
    // is not consulted; a connection failure does not call the callback. Returns
    // once the request is queued. Throws Client::ConnectionError (unmapped) when
    // the connection has failed, and what framing throws.
    std::uint32_t sendImplWithPersistentCallback(const std::string& name, const RecursiveAttribute& arguments,
                                                 ReplyCallback callback);
    // Returns at once; the removal runs on the input/output thread.
    void removePersistentCallback(std::uint32_t id);

    // ---- Sending templates (defined in rpc/Send.h) ----------------------------
    // Cmd is a command type with member types argument_type (a tuple) and
    // result_type; its wire name is GetTypeName(Identity<Cmd>{}).

    // Sends and waits for the reply without a time limit. Throws what the
    // request's future holds, what decoding throws (DecodeReply), and
    // WaitInterrupted when an interruption check ended the wait.
    template <typename Cmd, typename R = typename Cmd::result_type>
    R do_send(typename Cmd::argument_type argument) const;

    // The same with the arguments given one by one; they are converted to the
    // command's argument tuple, so each travels with the wire kind the command
    // declares.
    template <typename Cmd, typename... Args>
    typename Cmd::result_type send(Args&&... args) const;

    // Sends without waiting. Throws only what packing throws; every other error
    // is raised when the Future is read.
    template <typename Cmd>
    Future<typename Cmd::result_type> do_send_async(typename Cmd::argument_type argument) const;

    // Fire and forget (destroy, stop, shutdown): sends under the default mapping,
    // never reads the reply, never throws, and leaves the installed mapper alone.
    template <typename Cmd, typename... Args>
    void send_no_return(Args&&... args) const noexcept;

private:
    class Impl;

    // The constructor's command list ("RPC.Server.GetCommands"), within the set-up's deadline.
    void readCommands(const std::string& host, std::uint16_t port);

    // The request, its outgoing errors mapped by `mapper`.
    std::future<std::string> sendMapped(const std::string& name, const RecursiveAttribute& arguments,
                                        const ExceptionMapper& mapper) const;
    // Sends and waits (AwaitReply): the raw reply payload, or throws the request's
    // error mapped by `mapper`, or WaitInterrupted.
    std::string call(const std::string& name, const RecursiveAttribute& arguments, const ExceptionMapper& mapper) const;
    ExceptionMapper currentMapper() const;

    // The command-independent halves of the sending templates (rpc/Send.h): the
    // request `tree` of `command` sent under the mapper in force now, its reply
    // decoded as R now or when the Future is read (DecodeReply<R, Carried>,
    // within the command's `bound`, if it has one).
    template <typename R, typename Carried = void>
    R callAndDecode(const std::string& command, const RecursiveAttribute& tree,
                    const ReplyListBound* bound = nullptr) const;
    template <typename R, typename Carried = void>
    Future<R> sendAndDecodeLater(std::string command, const RecursiveAttribute& tree,
                                 const ReplyListBound* bound = nullptr) const;
    // A creating command (Communication::Creating) sent without waiting: the
    // new object's id (or ids) when the Future is read. A Future dropped with
    // its reply untaken (an interrupted wait among them) gives the objects up:
    // each is ended by `destroyCommand` once the reply names it, so that nothing
    // the caller never learnt of stays on the server. A reply beyond the
    // command's `bound` names nothing either way: no id is taken from it and
    // none is ended.
    template <typename R>
    Future<R> sendCreatingLater(std::string command, const RecursiveAttribute& tree, std::string destroyCommand,
                                const ReplyListBound* bound = nullptr) const;

public:
    // The ids a creation's reply payload names (for the objects given up),
    // within the creation's bound.
    using NamedObjects = std::vector<RemoteId> (*)(const std::string& creation, const std::string& payload,
                                                   const ReplyListBound* bound);
    using DropHook = std::function<void(std::future<std::string>&)>;

private:
    // The untemplated half: the pending reply and the hook its Future calls
    // when dropped untaken.
    std::pair<std::future<std::string>, DropHook> sendCreating(const std::string& command,
                                                               const RecursiveAttribute& tree,
                                                               std::string destroyCommand, NamedObjects named,
                                                               const ReplyListBound* bound,
                                                               const ExceptionMapper& mapper) const;
    // Sends under the default mapping and drops the pending reply.
    void sendDiscardingReply(const std::string& command, const RecursiveAttribute& tree) const;

    std::unique_ptr<Impl> impl_;
};

namespace Detail {

// Maps the current exception with `mapper`: the mapper's exception, or the
// current one when the mapper returns. Call only inside a catch block.
[[noreturn]] void RethrowMapped(const ExceptionMapper& mapper);

// Splits a reply tree into its code and value; std::out_of_range for a list of
// fewer than two elements, the Unpack errors for other shapes.
std::pair<ResultCode, RecursiveAttribute> SplitReply(const RecursiveAttribute& reply);

} // namespace Detail

} // namespace Korbalux::RPC

#include "rpc/ReplyDecoding.h"
#include "rpc/Send.h"
