#pragma once

// The owning handle through which a parent keeps a child object.
//
// Copies share ownership; when the last copy is dropped the child is finalised
// and deleted by ChildObject<T>::destroy: a TRACE line "Finalizing <handle type>",
// Finalize(), and a failure of Finalize logged (WARNING for a std::exception,
// ERROR for anything else) and swallowed, so dropping a handle never throws.
// An interrupted wait (Korbalux::RPC::WaitInterrupted: Ctrl-C) ends Finalize
// without a log line: the object is deleted all the same, and the caller that
// installed the interruption check raises its own error.
// The child's proxies fall null when it is deleted.
//
// A removal is what one outermost destroy on a thread runs: the object's and
// its descendants' Finalize and deletion. A request a removal waits for goes
// through SendForRemoval, so that Ctrl-C during the wait ends that wait only:
// the removal's further steps still send their requests, without waiting for
// replies from then on to the removal's end, and nothing it owns is left on
// its server. The same holds once its server has owed a reply and said
// nothing for the connection's time limit (rpc/ServerSilence.h), counted from
// the removal's first such request or its connection's close at the earliest:
// a server that stopped answering cannot hold it for ever, while one that
// keeps answering is waited for however long its work takes. A removal that
// ends while destroys it sent are still unanswered (it gave up waiting so, its
// connection's close included, or the connection ended; not Ctrl-C alone,
// which chose to wait no more) logs a WARNING when it ends: "<class
// removed>: its removal may have left <n> objects (with what they hold) on <host:port>: the server
// did not answer their removal". Within a WaitBound (rpc/ReplyWait.h) and a
// DestroyTally (rpc/DestroyTally.h) of the caller's, such as the teardown at
// exit has, the caller's bound and account hold instead, and nothing is logged.
//
// A parent drops its children inside its own Finalize (or destructor), so the
// children are finalised before their parent.
//
// Threads: the thread that owns the tree (the interpreter's).

#include <chrono>
#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

#include "rpc/ServerSilence.h"

namespace API {

namespace Detail {

// The readable name of a type (for handles: ChildObject<T>*, which the log
// lines use).
std::string ReadableTypeName(const std::type_info& type);

// The name scripts know a class by: its readable name without namespaces and
// template arguments ("AbstractModifier" for API::AbstractModifier).
std::string PublishedTypeName(const std::type_info& type);

// std::runtime_error "<held class>: value not set.", the class as
// PublishedTypeName names it: the text reaches scripts, which know no C++ type.
[[noreturn]] void ThrowChildValueNotSet(const std::type_info& heldType);

// The log lines of ChildObject<T>::destroy; they never throw. A null error
// stands for the exception being handled, not derived from std::exception;
// an interrupted wait logs nothing.
void LogFinalizing(const std::type_info& handleType) noexcept;
void LogFinalizeFailure(const std::type_info& handleType, const std::exception* error) noexcept;

// The removal running on this thread, from its outermost destroy (of an
// object held as `heldType`) to that destroy's end; nested destroys join it.
class RemovalScope {
public:
    explicit RemovalScope(const std::type_info& heldType) noexcept;
    ~RemovalScope();
    RemovalScope(const RemovalScope&) = delete;
    RemovalScope& operator=(const RemovalScope&) = delete;
};

// Whether a removal runs on this thread (between its outermost destroy's
// start and end).
bool RemovalRunning() noexcept;

// Whether a wait of the removal running on this thread was interrupted; false
// outside a removal.
bool RemovalInterrupted() noexcept;

// Runs `step` (`run(step)`, a request and the wait for its reply) for the
// removal running on this thread: an interrupted wait ends the step, not the
// removal, and marks the removal interrupted. Throws what the step throws but
// that interruption (which, outside a removal, it throws too).
void AwaitInRemoval(void (*run)(const void* step), const void* step);

// Bounds the waits of the removal running on this thread, from now to its
// end, by its server's `silence` for `limit` (a connection's time limit;
// nothing outside a removal, or within a WaitBound already), and notes
// `server` ("host:port") for its warning. Never throws.
void BoundRemovalWaits(std::chrono::seconds limit, const std::string& server,
                       std::shared_ptr<const Korbalux::RPC::ServerSilence> silence) noexcept;

} // namespace Detail

// A request of a Finalize (or of a destructor it leads to) that waits for its
// reply: a destroy that the server must have done before the next request, a
// destroy whose failure is logged. Sent and awaited as client.send<Cmd> does,
// throwing what that throws, but for an interruption (Ctrl-C) of the wait or
// the end of the removal's time limit (BoundRemovalWaits): that ends this
// request's wait only, and from then on to the end of the removal such
// requests are sent without waiting (their late replies are dropped). Client
// is Korbalux::RPC::Client.
template <typename Cmd, typename Client, typename... Args>
void SendForRemoval(const Client& client, const Args&... args)
{
    if (Detail::RemovalInterrupted()) {
        client.template send_no_return<Cmd>(args...);
        return;
    }
    Detail::BoundRemovalWaits(client.timeLimit(), client.peer(), client.silence());
    const auto send = [&client, &args...] { client.template send<Cmd>(args...); };
    Detail::AwaitInRemoval([](const void* step) { (*static_cast<decltype(&send)>(step))(); }, &send);
}

template <typename T>
class ChildObject {
public:
    ChildObject() noexcept = default;

    // Takes ownership of an object just created with new (null gives a handle that
    // owns nothing). When the ownership record cannot be allocated the object is
    // destroyed through destroy() and std::bad_alloc propagates.
    explicit ChildObject(T* object) : fObject(object, Deleter{}) {}

    // The held object; throws std::runtime_error "<held class>: value not set."
    // ("AbstractModifier: value not set.") for an empty handle.
    T* Get() const
    {
        if (!fObject) {
            Detail::ThrowChildValueNotSet(typeid(T));
        }
        return fObject.get();
    }

    // The held object, or null for an empty handle.
    T* TryGet() const noexcept { return fObject.get(); }
    explicit operator bool() const noexcept { return fObject != nullptr; }

    // The deleter: finalises and deletes the object. Never throws.
    static void destroy(T* object) noexcept
    {
        if (!object) {
            return;
        }
        const Detail::RemovalScope removal(typeid(T));
        try {
            Detail::LogFinalizing(typeid(ChildObject<T>*));
            object->Finalize();
        } catch (const std::exception& error) {
            Detail::LogFinalizeFailure(typeid(ChildObject<T>*), &error);
        } catch (...) {
            Detail::LogFinalizeFailure(typeid(ChildObject<T>*), nullptr);
        }
        delete object;
    }

private:
    // Stateless, unlike a pointer to destroy: the ownership record then stores
    // no deleter and is 24 bytes, which malloc serves from its smallest block
    // (32 bytes instead of 48 per object).
    struct Deleter {
        void operator()(T* object) const noexcept { destroy(object); }
    };

    std::shared_ptr<T> fObject;
};

// The creation idiom of every parent: construct, take ownership, Initialize.
// When Initialize throws, the new handle is dropped (finalising and deleting the
// object) and the exception propagates.
template <typename T, typename... Args>
ChildObject<T> MakeChildObject(Args&&... args)
{
    ChildObject<T> child(new T(std::forward<Args>(args)...));
    child.Get()->Initialize();
    return child;
}

} // namespace API
