#pragma once

// The commands a simulated server serves, by wire name, with their handlers.
//
// A handler runs on the server's loop thread with the request's context and its
// argument tree, and returns the reply value. It fails by throwing: a
// Korbalux::RPC::Exception (a server error of the shared contract among them)
// travels with its class names and message, anything else as a TechnicalError
// carrying its text. A handler that cannot answer at once takes the answer over
// with CommandContext::defer; one that would work long goes on in turns
// (sim/ServeLater.h).
//
// Typed handlers take the context followed by the command's arguments as C++
// values; the argument tree is unpacked into them by the rules of
// rpc/CompositePacking.h before the call, and the result is packed after it
// (void answers an empty LIST).
//
// The traffic server's families register by command type (add<Cmd>,
// addBatched<Cmd>, addOn<Cmd, Object>, and addField<Set, Get, Object> for a
// plain setting held in an object's field): the wire name and the availability come
// from the type, and a handler whose arguments or result differ from the
// command's, or a command missing from the catalogue
// (communication/commands/Catalogue.h), fails to compile. Names as strings are
// left to the "Sim.*" control commands, discovery, and tables that tests build.
//
// Threads: built before the server starts, read-only afterwards.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "communication/commands/Catalogue.h"
#include "communication/commands/HubsteadCatalogue.h"
#include "rpc/CommandName.h"
#include "rpc/CompositePacking.h"
#include "rpc/RecordEncoding.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/ReplyEncoding.h"
#include "rpc/RemoteId.h"
#include "sim/ServeLater.h"
#include "sim/SimConfig.h"

namespace sim {

class SimState;
class Connection;
class Dispatcher;

// What a handler sees of the request beside its arguments.
class CommandContext {
public:
    // Answers a deferred request once: with its value (called as a function)
    // or, through fail(), with an error, which travels as a handler's would.
    // The first of the two calls wins.
    struct Answer {
        std::function<void(Korbalux::RPC::RecursiveAttribute)> value;
        std::function<void(std::exception_ptr)> failure;

        void operator()(Korbalux::RPC::RecursiveAttribute answer) const { value(std::move(answer)); }
        void fail(std::exception_ptr error) const { failure(std::move(error)); }
    };
    // Makes the function that answers later; called at most once, by the first
    // defer(), so that a request answered at once pays nothing for it.
    using AnswerMaker = std::function<Answer()>;

    CommandContext(SimState& state, Connection& connection, Dispatcher& dispatcher, AnswerMaker makeAnswer)
        : state(state), connection(connection), dispatcher(dispatcher), makeAnswer_(std::move(makeAnswer))
    {
    }

    SimState& state;
    // The connection the request came on; valid for the duration of the call.
    Connection& connection;
    Dispatcher& dispatcher;
    // The request's number, the same each time it runs (sim/ServeLater.h);
    // 0 outside the dispatcher.
    std::uint64_t request = 0;
    // What this run of the request may still do before it goes on later.
    TurnBudget turn;
    // What the request's earlier runs kept for this one (sim/ServeLater.h);
    // nothing, outside the dispatcher.
    RequestKeep kept;
    // Set by a handler whose work going on in turns must not meet a later
    // command's effects, nor a later command meet its effects unmade (a
    // reset, whose counts a later read would otherwise take from before it):
    // while it does, commands that read or change figures wait for it, as
    // for a catch-up at its moment.
    bool holdLaterFigures = false;

    // For a command that reads only the figures commands fix
    // (CommandTable::Reads::CommandFigures), served before an earlier
    // command's catch-up ended: its figures need that work after all (a line
    // the receive hooks follow, still behind its moment). It goes on later,
    // each run helping with the catch-up for a turn first.
    [[noreturn]] void awaitCatchUp()
    {
        catchUpAwaited = true;
        throw ServeLater{};
    }
    bool catchUpAwaited = false;

