"""Ctrl-C as a user presses it, for tests that break a wait: SIGINT sent to the
main thread, where Python raises KeyboardInterrupt.

A process started with SIGINT ignored (a shell's background job, a make run
with `&`) keeps it ignored: Python then installs no handler of its own, and
both a real signal and `_thread.interrupt_main()` do nothing, so that a test
waiting for the interruption would wait for ever. `pressable()` installs
Python's handler for its duration in that case; `from_a_terminal()` starts a
program with SIGINT as a terminal would."""

import contextlib
import signal
import sys
import threading


@contextlib.contextmanager
def pressable():
    """Lets SIGINT raise KeyboardInterrupt in the main thread while it lasts,
    also where the process started with SIGINT ignored or left to the system.
    Enter it on the main thread."""
    previous = signal.getsignal(signal.SIGINT)
    replaced = previous in (signal.SIG_IGN, signal.SIG_DFL)
    if replaced:
        signal.signal(signal.SIGINT, signal.default_int_handler)
    try:
        yield
    finally:
        if replaced:
            signal.signal(signal.SIGINT, previous)


def press():
    """Sends SIGINT to the main thread, as the terminal does on Ctrl-C; from any
    thread, within pressable()."""
    signal.pthread_kill(threading.main_thread().ident, signal.SIGINT)


def from_a_terminal(command):
    """The command line that runs `command` (a list) with SIGINT left to the
    system, as a program started from a terminal has it, also where this
    process ignores SIGINT: an ignored signal stays ignored across exec, a
    default one stays default."""
    restore = ("import os, signal, sys; signal.signal(signal.SIGINT, signal.SIG_DFL); "
               "os.execv(sys.argv[1], sys.argv[1:])")
    return [sys.executable, "-c", restore, *command]
