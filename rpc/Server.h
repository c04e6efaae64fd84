#pragma once

// The server end of the RPC protocol: accepts connections, decodes each framed
// request into a command name and an argument tree, runs the command registered
// under that name, and writes back the result (code 100) or a packed remote
// exception (code 101).
//
// Every request is answered, unless its command chooses not to: a command that
// fails with a Korbalux::RPC::Exception (a server error of the shared contract
// among them) is answered with that error's names and message; any other failure
// (an unknown object id, an argument tree of the wrong shape, std::bad_cast, a
// reply too long to frame, anything thrown) is answered with a TechnicalError
// carrying the error's text. Requests are bounded by the framing and decoding
// layers (rpc/MessageFraming.h, rpc/WireLimits.h).
//
// Threads: one thread runs the event loop, the one inside run() (or listen()).
// Accepts, reads, writes, ticks, posted tasks and the commands themselves run
// there, one at a time. Unless noted otherwise, a member is called before run()
// or on the loop thread (from a command, a tick or a posted task); post_task is
// the way in from other threads. A command may finish on another thread.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "rpc/ClientSession.h"
#include "rpc/CommandName.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/ReplyEncoding.h"
#include "rpc/ResultCode.h"
#include "rpc/TimerTickListener.h"

namespace Korbalux::RPC {

class ServerObjectRegistry;

// How a command delivers its outcome: called once, from any thread, with a future
// that holds the result tree or the error. Calls after the first are ignored. The
// call waits for the future, so a future that is not ready yet must not depend
// on the loop thread when the call is made there.
using CommandCompletion = std::function<void(std::future<RecursiveAttribute>)>;

// A registered command. It answers through the completion, at once or later
// (keeping the completion, from any thread), or never (dropping it). Throwing
// before it answered counts as failing. The ClientSession is valid for the
// duration of the call only.
using TypeErasedCommand = std::function<void(ClientSession&, RecursiveAttribute, CommandCompletion)>;

namespace Detail {

template <bool IsVoid>
struct ArgumentTypeIsVoid {
};

template <typename R>
struct ResultTypeTag {
};

template <typename T>
std::future<std::decay_t<T>> MakeReadyFuture(T&& value)
{
    std::promise<std::decay_t<T>> promise;
    promise.set_value(std::forward<T>(value));
    return promise.get_future();
}

// A future that holds `error`, for a command that answers with a failure.
std::future<RecursiveAttribute> MakeFailedFuture(std::exception_ptr error);

template <typename T>
struct IsTuple : std::false_type {
};
template <typename... Ts>
struct IsTuple<std::tuple<Ts...>> : std::true_type {
};

// Commands of the server as a whole take the empty tuple; like the bootstrap
// command they do not look at their argument tree.
template <typename A>
inline constexpr bool kTakesNoArguments = std::is_void_v<A> || std::is_same_v<A, std::tuple<>>;

// Calls `handler` and packs its result; void results travel as an empty LIST.
template <typename R, typename Call>
RecursiveAttribute PackResultOf(Call&& call)
{
    if constexpr (std::is_void_v<R>) {
        std::forward<Call>(call)();
        return RecursiveAttribute(std::vector<RecursiveAttribute>{});
    } else {
        return Pack(R(std::forward<Call>(call)()));
    }
}

} // namespace Detail

class Server {
public:
    // Listens on the loopback interface unless told otherwise.
    static constexpr const char* kDefaultBindAddress = "127.0.0.1";
    static constexpr ResultCode kResultSuccess = kReplySuccess;
    static constexpr ResultCode kResultRemoteException = kReplyRemoteException;

    // Arms the tick (every 100 ms once the loop runs) and registers the bootstrap
    // command "RPC.Server.GetCommands", which lists every registered name in
    // ascending byte order.
    Server();
    // Stops serving (waiting for run() to return on its thread), closes every
    // connection without running its cleanup actions, and drops pending work.
    // Completions called afterwards are dropped.
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Opens the listening socket on `address`:`port`, replacing one opened before,
    // and returns the bound port (the one the system picked for port 0).
    // Connections queue from now on and are served once the loop runs.
    // Throws boost::system::system_error with the context "address", "open",
    // "set_option", "bind" or "listen" (the server stays usable), and
    // std::logic_error after stop().
    std::uint16_t open(std::uint16_t port, const std::string& address = kDefaultBindAddress);
    // Runs the event loop on this thread until stop(); returns at once after
    // stop(). An exception thrown by a tick listener or a posted task leaves run()
    // and leaves the server as it was: run() may be called again.
    void run();
    // open(), then run().
    void listen(std::uint16_t port, const std::string& address = kDefaultBindAddress);
    // The bound port, 0 when no listening socket is open. Any thread.
    std::uint16_t getPort() const;

