#pragma once

// Stand-ins for the schedulable objects, schedules and group members that later
// parts of the library define (sessions, HTTP clients, streams), reduced to what
// the schedule framework relies on, and the tree they live in.

#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <typeinfo>
#include <vector>

#include "api/core/ChildObject.h"
#include "api/core/GroupSchedulableObject.h"
#include "api/core/Proxy.h"
#include "api/core/SchedulableObject.h"
#include "api/core/Schedule.h"
#include "rpc/ClientObject.h"
#include "tests/api/core/RecordingServer.h"

namespace API::Testing {

// A concrete schedule; its server-side id is handed in rather than created.
class TestSchedule : public ScheduleHelper<TestSchedule> {
public:
    TestSchedule(SchedulableObject& owner, long long id, bool failInitialize = false)
        : ScheduleHelper(owner, RemoteId(id), "TestSchedule"), failInitialize_(failInitialize)
    {
    }
    bool Initialize() override
    {
        Schedule::Initialize();
        if (failInitialize_) {
            throw std::runtime_error("Initialize failed");
        }
        return true;
    }

private:
    bool failInitialize_;
};

// A schedulable object bound to a server object (a session); creates
// TestSchedules with ids counting up from `firstScheduleId`.
class TestSession : public SchedulableObject,
                    public Korbalux::RPC::ClientObject<TestSession>,
                    public proxy::Proxiable<TestSession> {
public:
    TestSession(AbstractObject& parent, Korbalux::RPC::Client& client, long long id, long long firstScheduleId = 100)
        : SchedulableObject(parent, "TestSession"), ClientObject(client, RemoteId(id)), nextScheduleId_(firstScheduleId)
    {
    }
    bool Finalize() override { return SchedulableObject::Finalize(); }

    Schedule* createSchedule(const std::type_info& type) override
    {
        if (type != typeid(TestSchedule)) {
            throw std::invalid_argument("TestSession offers TestSchedule only");
        }
        return new TestSchedule(*this, nextScheduleId_++);
    }

    // createSchedule, then addSchedule, as the owners of the library do.
    TestSchedule& newSchedule()
    {
        return static_cast<TestSchedule&>(*addSchedule(createSchedule(typeid(TestSchedule))));
    }

private:
    long long nextScheduleId_;
};

// An HTTP client: schedulable and a group member.
class TestHTTPClient : public SchedulableObject,
                       public GroupSchedulableObject,
                       public Korbalux::RPC::ClientObject<TestHTTPClient>,
                       public proxy::Proxiable<TestHTTPClient> {
public:
    TestHTTPClient(AbstractObject& port, Korbalux::RPC::Client& client, long long id)
        : SchedulableObject(port, "HTTPClient"),
          GroupSchedulableObject(GroupMemberKind::HTTPClient),
          ClientObject(client, RemoteId(id))
    {
    }
    bool Finalize() override { return SchedulableObject::Finalize(); }
    Schedule* createSchedule(const std::type_info&) override { throw std::invalid_argument("no schedules here"); }
    using GroupSchedulableObject::ScheduleGroupGet;
};

// A stream (kind Stream), or with kind None a stream no group accepts.
class TestStream : public AbstractObject,
                   public GroupSchedulableObject,
                   public Korbalux::RPC::ClientObject<TestStream>,
                   public proxy::Proxiable<TestStream> {
public:
    TestStream(AbstractObject& port, Korbalux::RPC::Client& client, RemoteId id,
               GroupMemberKind kind = GroupMemberKind::Stream)
        : AbstractObject(port, "Stream"), GroupSchedulableObject(kind), ClientObject(client, std::move(id))
    {
    }
    bool Initialize() override { return AbstractObject::Initialize(); }
    bool Finalize() override { return AbstractObject::Finalize(); }
    using GroupSchedulableObject::ScheduleGroupGet;
};

// The id a request names when its argument list is LIST[id, ...].
inline RemoteId FirstIdOf(const RecordedRequest& request)
{
    return Korbalux::RPC::Extract<RemoteId>(request.arguments.values<RecursiveAttribute>().at(0));
}

// Every command a schedule or a group sends, answered with success unless a test
// replaces the handler.
inline std::map<std::string, Handler> ScheduleCommands(std::map<std::string, Handler> replaced = {})
{
    std::map<std::string, Handler> handlers;
    for (const char* name :
         {"Schedule.SetInitialTimeToWait", "Schedule.Prepare", "Schedule.Start", "Schedule.Stop", "Schedule.Destroy",
          "ScheduleGroup.Prepare", "ScheduleGroup.Start", "ScheduleGroup.Stop"}) {
        handlers[name] = Succeeds();
    }
    for (auto& [name, handler] : replaced) {
        handlers[name] = handler;
    }
    return handlers;
}

// One traffic server with a port, on a recording server: the tree that
// sessions, HTTP clients and streams live in.
class ServerWorld {
public:
    explicit ServerWorld(TestRoot& root, std::map<std::string, Handler> replaced = {})
        : server(ScheduleCommands(std::move(replaced))),
          traffic(MakeChildObject<TestTrafficServer>(root, server.port())),
          port(MakeChildObject<TestNode>(*traffic.Get(), "BurstmillPort"))
    {
    }
    ~ServerWorld()
    {
        // Children before their parents, as the real owners drop them.
        owned.clear();
    }

    Korbalux::RPC::Client& client() { return traffic.Get()->getClient(); }

    template <typename T, typename... Args>
    T& make(Args&&... args)
    {
        auto handle =
            std::make_shared<ChildObject<T>>(MakeChildObject<T>(*port.Get(), client(), std::forward<Args>(args)...));
        owned.push_back({handle->Get(), handle});
        return *handle->Get();
    }

    // Drops an object made by make(): it is finalised and deleted.
    void destroy(const void* object)
    {
        std::erase_if(owned, [&](const Owned& entry) { return entry.object == object; });
    }

    RecordingServer server;
    ChildObject<TestTrafficServer> traffic;
    ChildObject<TestNode> port;

private:
    struct Owned {
        const void* object;
        std::shared_ptr<void> handle;
    };
    std::vector<Owned> owned;
};

} // namespace API::Testing
