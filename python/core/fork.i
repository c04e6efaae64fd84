// A process forked from a script that uses the library (os.fork, a
// multiprocessing "fork" start) gets a copy of the library's state, but none
// of its threads: a connection's reader, a tunnel's, the signal watcher. The
// connections, their sockets shared with the parent, stay the parent's: the
// child sends nothing on them and its end destroys nothing of them (that
// would remove the parent's objects from under it, and wait for threads that
// do not exist), so that it ends at once with its own status and the parent
// goes on unharmed. The library lock, which a thread of the parent may have
// held at the fork, is free again in the child unless the forking thread
// itself held it.

%{
#include <new>
#include <pthread.h>

namespace bmpy {

namespace {

// After fork, in the child, on its only thread (the one that forked).
void DisownParentsLibrary() noexcept
{
    gParentsLibrary.store(true);
    gTornDown.store(true);
    API::Detail::KeepParentsRootAfterFork();
    if (!tHoldsLibrary) {
        // Held, if at all, by a thread the child does not have.
        new (&gLibraryLock) std::timed_mutex();
    }
}

} // namespace

// Registers DisownParentsLibrary for every later fork; false with a Python
// error set on failure.
bool DisownParentsLibraryInForkedChildren()
{
    if (pthread_atfork(nullptr, nullptr, &DisownParentsLibrary) != 0) {
        PyErr_SetString(PyExc_RuntimeError, "no room left for the library's handling of a fork (pthread_atfork)");
        return false;
    }
    return true;
}

} // namespace bmpy
%}

%init %{
    if (!bmpy::DisownParentsLibraryInForkedChildren()) {
        return NULL;
    }
%}