    // Closes the listening socket and every connection, runs the cleanup actions
    // of each connection (in accept order, each connection's last first), and ends
    // run() once the handler running there returned. Any thread: from another
    // thread it first waits until run() has returned and then closes and cleans
    // up on the calling thread; it must not be called from a thread that the loop
    // thread waits for. There is no restart.
    void stop();
    // True from construction until stop(). Any thread.
    bool is_running() const;
    // Connections currently open. Any thread.
    std::size_t getNumberOfSessions() const;

    // Throws std::logic_error "Command already registered: <name>" (the first
    // registration stays) or "Invalid ExecuteFunction." for an empty function.
    void registerCommandImpl(const std::string& name, TypeErasedCommand&& function);

    // Registers `handler` for the command type Cmd under Cmd's wire name. The
    // handler takes the ClientSession& followed by the members of
    // Cmd::argument_type, and returns Cmd::result_type. The argument tree is
    // unpacked before the call; a tree of the wrong shape is answered as a failure.
    template <typename Cmd, typename Handler>
    void registerCommand(Handler handler)
    {
        using Arguments = typename Cmd::argument_type;
        do_register<Cmd>(GetTypeName(Identity<Cmd>{}), handler,
                         Detail::ArgumentTypeIsVoid<Detail::kTakesNoArguments<Arguments>>{},
                         Detail::ResultTypeTag<typename Cmd::result_type>{});
    }

    // A command without arguments: the argument tree is not looked at.
    template <typename Cmd, typename Handler, typename R>
    void do_register(const std::string& name, Handler& handler, Detail::ArgumentTypeIsVoid<true>,
                     Detail::ResultTypeTag<R>)
    {
        registerCommandImpl(
            name, [handler](ClientSession& session, RecursiveAttribute, CommandCompletion done) mutable {
                done(Detail::MakeReadyFuture(Detail::PackResultOf<R>([&] { return handler(session); })));
            });
    }

    // A command whose arguments are read as Cmd::argument_type: a tuple is
    // passed member by member, any other type as one argument.
    template <typename Cmd, typename Handler, typename R>
    void do_register(const std::string& name, Handler& handler, Detail::ArgumentTypeIsVoid<false>,
                     Detail::ResultTypeTag<R>)
    {
        using Arguments = typename Cmd::argument_type;
        registerCommandImpl(name, [handler](ClientSession& session, RecursiveAttribute tree,
                                            CommandCompletion done) mutable {
            Arguments arguments{};
            Unpack(tree, arguments);
            done(Detail::MakeReadyFuture(Detail::PackResultOf<R>([&]() -> decltype(auto) {
                if constexpr (Detail::IsTuple<Arguments>::value) {
                    return std::apply([&](auto&... members) -> decltype(auto) { return handler(session, members...); },
                                      arguments);
                } else {
                    return handler(session, arguments);
                }
            })));
        });
    }

    // Replaces the mapper that translates a command's failure before it is
    // answered; empty (the default) answers the failure itself. Requests take the
    // mapper in force when they arrive.
    void setExceptionMapper(const ExceptionMapper& mapper);

    // Queues `task` to run on the loop thread, after the work already queued, and
    // returns at once. Any thread.
    void post_task(const std::function<void()>& task);

    // Ticked on the loop thread every tick, after the listeners of the sessions.
    // Not owned; a listener must stay registered no longer than it lives. Adding
    // twice keeps one entry; removing an absent one does nothing.
    void addGlobalTimerTickListener(TimerTickListener& listener);
    void removeGlobalTimerTickListener(TimerTickListener& listener);

    // The objects of this server that commands address by id. Thread-safe.
    ServerObjectRegistry& getObjects();
    const ServerObjectRegistry& getObjects() const;

    // For tools that drive the server without a listening socket (the fuzz
    // target): serves an already connected stream socket, taking ownership of the
    // descriptor, and runs the loop's ready work on this thread without waiting.
    void adopt(int connectedSocket);
    std::size_t poll();

private:
    class Impl;
    std::unique_ptr<Impl> impl_;
};

void PostTask(Server& server, const std::function<void()>& task);

} // namespace Korbalux::RPC
