#pragma once

// The pending result of an asynchronous remote call: the raw reply (completed by
// the connection's input/output thread) together with the decoder that turns it
// into T on the thread that takes the value.
//
// A Future is either empty (default-constructed, moved from, or after get()) or
// holds one pending reply. Dropping a holder, or assigning another future to it,
// never waits: a reply that arrives later is discarded by the client, after the
// Future's drop hook, when it has one, was told (a creation's Future ends the
// object it would have named).
//
// Threads: one Future is used by one thread at a time; it may be moved to and
// read on any thread. The decoder carries the exception mapping captured when the
// request was sent and does not refer to the client, so a Future may outlive it
// (its reply then holds the connection error).

#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <utility>

#include "rpc/ReplyWait.h"

namespace Korbalux::RPC {

template <typename T>
class Future {
public:
    using Decoder = std::function<T(const std::string&)>;
    // Called with the reply when the Future is dropped or overwritten before its
    // reply was taken; must not throw.
    using DropHook = std::function<void(std::future<std::string>&)>;

    Future() = default;
    Future(std::future<std::string> reply, Decoder decoder, DropHook onDrop = nullptr)
        : reply_(std::move(reply)), decoder_(std::move(decoder)), onDrop_(std::move(onDrop))
    {
    }
    ~Future() { dropUntaken(); }

    Future(Future&& other) noexcept
        : reply_(std::move(other.reply_)), decoder_(std::move(other.decoder_)), onDrop_(std::move(other.onDrop_))
    {
        other.onDrop_ = nullptr;
    }
    Future& operator=(Future&& other) noexcept
    {
        if (this != &other) {
            dropUntaken();
            reply_ = std::move(other.reply_);
            decoder_ = std::move(other.decoder_);
            onDrop_ = std::move(other.onDrop_);
            other.onDrop_ = nullptr;
        }
        return *this;
    }
    Future(const Future&) = delete;
    Future& operator=(const Future&) = delete;

    // True while a reply is pending or waiting to be taken.
    bool valid() const noexcept { return reply_.valid(); }

    // True when the reply (or the error that replaced it) is there; never waits.
    // An empty Future is never ready.
    bool ready() const { return wait_for(std::chrono::nanoseconds::zero()); }

    // Waits at most `limit` (steady clock) and tells whether the reply is there.
    // A reply already there ends the wait at once; a limit of zero or less does
    // not wait; an empty Future returns false at once.
    template <typename Rep, typename Period>
    bool wait_for(const std::chrono::duration<Rep, Period>& limit) const
    {
        if (!reply_.valid()) {
            return false;
        }
        if (limit <= limit.zero()) {
            return reply_.wait_for(std::chrono::seconds::zero()) == std::future_status::ready;
        }
        return reply_.wait_for(limit) == std::future_status::ready;
    }

    // Waits until the reply is there or `deadline` (steady clock) has passed,
    // as AwaitReply does (rpc/ReplyWait.h): in slices, asking the interruption
    // check, which may end it with WaitInterrupted, the reply still pending.
    // True when the reply is there; an empty Future returns false at once.
    bool await_until(std::chrono::steady_clock::time_point deadline) const
    {
        return reply_.valid() && AwaitReply(reply_, deadline);
    }

    // Waits without a time limit (rpc/ReplyWait.h), then returns the decoded
    // value or throws the stored error or the decoder's error. The Future is empty
    // afterwards in every case but one: a wait ended by WaitInterrupted leaves it
    // holding the pending reply. On an empty Future: std::future_error (no_state).
    T get()
    {
        if (!reply_.valid()) {
            throw std::future_error(std::future_errc::no_state);
        }
        AwaitReply(reply_);
        std::future<std::string> reply = std::move(reply_);
        Decoder decoder = std::move(decoder_);
        decoder_ = nullptr;
        onDrop_ = nullptr;
        std::string payload = reply.get();
        return decoder(payload);
    }

private:
    void dropUntaken() noexcept
    {
        if (onDrop_ && reply_.valid()) {
            onDrop_(reply_);
        }
        onDrop_ = nullptr;
    }

    std::future<std::string> reply_;
    Decoder decoder_;
    DropHook onDrop_;
};

} // namespace Korbalux::RPC
