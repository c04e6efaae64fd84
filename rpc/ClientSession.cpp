/*
 * Keeps a connection's cleanup actions as a stack and drains it when the connection ends.
 * cleanup() marks the session as ended before it pops anything, and addCleanupAction() reads that
 * mark to decide whether a new action waits or runs now. close() records the request and passes it
 * to the connection, leaving the stack alone.
 */
#include "rpc/ClientSession.h"

#include <exception>
#include <string>
#include <utility>

#include "common/Logger.h"
#include "rpc/MessageSession.h"

namespace Korbalux::RPC {

namespace {

void trace(const char* text)
{
    if (Logging::Detail::IsAllowed(Logging::TRACE)) {
        Logging::Detail::LogHelper helper(Logging::TRACE);
        helper.ss() << text;
    }
}

void warnCleanupFailed(const char* reason)
{
    if (Logging::Detail::IsAllowed(Logging::WARNING)) {
        Logging::Detail::LogHelper helper(Logging::WARNING);
        helper.ss() << "Exception caught during session cleanup: " << Logging::EscapeForLog(reason);
    }
}

} // namespace

ClientSession::ClientSession(std::weak_ptr<MessageProtocol::AbstractMessageSession> connection, std::uint64_t id)
    : connection_(std::move(connection)), id_(id)
{
}

ClientSession::~ClientSession() { trace("Destroying RPC::ClientSession"); }

void ClientSession::addCleanupAction(std::function<void()> action)
{
    cleanupActions_.push_back(std::move(action));
    // An action added by a running action drains the rest from here: with A and B stored, B runs
    // first, and if it adds C, then C and A run before B returns.
    if (cleanedUp_) {
        cleanup();
    }
}

void ClientSession::close()
{
    // Set whether or not the connection still exists, so isOpen() turns false either way.
    closeRequested_ = true;
    if (const std::shared_ptr<MessageProtocol::AbstractMessageSession> connection = connection_.lock()) {
        connection->close();
    }
}

void ClientSession::cleanup()
{
    cleanedUp_ = true;
    trace("RPC::ClientSession::cleanup");
    while (!cleanupActions_.empty()) {
        // Taken out before it runs, so that an action that adds another one cannot
        // make this one run twice.
        std::function<void()> action = std::move(cleanupActions_.back());
        cleanupActions_.pop_back();
        try {
            action();
        } catch (const std::exception& error) {
            warnCleanupFailed(error.what());
        } catch (...) {
            warnCleanupFailed("unknown exception");
        }
    }
    trace("RPC::ClientSession::cleanup finished");
}

} // namespace Korbalux::RPC
