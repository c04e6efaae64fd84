#include "api/core/ChildObject.h"

#include <algorithm>
#include <cstddef>
#include <exception>
#include <optional>
#include <stdexcept>
#include <string>

#include "api/core/LeftAtExit.h"
#include "api/core/LeftOnServer.h"
#include "common/Demangle.h"
#include "common/Logger.h"
#include "rpc/DestroyTally.h"
#include "rpc/ReplyWait.h"

namespace API {

namespace Detail {

namespace Logging = Korbalux::Logging;

std::string ReadableTypeName(const std::type_info& type)
{
    const char* name = type.name();
    // The platform marks names of types with internal linkage with a leading '*'.
    if (*name == '*') {
        ++name;
    }
    return Demangle(name);
}

std::string PublishedTypeName(const std::type_info& type)
{
    std::string name = ReadableTypeName(type);
    name.erase(std::min(name.find('<'), name.size()));
    const std::size_t scope = name.rfind("::");
    return scope == std::string::npos ? name : name.substr(scope + 2);
}

void ThrowChildValueNotSet(const std::type_info& heldType)
{
    throw std::runtime_error(PublishedTypeName(heldType) + ": value not set.");
}

void LogFinalizing(const std::type_info& handleType) noexcept
{
    try {
        if (Logging::Detail::IsAllowed(Logging::TRACE)) {
            Logging::Detail::LogHelper helper(Logging::TRACE);
            helper.ss() << "Finalizing " << ReadableTypeName(handleType);
        }
    } catch (...) {
        // Teardown goes on without its log line.
    }
}

namespace {

// Whether the exception being handled is an interrupted wait (Ctrl-C during a
// removal that waits for its server): no failure of the finalize, whose caller
// goes on removing, and which reaches the script through the interruption's
// own error.
bool HandlingAnInterruption() noexcept
{
    if (!std::current_exception()) {
        return false;
    }
    try {
        throw;
    } catch (const Korbalux::RPC::WaitInterrupted&) {
        return true;
    } catch (...) {
        return false;
    }
}

} // namespace

namespace {

// The removal running on this thread: how many destroys deep it is, and
// whether one of its waits was interrupted.
thread_local int tRemovalDepth = 0;
thread_local bool tRemovalInterrupted = false;
// How many of its finalizes failed and were logged as such: an awaited
// destroy the server refused is said there, not again as left.
thread_local std::size_t tRemovalFailuresLogged = 0;

// What the removal running on this thread sent and how long it waits: its
// destroys' account (unless its caller keeps one), and the bound of its waits
// from its first awaited request on (unless its caller set one).
struct RemovalAccount {
    const std::type_info* removed = nullptr;
    std::optional<Korbalux::RPC::DestroyTally> tally;
    std::optional<Korbalux::RPC::WaitBound> bound;
    std::string server;
};
thread_local std::optional<RemovalAccount> tAccount;

void NoteRemovalInterrupted() noexcept
{
    if (tRemovalDepth > 0) {
        tRemovalInterrupted = true;
    }
}

// What a removal left unanswered (its server gave no reply before it gave up
// or the connection ended) or refused, taken as it ends; nothing for one that
// named no server or counted in its caller's account. After Ctrl-C (its
// waits ended while its server had not yet been silent for the limit) the
// removal waited for no more replies by the user's choice: what it did not
// wait for is not said to be left, only what the server refused. The exit's
// ending its waits is no such choice.
std::optional<LeftOnServer> LeftUnanswered(const RemovalAccount& account, bool interrupted, std::size_t failuresLogged)
{
    if (!account.bound || !account.tally || !account.tally->owns()) {
        return std::nullopt;
    }
    // An interruption neither the bound (it would have run out) nor the exit
    // made is Ctrl-C.
    const bool userStopped = interrupted && !account.bound->ranOut() && !CallsGivenUpAtExit();
    LeftOnServer left{account.server, userStopped ? 0 : account.tally->outcomes().unanswered(),
                      account.tally->outcomes().refused()};
    left.refused -= std::min(left.refused, failuresLogged);
    if (left.objects() == 0) {
        return std::nullopt;
    }
    return left;
}

} // namespace

RemovalScope::RemovalScope(const std::type_info& heldType) noexcept
{
    if (tRemovalDepth++ > 0) {
        return;
    }
    try {
        tAccount.emplace();
        tAccount->removed = &heldType;
        tAccount->tally.emplace();
    } catch (...) {
        // Counted nowhere: the removal goes on all the same, without its warning.
    }
}

RemovalScope::~RemovalScope()
{
    if (--tRemovalDepth > 0) {
        return;
    }
    const bool interrupted = tRemovalInterrupted;
    const std::size_t failuresLogged = tRemovalFailuresLogged;
    tRemovalInterrupted = false;
    tRemovalFailuresLogged = 0;
    if (!tAccount) {
        return;
    }
    try {
        const std::optional<LeftOnServer> left = LeftUnanswered(*tAccount, interrupted, failuresLogged);
        const std::string removed = PublishedTypeName(*tAccount->removed);
        // Gone before the warning, whose handlers (the script's) may call
        // the library again.
        tAccount.reset();
        if (left && interrupted && CallsGivenUpAtExit()) {
            // Its thread runs no Python code any more: the teardown says it.
            KeepLeftByCallGivenUp(*left);
        } else if (left && Logging::Detail::IsAllowed(Logging::WARNING)) {
            Logging::Detail::LogHelper helper(Logging::WARNING);
            helper.ss() << removed << ": its removal " << left->Words();
        }
    } catch (...) {
        // Teardown goes on without its log line.
        tAccount.reset();
    }
}

void BoundRemovalWaits(std::chrono::seconds limit, const std::string& server,
                       std::shared_ptr<const Korbalux::RPC::ServerSilence> silence) noexcept
{
    if (!tAccount || tAccount->bound || Korbalux::RPC::WaitBoundEnd()) {
        return;
    }
    try {
        tAccount->server = server;
        tAccount->bound.emplace(limit, std::move(silence));
    } catch (...) {
    }
}

bool RemovalRunning() noexcept { return tRemovalDepth > 0; }

bool RemovalInterrupted() noexcept { return tRemovalDepth > 0 && tRemovalInterrupted; }

void AwaitInRemoval(void (*run)(const void* step), const void* step)
{
    try {
        run(step);
    } catch (const Korbalux::RPC::WaitInterrupted&) {
        if (tRemovalDepth == 0) {
            throw;
        }
        NoteRemovalInterrupted();
    }
}

void LogFinalizeFailure(const std::type_info& handleType, const std::exception* error) noexcept
{
    if (!error && HandlingAnInterruption()) {
        // A wait not sent through SendForRemoval: the rest of the removal
        // does not wait either.
        NoteRemovalInterrupted();
        return;
    }
    if (tRemovalDepth > 0) {
        ++tRemovalFailuresLogged;
    }
    try {
        if (error) {
            if (Logging::Detail::IsAllowed(Logging::WARNING)) {
                Logging::Detail::LogHelper helper(Logging::WARNING);
                // The text may be a server's message.
                helper.ss() << ReadableTypeName(handleType) << ": Caught " << ReadableTypeName(typeid(*error)) << "("
                            << Logging::EscapeForLog(error->what()) << ") during finalize";
            }
        } else if (Logging::Detail::IsAllowed(Logging::ERROR)) {
            Logging::Detail::LogHelper helper(Logging::ERROR);
            helper.ss() << ReadableTypeName(handleType) << ": Caught unknown exception during finalize.";
        }
    } catch (...) {
        // Teardown goes on without its log line.
    }
}

} // namespace Detail

} // namespace API