    // Takes over the answer: what the handler returns is ignored, and the reply
    // leaves when the returned function is called (once, on the loop thread;
    // never, if it is dropped).
    Answer defer()
    {
        if (!deferred_) {
            answerLater_ = makeAnswer_();
            deferred_ = true;
        }
        return answerLater_;
    }
    bool deferred() const { return deferred_; }

private:
    AnswerMaker makeAnswer_;
    Answer answerLater_;
    bool deferred_ = false;
};

namespace detail {

// The check of a setting that accepts every value.
struct NoCheck {
    template <typename T>
    void operator()(const T&) const
    {
    }
};

} // namespace detail

// Which profiles serve a command.
enum class Availability {
    Always,
    Modern, // a newer command: not in the legacy profile
};

class CommandTable {
public:
    using Handler =
        std::function<Korbalux::RPC::RecursiveAttribute(CommandContext&, const Korbalux::RPC::RecursiveAttribute&)>;

    // Answers with the complete reply payload, byte for byte what `handler`'s
    // value gives through rpc/ReplyEncoding.h, without building the value:
    // offered by the "/Batch" form of a batched command whose records are
    // written straight to bytes (rpc/RecordEncoding.h).
    using EncodedHandler = std::function<std::string(CommandContext&, const Korbalux::RPC::RecursiveAttribute&)>;

    enum class Reads {
        // Figures the families' lazy work decides (the analysers' arrivals,
        // the histories' boundaries, the HTTP lines' sharing): that work is
        // brought up to the command's moment first.
        LazyWork,
        // Figures worked out at the command's moment from what commands set
        // (a port's receive counters, from the streams' runs and the lines):
        // it helps with a catch-up under way for one turn and is then served
        // between its turns, waiting only for earlier commands that change
        // figures.
        CommandFigures,
        // What only commands set (a setting, the clock): served at once,
        // between the turns of whatever goes on.
        NoFigure,
    };
    // What the command may change, which says whom it holds back while it
    // goes on in turns (sim/Dispatcher.h).
    enum class Changes {
        // A read: it holds back later changes only.
        Nothing,
        // Only what the lazy work decides (an analyser, its filter, a
        // history's settings): not the streams' runs or the lines, so that
        // reads of the figures commands fix do not wait for it.
        LazyFigures,
        // Any figure: every later command that reads or changes one waits
        // for it.
        Figures,
    };

    struct Entry {
        Handler handler;
        // Empty unless the command can answer this way; `handler` stays, for
        // whoever needs the value itself (a fault that changes the records).
        EncodedHandler encoded;
        Availability availability = Availability::Always;
        // "Sim.*": never journaled, never faulted, never hidden, in every profile.
        bool control = false;
        // What the command reads, which says what it waits for while other
        // commands go on in turns (sim/Dispatcher.h).
        Reads reads = Reads::LazyWork;
        // Any command not marked otherwise may change any figure.
        Changes changes = Changes::Figures;
        // The traffic interfaces whose receive lines the command reads (a
        // read of what commands fix) or changes (the streams' runs that reach
        // them), worked out from its arguments as it first runs; none (no
        // function, or it returns none): any line. A read of a port's
        // counters waits for an earlier change only where their lines meet.
        using Lines = std::function<std::optional<std::vector<Korbalux::RPC::RemoteId>>(
            SimState&, const Korbalux::RPC::RecursiveAttribute& arguments)>;
        Lines lines;
    };

    // Throws std::logic_error "Command already registered: <name>" (the first
    // stays) or "Invalid handler." for an empty one. A name ending in "/Batch" is
    // registered as Availability::Modern whatever is asked.
    void addRaw(const std::string& name, Handler handler, Availability availability = Availability::Always);
    void addRaw(const std::string& name, Handler handler, EncodedHandler encoded, Availability availability);

    // A catalogue command: `handler(CommandContext&, Args...)` with Args and the
    // result those of Cmd (each argument by value or const&; void for none).
    template <typename Cmd, typename F>
    void add(F handler);

