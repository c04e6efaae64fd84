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
// A parent drops its children inside its own Finalize (or destructor), so the
// children are finalised before their parent.
//
// Threads: the thread that owns the tree (the interpreter's).

#include <exception>
#include <memory>
#include <string>
#include <typeinfo>
#include <utility>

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

} // namespace Detail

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
