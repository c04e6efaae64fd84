#pragma once

// Checked, non-owning handles of API objects.
//
// An API object belongs to its parent in the object tree and dies when the
// parent drops it; nothing else may assume it still lives. A proxy::Proxy<T>
// keeps the object's address together with a liveness flag it shares with the
// object. Destroying the object clears the flag, so the proxy then yields null
// (TryGet) or throws (Get) instead of handing out a dangling pointer. This is
// what lets a script that still holds a destroyed object get an error rather
// than a crash.
//
// Cost: every proxiable object allocates its flag once, at construction.
// Creating, copying or dropping a proxy copies one shared pointer; reaching the
// object reads one atomic flag. No lock, no registry to walk at destruction.
//
// Threads: proxies may be created, copied, dropped and checked on any thread,
// also while the object is being destroyed on another one. A check only says
// whether the object was alive at that moment: using an object that another
// thread may destroy meanwhile is still the caller's race to avoid (API objects
// are used and destroyed on the interpreter's thread).

#include <atomic>
#include <memory>
#include <stdexcept>

namespace proxy {

namespace Detail {

struct Liveness {
    std::atomic<bool> alive{true};
};

// The text of Proxy<T>::Get on a null or stale handle: "Proxy Subject is null."
[[noreturn]] void ThrowSubjectIsNull();

} // namespace Detail

// The part of an object that its proxies watch. Always inherited virtually (through
// Proxiable<T>), so that an object proxiable as several types (API::AbstractObject
// and its concrete class) has one flag for all of its proxies.
class Subject {
public:
    Subject(const Subject&) = delete;
    Subject& operator=(const Subject&) = delete;

protected:
    // Throws std::bad_alloc only.
    Subject();
    ~Subject();

    // Proxies yield null from now on. Idempotent; the object itself is untouched.
    void Revoke() noexcept;

private:
    template <typename>
    friend class Proxy;

    // Shared with every proxy; outlives the object while a proxy holds it.
    std::shared_ptr<Detail::Liveness> fLiveness;
};

// Base of every API class, listed last among its bases with T the class itself.
// Because base parts are destroyed in reverse order, this destructor runs right
// after the class's own destructor and members: its proxies fall null before
// any other base part of the object is torn down.
template <typename T>
class Proxiable : public virtual Subject {
protected:
    Proxiable() = default;
    ~Proxiable() { Revoke(); }
};

// A non-owning handle of a T, where T derives from Subject (any API class, or
// API::AbstractObject for an object of any class). A plain value: copies are
// independent handles of the same object.
template <typename T>
class Proxy {
public:
    Proxy() noexcept = default;

    // A null subject gives a null proxy. The subject must be alive.
    explicit Proxy(T* subject)
        : fSubject(subject), fLiveness(subject ? static_cast<const Subject*>(subject)->fLiveness : nullptr)
    {
    }

    // The object, or null when the handle is empty or the object is gone.
    T* TryGet() const noexcept
    {
        return fLiveness && fLiveness->alive.load(std::memory_order_acquire) ? fSubject : nullptr;
    }

    // The object; throws std::logic_error "Proxy Subject is null." when the
    // handle is empty or the object is gone.
    T* Get() const
    {
        T* subject = TryGet();
        if (!subject) {
            Detail::ThrowSubjectIsNull();
        }
        return subject;
    }

    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

    // The subject's address as given, also once it is gone: for telling handles
    // of one object apart from others, never to be dereferenced.
    const void* Address() const noexcept { return fSubject; }

    bool IsNull() const noexcept { return TryGet() == nullptr; }
    explicit operator bool() const noexcept { return !IsNull(); }

    // Empties the handle; the object is not affected.
    void Reset() noexcept
    {
        fSubject = nullptr;
        fLiveness.reset();
    }

private:
    T* fSubject = nullptr;
    std::shared_ptr<const Detail::Liveness> fLiveness;
};

} // namespace proxy
