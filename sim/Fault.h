#pragma once

// Fault injection: rules that make the server answer some requests wrongly,
// late, or not at all, so that tests can drive a client through every failure
// a real server or network can produce.
//
// A rule names a command (exact, or kAnyCommand), lets `skip` matching requests
// pass, then applies to the next `count` matching ones (kUntilCleared: every
// one until the rules are cleared). Control commands ("Sim.*") never meet a
// rule.
//
// Threads: the server's loop thread only.

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rpc/RecursiveAttribute.h"

namespace sim {

inline constexpr const char* kAnyCommand = "*";
inline constexpr int kUntilCleared = -1;

struct Fault {
    enum class Kind {
        RemoteException, // answer code 101 with `exceptionNames` and `message`; the command does not run
        ResultCode,      // answer `resultCode` with `value`; the command does not run
        Delay,           // the command runs; its reply leaves `delayNs` of wall time later
        Hold,            // the command runs; its reply waits in the hold queue
        NoReply,         // never answered; the command does not run
        Close,           // the connection closes on receipt; the command does not run
        BatchRecords,    // the command runs; a LIST reply loses or gains `recordDelta` records
    };

    static Fault Throw(std::string command, std::vector<std::string> names, std::string message);
    static Fault Code(std::string command, int code,
                      Korbalux::RPC::RecursiveAttribute value =
                          Korbalux::RPC::RecursiveAttribute(std::vector<Korbalux::RPC::RecursiveAttribute>{}));
    static Fault Delay(std::string command, long long delayNs);
    // The queue is released once it holds `releaseAt` replies (0: only when told);
    // a reply held longer than `timeoutNs` (0: no limit) is answered with a
    // TechnicalError instead, so that a client that waits for a reply before
    // sending the next request fails rather than hangs.
    static Fault Hold(std::string command, int releaseAt, long long timeoutNs = 0);
    static Fault NoReply(std::string command);
    static Fault Close(std::string command);
    static Fault BatchRecords(std::string command, int recordDelta);

    // Applies to `n` requests (kUntilCleared: all) after letting `skip` pass.
    Fault& times(int n);
    Fault& after(int skip);

    Kind kind = Kind::NoReply;
    std::string command;
    int skip = 0;
    int count = 1;

    std::vector<std::string> exceptionNames;
    std::string message;
    int resultCode = 0;
    Korbalux::RPC::RecursiveAttribute value;
    long long delayNs = 0;
    int releaseAt = 0;
    long long timeoutNs = 0;
    int recordDelta = 0;
};

// The text of a held reply answered by its time limit.
inline constexpr const char* kHoldTimedOutText = "Held reply timed out";

// Throws std::invalid_argument for a rule that cannot work: an empty command,
// a count of 0 or below -1, a negative skip, delay or time limit, a negative
// release count.
void Validate(const Fault& fault);

class FaultTable {
public:
    // Validates, then appends.
    void add(Fault fault);
    void clear() { rules_.clear(); }
    bool empty() const { return rules_.empty(); }

    // The rule that applies to this request of `command`, if any; counts the
    // request against the rules it meets and drops the rules it used up.
    std::optional<Fault> take(std::string_view command);

private:
    std::deque<Fault> rules_;
};

// A reply value with `delta` records removed from its end (delta < 0) or copies
// of its last record appended (delta > 0; empty LISTs when there is none). A
// value that is not a LIST is returned unchanged.
Korbalux::RPC::RecursiveAttribute AdjustRecords(const Korbalux::RPC::RecursiveAttribute& value, int delta);

} // namespace sim
