#pragma once

#include <ostream>

namespace API {

class CountedInstance;

/// Keeps the addresses of all live API objects and, at process exit, reports
/// on the standard error stream those never destroyed: a way to see objects
/// that outlive the program's teardown. It changes nothing about the objects.
///
/// Threads: no lock; counted objects are created and destroyed by one thread
/// at a time (the interpreter's).
class LeakChecker {
public:
    /// Built on first use (by the first counted object); its destruction at
    /// process exit writes the report.
    static LeakChecker& Instance();

    /// The registry outlives every static object, so these stay safe for
    /// objects torn down at exit after the report was written.
    /// Registers `instance`; an address already present stays once.
    static void Push(const CountedInstance* instance);
    /// Forgets `instance`; an unknown address is ignored.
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
class CountedInstance {
public:
    CountedInstance();
    CountedInstance(const CountedInstance& other);
    CountedInstance& operator=(const CountedInstance&) = default;
    virtual ~CountedInstance();
};

} // namespace API