    // A catalogue command whose first argument names an object of kind Object:
    // `handler(CommandContext&, Object&, Rest...)`. The id is looked up before
    // the handler runs, and an id of no Object fails as ObjectTable::get does.
    // The registering file includes sim/SimState.h.
    template <typename Cmd, typename Object, typename F>
    void addOn(F handler);

    // A plain setting of kind Object served from one of its fields: Get answers
    // `object.*field`; Set runs `check` on the value, then writes it. Both take
    // the object's id first (looked up as addOn does); Set's one other
    // argument and Get's result must be the field's type, or it fails to
    // compile (a range-checked Get result may be the plain number).
    // `check` refuses a value by throwing the server error (InvalidConfig,
    // ConfigAttemptedDuringRun, ...), the field unchanged; it is called as
    // check(value), check(object, value) or check(context, object, value),
    // whichever it takes. The registering file includes sim/SimState.h.
    template <typename Set, typename Get, typename Object, typename Member, typename Check = detail::NoCheck>
    void addField(Member field, Check check = {});
    // Its halves, for a setting the server only writes or only reads.
    template <typename Set, typename Object, typename Member, typename Check = detail::NoCheck>
    void addFieldSet(Member field, Check check = {});
    template <typename Get, typename Object, typename Member>
    void addFieldGet(Member field);

    // A BatchedCommand: `handler(CommandContext&, const RemoteId&)` returning its
    // record, registered twice: the name (LIST[id] -> the record) and
    // "name/Batch" (LIST[ids] -> LIST of the records, one per id in order; any
    // failing id fails the whole request). A command with arguments after the
    // id takes them after the id too; its batch carries one list per argument,
    // and lists of another length than the ids' fail the request.
    template <typename Cmd, typename F>
    void addBatched(F handler);

    // The same by name, for tables tests build with names of their own.
    template <typename F>
    void add(const std::string& name, F handler, Availability availability = Availability::Always);
    template <typename F>
    void addBatched(const std::string& name, F handler, Availability availability = Availability::Always);

    // A typed "Sim.*" control command, and one that reads its argument tree itself.
    template <typename F>
    void addControl(const std::string& name, F handler);
    void addControlRaw(const std::string& name, Handler handler);

    const Entry* find(std::string_view name) const;

    // Marks the registered command `name`, and its "/Batch" form where it has
    // one, by what it reads and what it changes (Entry::reads,
    // Entry::changes): said where the command is registered. A command that
    // reads no figure, or only the figures commands fix, changes none.
    // Throws std::logic_error for a name not registered.
    void reads(std::string_view name, Reads what);
    void readsNoFigure(std::string_view name) { reads(name, Reads::NoFigure); }
    void changes(std::string_view name, Changes what);
    void changesNoFigure(std::string_view name) { changes(name, Changes::Nothing); }
    // The same for each of the catalogue commands Cmds.
    template <typename... Cmds>
    void readNoFigure()
    {
        (readsNoFigure(Korbalux::Communication::GetTypeName<Cmds>()), ...);
    }
    template <typename... Cmds>
    void readCommandFigures()
    {
        (reads(Korbalux::Communication::GetTypeName<Cmds>(), Reads::CommandFigures), ...);
    }
    template <typename... Cmds>
    void changeNoFigure()
    {
        (changesNoFigure(Korbalux::Communication::GetTypeName<Cmds>()), ...);
    }
    // Says which receive lines the registered command `name` reads or changes
    // (Entry::lines), from the object its first argument names:
    // `reach(state, id)`, the traffic interfaces; its "/Batch" form, where it
    // has one, those of every id. An id `reach` cannot place (it throws)
    // counts as any line.
    using LineReach = std::function<std::vector<Korbalux::RPC::RemoteId>(SimState&, const Korbalux::RPC::RemoteId&)>;
    void linesOf(std::string_view name, LineReach reach);
    template <typename... Cmds>
    void changeOnlyLazyFigures()
    {
        (changes(Korbalux::Communication::GetTypeName<Cmds>(), Changes::LazyFigures), ...);
    }

