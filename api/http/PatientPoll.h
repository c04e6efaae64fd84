#pragma once

// The sleeping of the HTTP clients' waits: a total time slept in slices, so
// that Ctrl-C ends a wait promptly (Korbalux::RPC::WaitInterrupted, which the
// Python module turns into KeyboardInterrupt), and the delay between two polls,
// which grows by a tenth per poll up to one second.

namespace API::Detail {

// Sleeps `ns` nanoseconds (nothing when not positive) in slices of
// Korbalux::RPC::kInterruptionSliceMs, asking the interruption check before
// each; throws Korbalux::RPC::WaitInterrupted when it reports one.
void SleepInterruptibly(long long ns);

// The delay after `delayMs`: a tenth more, rounded down, at most 1000 ms.
inline long long NextPollDelayMs(long long delayMs) { return 11 * delayMs > 9999 ? 1000 : 11 * delayMs / 10; }

} // namespace API::Detail
