#pragma once

// Plumbing for the tests of objects that talk to a traffic server: a server of
// the project's RPC protocol on its own thread and an ephemeral loopback port,
// whose commands are test handlers and which records every request; and
// stand-ins for the object tree above such objects (a root, a traffic-server
// connection owning a real client).

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "api/core/BurstmillObject.h"
#include "api/core/Proxy.h"
#include "api/core/SchedulableObject.h"
#include "communication/Exceptions.h"
#include "rpc/Client.h"
#include "rpc/ClientSession.h"
#include "rpc/RecursiveAttribute.h"
#include "rpc/RemoteId.h"
#include "rpc/Server.h"
#include "tests/Patience.h"

namespace API::Testing {

using Korbalux::RPC::RecursiveAttribute;
using Korbalux::RPC::RemoteId;

using BurstmillTesting::kPatience;

struct RecordedRequest {
    std::string command;
    RecursiveAttribute arguments;
};

// How a handler answers: at once or later, from any thread, exactly once.
using Answer = Korbalux::RPC::CommandCompletion;
using Handler = std::function<void(const RecursiveAttribute& arguments, Answer answer)>;

inline void AnswerValue(Answer& answer, RecursiveAttribute value)
{
    answer(Korbalux::RPC::Detail::MakeReadyFuture(std::move(value)));
}
inline void AnswerNothing(Answer& answer)
{
    AnswerValue(answer, RecursiveAttribute(std::vector<RecursiveAttribute>{}));
}
inline void AnswerError(Answer& answer, std::exception_ptr error)
{
    answer(Korbalux::RPC::Detail::MakeFailedFuture(std::move(error)));
}

// Handlers that answer at once.
inline Handler Succeeds()
{
    return [](const RecursiveAttribute&, Answer answer) { AnswerNothing(answer); };
}
inline Handler FailsWith(std::exception_ptr error)
{
    return [error](const RecursiveAttribute&, Answer answer) { AnswerError(answer, error); };
}
inline Handler RemoteConfigError()
{
    return FailsWith(std::make_exception_ptr(Korbalux::Communication::ConfigError()));
}

class RecordingServer {
public:
    // `handlers` by command name; the server announces exactly these commands.
    explicit RecordingServer(std::map<std::string, Handler> handlers)
    {
        for (auto& [name, handler] : handlers) {
            server_.registerCommandImpl(name, [this, name, handler](Korbalux::RPC::ClientSession&,
                                                                    RecursiveAttribute arguments, Answer answer) {
                record({name, arguments});
                handler(arguments, std::move(answer));
            });
        }
        port_ = server_.open(0);
        thread_ = std::thread([this] { server_.run(); });
    }
    ~RecordingServer()
    {
        server_.stop();
        thread_.join();
    }
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    std::uint16_t port() const { return port_; }

    std::vector<RecordedRequest> requests()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return requests_;
    }
    std::vector<std::string> commands()
    {
        std::vector<std::string> names;
        for (const RecordedRequest& request : requests()) {
            names.push_back(request.command);
        }
        return names;
    }
    // Waits until `count` requests arrived (requests sent without waiting reach
    // the server later); false after kPatience.
    bool waitForRequests(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, kPatience, [&] { return requests_.size() >= count; });
    }
    void clear()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        requests_.clear();
    }

private:
    void record(RecordedRequest request)
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            requests_.push_back(std::move(request));
        }
        changed_.notify_all();
    }

    Korbalux::RPC::Server server_;
    std::uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<RecordedRequest> requests_;
};

// Replies held back until the test releases them, so that a test can prove that
// requests went out without waiting for one another. Should a test never release
// them, they go out after kPatience and `timedOut()` tells.
class HeldReplies {
public:
    ~HeldReplies() { release(); }

    // A handler whose replies are computed at once but held.
    Handler hold(std::function<RecursiveAttribute(const RecursiveAttribute&)> reply)
    {
        return [this, reply](const RecursiveAttribute& arguments, Answer answer) {
            std::unique_lock<std::mutex> lock(mutex_);
            if (releasing_) {
                lock.unlock();
                AnswerValue(answer, reply(arguments));
                return;
            }
            held_.push_back({std::move(answer), reply(arguments)});
            heldMore_.notify_all();
            if (!watchdog_.joinable()) {
                watchdog_ = std::thread([this] {
                    std::unique_lock<std::mutex> wait(mutex_);
                    if (!released_.wait_for(wait, kPatience, [this] { return releasing_; })) {
                        timedOut_ = true;
                        releasing_ = true;
                    }
                    std::vector<Held> held = std::exchange(held_, {});
                    wait.unlock();
                    for (Held& reply : held) {
                        AnswerValue(reply.answer, reply.value);
                    }
                });
            }
        };
    }

    // Waits until `count` replies are held; false after kPatience.
    bool waitForHeld(std::size_t count)
    {
        std::unique_lock<std::mutex> lock(mutex_);
        return heldMore_.wait_for(lock, kPatience, [&] { return held_.size() >= count; });
    }
    bool timedOut()
    {
        std::lock_guard<std::mutex> lock(mutex_);
        return timedOut_;
    }

    // Sends every held reply, in arrival order; later ones are answered at once.
    void release()
    {
        std::thread watchdog;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            releasing_ = true;
            watchdog = std::move(watchdog_);
        }
        released_.notify_all();
        if (watchdog.joinable()) {
            watchdog.join();
        }
    }

private:
    struct Held {
        Answer answer;
        RecursiveAttribute value;
    };

    std::mutex mutex_;
    std::condition_variable released_;
    std::condition_variable heldMore_;
    std::vector<Held> held_;
    bool releasing_ = false;
    bool timedOut_ = false;
    std::thread watchdog_;
};

// The ids of a request whose argument list is LIST[one node of ids].
inline std::vector<RemoteId> IdsOf(const RecordedRequest& request)
{
    std::tuple<std::vector<RemoteId>> ids;
    Korbalux::RPC::Unpack(request.arguments, ids);
    return std::get<0>(ids);
}

// The root of a test's object tree.
class TestRoot : public AbstractObject, public proxy::Proxiable<TestRoot> {
public:
    TestRoot() : AbstractObject(nullptr, "Root") {}
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
};

// A traffic-server connection: a child of the root that owns a real client.
class TestTrafficServer : public AbstractObject,
                          public AbstractBurstmillServer,
                          public proxy::Proxiable<TestTrafficServer> {
public:
    TestTrafficServer(AbstractObject& root, std::uint16_t port)
        : AbstractObject(root, "BurstmillServer"),
          client_(std::make_unique<Korbalux::RPC::Client>("127.0.0.1", port, BurstmillTesting::kPatienceSeconds))
    {
    }
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
    Korbalux::RPC::Client& getClient() const override { return *client_; }

private:
    std::unique_ptr<Korbalux::RPC::Client> client_;
};

// Any plain node of the tree (a port, an interface).
class TestNode : public AbstractObject, public proxy::Proxiable<TestNode> {
public:
    TestNode(AbstractObject& parent, const std::string& name) : AbstractObject(parent, name) {}
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
};

} // namespace API::Testing