    // Whether a command is served and announced under this profile and hidden set.
    bool isVisible(std::string_view name, const Entry& entry, Profile profile,
                   const std::set<std::string, std::less<>>& hidden) const;
    // The visible names in ascending byte order, as "RPC.Server.GetCommands" lists them.
    std::vector<std::string> announced(Profile profile, const std::set<std::string, std::less<>>& hidden) const;

private:
    // Looks names up without making a std::string of each one.
    struct NameHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view name) const noexcept { return std::hash<std::string_view>{}(name); }
    };

    void insert(const std::string& name, Entry entry);

    // Every request looks its command up here; ordered listing is left to
    // announced(), which discovery alone calls.
    std::unordered_map<std::string, Entry, NameHash, std::equal_to<>> entries_;
};

namespace detail {

template <typename T>
struct HandlerSignature : HandlerSignature<decltype(&T::operator())> {
};

template <typename C, typename R, typename... A>
struct HandlerSignature<R (C::*)(CommandContext&, A...) const> {
    using Result = R;
    using Arguments = std::tuple<std::decay_t<A>...>;
};

template <typename C, typename R, typename... A>
struct HandlerSignature<R (C::*)(CommandContext&, A...)> : HandlerSignature<R (C::*)(CommandContext&, A...) const> {
};

template <typename R, typename Call>
Korbalux::RPC::RecursiveAttribute PackResult(Call&& call)
{
    if constexpr (std::is_void_v<R>) {
        std::forward<Call>(call)();
        return Korbalux::RPC::RecursiveAttribute(std::vector<Korbalux::RPC::RecursiveAttribute>{});
    } else {
        using Korbalux::RPC::Pack;
        return Pack(std::forward<Call>(call)());
    }
}

template <typename F>
CommandTable::Handler Typed(F handler)
{
    using Signature = HandlerSignature<F>;
    using Arguments = typename Signature::Arguments;
    return
        [handler = std::move(handler)](CommandContext& context, const Korbalux::RPC::RecursiveAttribute& tree) mutable {
            Arguments arguments{};
            if constexpr (std::tuple_size_v < Arguments >> 0) {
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

// What a server answers for a result of type T: T, except a range-checked
// number, which the server answers as the plain number (the range is the
// reader's check).
template <typename T>
struct ServedAs {
    using type = T;
};

template <typename T, T Min, T Max>
struct ServedAs<Korbalux::Communication::RangedValue<T, Min, Max>> {
    using type = T;
};

template <typename Cmd>
constexpr void CheckCatalogued()
{
    static_assert(Korbalux::Communication::ListContains<Cmd, Korbalux::Communication::Catalogue> ||
                      Korbalux::Communication::ListContains<Cmd, Korbalux::Communication::HubsteadCatalogue>,
                  "This command is not in the catalogue: add it to its area's list in communication/commands/.");
}

template <typename Cmd, typename Result, typename Arguments>
constexpr void CheckHandler()
{
    CheckCatalogued<Cmd>();
    static_assert(std::is_same_v<Arguments, typename Cmd::argument_type>,
                  "The handler's arguments after CommandContext& differ from the command's argument_type.");
    static_assert(std::is_same_v<std::decay_t<Result>, typename ServedAs<typename Cmd::result_type>::type> ||
                      std::is_same_v<std::decay_t<Result>, typename Cmd::result_type>,
                  "The handler's result differs from the command's result_type.");
}

template <typename Cmd>
constexpr Availability AvailabilityOf()
{
    return Cmd::newer ? Availability::Modern : Availability::Always;
}

// The object an id names, looked up through the context's state (dependent on
// Context, so that only the registering file needs the complete SimState).
template <typename Object, typename Context>
Object& ResolveObject(Context& context, const Korbalux::RPC::RemoteId& id)
{
    return context.state.objects().template get<Object>(id);
}

// The handler of addOn as one taking the id: the command's arguments after the id.
template <typename Object, typename Arguments>
struct OnObject;

template <typename Object, typename... Rest>
struct OnObject<Object, std::tuple<Korbalux::RPC::RemoteId, Rest...>> {
    template <typename F>
    static auto wrap(F handler)
    {
        return [handler = std::move(handler)](CommandContext& context, const Korbalux::RPC::RemoteId& id,
                                              const Rest&... rest) mutable {
            return handler(context, ResolveObject<Object>(context, id), rest...);
        };
    }
};

// The value type of a field given as a pointer to member, and its class.
template <typename Member>
struct FieldOf;

template <typename T, typename C>
struct FieldOf<T C::*> {
    using type = T;
    using Class = C;
};

// Whether Set writes one field of type T of the object its id names, and Get
// reads one.
template <typename Set, typename T>
inline constexpr bool kSetsField = std::is_void_v<typename Set::result_type>&&
    std::is_same_v<typename Set::argument_type, std::tuple<Korbalux::RPC::RemoteId, T>>;

template <typename Get, typename T>
inline constexpr bool kGetsField = std::is_same_v<typename Get::argument_type, std::tuple<Korbalux::RPC::RemoteId>> &&
                                   (std::is_same_v<typename Get::result_type, T> ||
                                    std::is_same_v<typename ServedAs<typename Get::result_type>::type, T>);

template <typename Object, typename Member>
constexpr void CheckField()
{
    static_assert(std::is_member_object_pointer_v<Member>, "A field is given as &Object::field.");
    static_assert(std::is_base_of_v<typename FieldOf<Member>::Class, Object>, "The field is not one of Object's.");
}

template <typename Check, typename Object, typename T>
void RunCheck(Check& check, CommandContext& context, const Object& object, const T& value)
{
    if constexpr (std::is_invocable_v<Check&, CommandContext&, const Object&, const T&>) {
        check(context, object, value);
    } else if constexpr (std::is_invocable_v<Check&, const Object&, const T&>) {
        check(object, value);
    } else {
        static_assert(std::is_invocable_v<Check&, const T&>,
                      "A field's check takes (value), (object, value) or (context, object, value).");
        check(value);
    }
}

// The "/Batch" answer written straight to bytes: the same ids read the same
// way, the handler called for each in the same order, so that it fails, and
// changes the state, exactly as the value's way does.
template <typename Record, typename F>
CommandTable::EncodedHandler EncodedBatch(std::shared_ptr<F> shared)
{
    return [shared](CommandContext& context, const Korbalux::RPC::RecursiveAttribute& tree) {
        std::tuple<std::vector<Korbalux::RPC::RemoteId>> arguments{};
        using Korbalux::RPC::Unpack;
        Unpack(tree, arguments);
        const std::vector<Korbalux::RPC::RemoteId>& ids = std::get<0>(arguments);
        Korbalux::RPC::Canonical::RecordListReply reply(ids.size());
        for (const Korbalux::RPC::RemoteId& id : ids) {
            reply.append<Record>((*shared)(context, id));
        }
        return std::move(reply).finish(Korbalux::RPC::kReplySuccess);
    };
}

// A handler shared by a batched command's two forms: `single` calls it with
// the arguments of one request, `batch` once per entry of the lists.
template <typename Arguments>
struct SharedHandler;

template <typename... Rest>
struct SharedHandler<std::tuple<Korbalux::RPC::RemoteId, Rest...>> {
    template <typename F>
    static auto single(std::shared_ptr<F> shared)
    {
        return [shared](CommandContext& context, const Korbalux::RPC::RemoteId& id, const Rest&... rest) {
            return (*shared)(context, id, rest...);
        };
    }

    template <typename F>
    static auto batch(std::shared_ptr<F> shared)
    {
        return [shared](CommandContext& context, const std::vector<Korbalux::RPC::RemoteId>& ids,
                        const std::vector<Rest>&... lists) {
            if (((lists.size() != ids.size()) || ...)) {
                throw std::invalid_argument("A batch's argument lists differ in length from its id list.");
            }
            using Korbalux::RPC::Pack;
            std::vector<Korbalux::RPC::RecursiveAttribute> records;
            records.reserve(ids.size());
            for (std::size_t n = 0; n < ids.size(); ++n) {
                records.push_back(Pack((*shared)(context, ids[n], lists[n]...)));
            }
            return Korbalux::RPC::RecursiveAttribute(std::move(records));
        };
    }

    // The two forms written straight to bytes (rpc/RecordEncoding.h): the
    // arguments read as above, the handler called in the same order, so that
    // it fails, and changes the state, exactly as the value's way does. A
    // capture's frames answer this way: a reply of a thousand frames costs
    // thousands of nodes through the tree.
    template <typename F>
    static CommandTable::EncodedHandler encodedSingle(std::shared_ptr<F> shared)
    {
        return [shared](CommandContext& context, const Korbalux::RPC::RecursiveAttribute& tree) {
            std::tuple<Korbalux::RPC::RemoteId, Rest...> arguments{};
            using Korbalux::RPC::Unpack;
            Unpack(tree, arguments);
            return std::apply(
                [&](const Korbalux::RPC::RemoteId& id, const Rest&... rest) {
                    return Korbalux::RPC::Canonical::EncodeReply((*shared)(context, id, rest...),
                                                                 Korbalux::RPC::kReplySuccess);
                },
                arguments);
        };
    }

    template <typename Record, typename F>
    static CommandTable::EncodedHandler encodedBatch(std::shared_ptr<F> shared)
    {
        return [shared](CommandContext& context, const Korbalux::RPC::RecursiveAttribute& tree) {
            std::tuple<std::vector<Korbalux::RPC::RemoteId>, std::vector<Rest>...> arguments{};
            using Korbalux::RPC::Unpack;
            Unpack(tree, arguments);
            return std::apply(
                [&](const std::vector<Korbalux::RPC::RemoteId>& ids, const std::vector<Rest>&... lists) {
                    if (((lists.size() != ids.size()) || ...)) {
                        throw std::invalid_argument("A batch's argument lists differ in length from its id list.");
                    }
                    Korbalux::RPC::Canonical::RecordListReply reply(ids.size());
                    for (std::size_t n = 0; n < ids.size(); ++n) {
                        reply.append<Record>((*shared)(context, ids[n], lists[n]...));
                    }
                    return std::move(reply).finish(Korbalux::RPC::kReplySuccess);
                },
                arguments);
        };
    }
};

} // namespace detail

template <typename Cmd, typename F>
void CommandTable::add(F handler)
{
    static_assert(!Cmd::batched, "A BatchedCommand is registered with addBatched, which serves its /Batch form too.");
    using Signature = detail::HandlerSignature<F>;
    detail::CheckHandler<Cmd, typename Signature::Result, typename Signature::Arguments>();
    addRaw(Korbalux::Communication::GetTypeName<Cmd>(), detail::Typed(std::move(handler)),
           detail::AvailabilityOf<Cmd>());
}

template <typename Cmd, typename Object, typename F>
void CommandTable::addOn(F handler)
{
    using Signature = detail::HandlerSignature<F>;
    static_assert(std::is_same_v<std::tuple_element_t<0, typename Signature::Arguments>, Object>,
                  "The handler of addOn takes the object (Object&) after CommandContext&.");
    add<Cmd>(detail::OnObject<Object, typename Cmd::argument_type>::wrap(std::move(handler)));
}

template <typename Set, typename Get, typename Object, typename Member, typename Check>
void CommandTable::addField(Member field, Check check)
{
    addFieldSet<Set, Object>(field, std::move(check));
    addFieldGet<Get, Object>(field);
}

template <typename Set, typename Object, typename Member, typename Check>
void CommandTable::addFieldSet(Member field, Check check)
{
    detail::CheckField<Object, Member>();
    using T = typename detail::FieldOf<Member>::type;
    detail::CheckCatalogued<Set>();
    static_assert(detail::kSetsField<Set, T>, "The Set command's argument after the id differs from the field's type.");
    addOn<Set, Object>([field, check = std::move(check)](CommandContext& context, Object& object, const T& value) {
        detail::RunCheck(check, context, static_cast<const Object&>(object), value);
        object.*field = value;
    });
}

template <typename Get, typename Object, typename Member>
void CommandTable::addFieldGet(Member field)
{
    detail::CheckField<Object, Member>();
    using T = typename detail::FieldOf<Member>::type;
    detail::CheckCatalogued<Get>();
    static_assert(detail::kGetsField<Get, T>, "The Get command's result differs from the field's type.");
    addOn<Get, Object>([field](CommandContext&, const Object& object) -> T { return object.*field; });
    readsNoFigure(Korbalux::Communication::GetTypeName<Get>());
}

template <typename Cmd, typename F>
void CommandTable::addBatched(F handler)
{
    static_assert(Cmd::batched, "Only a BatchedCommand has a /Batch form; register this one with add.");
    if constexpr (std::tuple_size_v<typename Cmd::argument_type> == 1) {
        using Result = std::invoke_result_t<F&, CommandContext&, const Korbalux::RPC::RemoteId&>;
        detail::CheckHandler<Cmd, Result, std::tuple<Korbalux::RPC::RemoteId>>();
        addBatched(Korbalux::Communication::GetTypeName<Cmd>(), std::move(handler), detail::AvailabilityOf<Cmd>());
    } else {
        using Signature = detail::HandlerSignature<F>;
        detail::CheckHandler<Cmd, typename Signature::Result, typename Signature::Arguments>();
        auto shared = std::make_shared<F>(std::move(handler));
        const std::string& name = Korbalux::Communication::GetTypeName<Cmd>();
        using Shared = detail::SharedHandler<typename Cmd::argument_type>;
        using Record = std::decay_t<typename Signature::Result>;
        if constexpr (Korbalux::RPC::Canonical::Writable<Record>) {
            addRaw(name, detail::Typed(Shared::single(shared)), Shared::encodedSingle(shared),
                   detail::AvailabilityOf<Cmd>());
            addRaw(name + "/Batch", detail::Typed(Shared::batch(shared)), Shared::template encodedBatch<Record>(shared),
                   detail::AvailabilityOf<Cmd>());
        } else {
            addRaw(name, detail::Typed(Shared::single(shared)), detail::AvailabilityOf<Cmd>());
            addRaw(name + "/Batch", detail::Typed(Shared::batch(shared)), detail::AvailabilityOf<Cmd>());
        }
    }
}

template <typename F>
void CommandTable::add(const std::string& name, F handler, Availability availability)
{
    addRaw(name, detail::Typed(std::move(handler)), availability);
}

template <typename F>
void CommandTable::addBatched(const std::string& name, F handler, Availability availability)
{
    auto shared = std::make_shared<F>(std::move(handler));
    add(
        name, [shared](CommandContext& context, const Korbalux::RPC::RemoteId& id) { return (*shared)(context, id); },
        availability);
    auto batch = [shared](CommandContext& context, const std::vector<Korbalux::RPC::RemoteId>& ids) {
        using Korbalux::RPC::Pack;
        std::vector<Korbalux::RPC::RecursiveAttribute> records;
        records.reserve(ids.size());
        for (const Korbalux::RPC::RemoteId& id : ids) {
            records.push_back(Pack((*shared)(context, id)));
        }
        return Korbalux::RPC::RecursiveAttribute(std::move(records));
    };
    using Record = std::decay_t<std::invoke_result_t<F&, CommandContext&, const Korbalux::RPC::RemoteId&>>;
    if constexpr (Korbalux::RPC::Canonical::Writable<Record>) {
        addRaw(name + "/Batch", detail::Typed(std::move(batch)), detail::EncodedBatch<Record>(shared), availability);
    } else {
        add(name + "/Batch", std::move(batch), availability);
    }
}

template <typename F>
void CommandTable::addControl(const std::string& name, F handler)
{
    Entry entry;
    entry.handler = detail::Typed(std::move(handler));
    entry.control = true;
    insert(name, std::move(entry));
}

} // namespace sim
