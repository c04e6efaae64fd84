#pragma once

#include <ostream>

namespace API {

class CountedInstance;

// The registry of the API objects alive in this process, as
// LeakChecker.Instance returns it: at process exit it reports on the standard
// error stream the objects never destroyed (ReportLeaks), so that a script sees
// what outlives its teardown. It changes nothing about the objects.
//
// Threads: no lock; counted objects are created and destroyed by one thread
// at a time (the interpreter's).
class LeakChecker {
public:
    /// Built on first use (by the first counted object); its destruction at
    /// process exit writes the report.
    static LeakChecker& Instance();

    /// The registry outlives every static object, so these stay safe for
    /// objects torn down at exit after the report was written.
    /// Registers the live object `instance`; an object registered already
    /// stays once.
    static void Push(const CountedInstance* instance);
    /// Forgets `instance`; an unknown address is ignored and never read
    /// (a search through the live objects: objects leave in constant time on
    /// their own when destroyed).
    static void Pop(const CountedInstance* instance);

    /// When objects are registered: an empty line, "*** Leaks detected! ***",
    /// one line per object in ascending address order (address, a blank, the
    /// readable name of its dynamic type) and an empty line, on the standard
    /// error stream. Writes nothing when none is registered.
    void ReportLeaks() const;

    ~LeakChecker();
    LeakChecker(const LeakChecker&) = delete;
    LeakChecker& operator=(const LeakChecker&) = delete;

private:
    LeakChecker() = default;
};

/// Base of every API object: registered with the LeakChecker from the
/// moment this base is built until it is destroyed (after the derived parts).
/// The registry is a list threaded through the objects themselves, so that
/// registering allocates nothing: two pointers per object.
class CountedInstance {
public:
    CountedInstance();
    CountedInstance(const CountedInstance& other);
    /// Assigning keeps each object's own registration.
    CountedInstance& operator=(const CountedInstance&) noexcept { return *this; }
    virtual ~CountedInstance();

private:
    friend class LeakChecker;

    bool IsRegistered() const noexcept;
    void Register() const noexcept;
    void Unregister() const noexcept;

    // Neighbours in the registry, null at its ends and while unregistered.
    mutable const CountedInstance* fPrevious = nullptr;
    mutable const CountedInstance* fNext = nullptr;
};

} // namespace API
