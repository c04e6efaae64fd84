#pragma once

// The commands a simulated server serves, by wire name, with their handlers.
//
// A handler runs on the server's loop thread with the request's context and its
// argument tree, and returns the reply value. It fails by throwing: a
// Korbalux::RPC::Exception (a server error of the shared contract among them)
// travels with its class names and message, anything else as a TechnicalError
// carrying its text. A handler that cannot answer at once takes the answer over
// with CommandContext::defer.
//
// Typed handlers (add, addBatched) take the context followed by the command's
// arguments as C++ values; the argument tree is unpacked into them by the rules
// of rpc/CompositePacking.h before the call, and the result is packed after it
// (void answers an empty LIST).
//
// Threads: built before the server starts, read-only afterwards.

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "rpc/CompositePacking.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "sim/SimConfig.h"

namespace sim {

class SimState;
class Connection;
class Dispatcher;

// What a handler sees of the request beside its arguments.
class CommandContext {
public:
    using Answer = std::function<void(Korbalux::RPC::RecursiveAttribute)>;

    CommandContext(SimState& state, Connection& connection, Dispatcher& dispatcher, Answer answerLater)
        : state(state), connection(connection), dispatcher(dispatcher), answerLater_(std::move(answerLater)) {}

    SimState& state;
    // The connection the request came on; valid for the duration of the call.
    Connection& connection;
    Dispatcher& dispatcher;

    // Takes over the answer: what the handler returns is ignored, and the reply
    // leaves when the returned function is called (once, on the loop thread;
    // never, if it is dropped).
    Answer defer() {
        deferred_ = true;
        return answerLater_;
    }
    bool deferred() const { return deferred_; }

private:
    Answer answerLater_;
    bool deferred_ = false;
};

// Which profiles serve a command.
enum class Availability {
    Always,
    Modern,  // a newer command: not in the legacy profile
};

class CommandTable {
public:
    using Handler = std::function<Korbalux::RPC::RecursiveAttribute(CommandContext&,
                                                                    const Korbalux::RPC::RecursiveAttribute&)>;

    struct Entry {
        Handler handler;
        Availability availability = Availability::Always;
        // "Sim.*": never journaled, never faulted, never hidden, in every profile.
        bool control = false;
    };

    // Throws std::logic_error "Command already registered: <name>" (the first
    // stays) or "Invalid handler." for an empty one. A name ending in "/Batch" is
    // registered as Availability::Modern whatever is asked.
    void addRaw(const std::string& name, Handler handler, Availability availability = Availability::Always);

    // A typed handler: `handler(CommandContext&, Args...)` returning a packable
    // value or void.
    template <typename F>
    void add(const std::string& name, F handler, Availability availability = Availability::Always);

    // A command on one object, `handler(CommandContext&, const RemoteId&)`
    // returning its record, registered twice: "name" (LIST[id] -> the record)
    // and "name/Batch" (LIST[ids] -> LIST of the records, one per id in order;
    // any failing id fails the whole request).
    template <typename F>
    void addBatched(const std::string& name, F handler, Availability availability = Availability::Always);

    // A typed "Sim.*" control command, and one that reads its argument tree itself.
    template <typename F>
    void addControl(const std::string& name, F handler);
    void addControlRaw(const std::string& name, Handler handler);

    const Entry* find(std::string_view name) const;

    // Whether a command is served and announced under this profile and hidden set.
    bool isVisible(std::string_view name, const Entry& entry, Profile profile,
                   const std::set<std::string, std::less<>>& hidden) const;
    // The visible names in ascending byte order, as "RPC.Server.GetCommands" lists them.
    std::vector<std::string> announced(Profile profile, const std::set<std::string, std::less<>>& hidden) const;

private:
    void insert(const std::string& name, Entry entry);

    std::map<std::string, Entry, std::less<>> entries_;
};

namespace detail {

template <typename T>
struct HandlerSignature : HandlerSignature<decltype(&T::operator())> {};

template <typename C, typename R, typename... A>
struct HandlerSignature<R (C::*)(CommandContext&, A...) const> {
    using Result = R;
    using Arguments = std::tuple<std::decay_t<A>...>;
};

template <typename C, typename R, typename... A>
struct HandlerSignature<R (C::*)(CommandContext&, A...)> : HandlerSignature<R (C::*)(CommandContext&, A...) const> {};

template <typename R, typename Call>
Korbalux::RPC::RecursiveAttribute PackResult(Call&& call) {
    if constexpr (std::is_void_v<R>) {
        std::forward<Call>(call)();
        return Korbalux::RPC::RecursiveAttribute(std::vector<Korbalux::RPC::RecursiveAttribute>{});
    } else {
        using Korbalux::RPC::Pack;
        return Pack(std::forward<Call>(call)());
    }
}

template <typename F>
CommandTable::Handler Typed(F handler) {
    using Signature = HandlerSignature<F>;
    using Arguments = typename Signature::Arguments;
    return [handler = std::move(handler)](CommandContext& context,
                                          const Korbalux::RPC::RecursiveAttribute& tree) mutable {
        Arguments arguments{};
        if constexpr (std::tuple_size_v<Arguments> > 0) {
            // Read into a fresh tuple: a half-read request never reaches the handler.
            using Korbalux::RPC::Unpack;
            Unpack(tree, arguments);
        }
        return PackResult<typename Signature::Result>([&]() -> decltype(auto) {
            return std::apply([&](auto&... members) -> decltype(auto) { return handler(context, members...); },
                              arguments);
        });
    };
}

}  // namespace detail

template <typename F>
void CommandTable::add(const std::string& name, F handler, Availability availability) {
    addRaw(name, detail::Typed(std::move(handler)), availability);
}

template <typename F>
void CommandTable::addBatched(const std::string& name, F handler, Availability availability) {
    auto shared = std::make_shared<F>(std::move(handler));
    add(
        name,
        [shared](CommandContext& context, const Korbalux::RPC::RemoteId& id) { return (*shared)(context, id); },
        availability);
    add(name + "/Batch",
        [shared](CommandContext& context, const std::vector<Korbalux::RPC::RemoteId>& ids) {
            using Korbalux::RPC::Pack;
            std::vector<Korbalux::RPC::RecursiveAttribute> records;
            records.reserve(ids.size());
            for (const Korbalux::RPC::RemoteId& id : ids) {
                records.push_back(Pack((*shared)(context, id)));
            }
            return Korbalux::RPC::RecursiveAttribute(std::move(records));
        },
        availability);
}

template <typename F>
void CommandTable::addControl(const std::string& name, F handler) {
    Entry entry;
    entry.handler = detail::Typed(std::move(handler));
    entry.control = true;
    insert(name, std::move(entry));
}

}  // namespace sim
