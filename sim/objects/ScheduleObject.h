#pragma once

// A timed action on the server: once started it fires when the server clock
// reaches its start time plus its initial time to wait.

#include <optional>
#include <string_view>
#include <utility>

#include "rpc/RemoteId.h"
#include "sim/ObjectTable.h"
#include "sim/objects/Schedulable.h"

namespace sim {

class ScheduleObject : public SimObject, public Schedulable {
public:
    static constexpr std::string_view kKind = "schedule";

    enum class State { Created, Prepared, Started, Stopped };

    // `owner` is the object the action is performed for, when there is one.
    explicit ScheduleObject(std::optional<Korbalux::RPC::RemoteId> owner) : owner(std::move(owner)) {}

    void prepare() override { state = State::Prepared; }
    // A second start of a started schedule changes nothing: it keeps its first
    // start time.
    void start(long long nowNs) override
    {
        if (state != State::Started) {
            state = State::Started;
            startedAtNs = nowNs;
        }
    }
    void stop() override { state = State::Stopped; }

    bool hasFired(long long nowNs) const
    {
        return state == State::Started && nowNs - startedAtNs >= initialTimeToWaitNs;
    }

    std::optional<Korbalux::RPC::RemoteId> owner;
    long long initialTimeToWaitNs = 0;
    State state = State::Created;
    long long startedAtNs = 0;
};

// "created", "prepared", "started", "stopped".
const char* ToString(ScheduleObject::State state);

} // namespace sim
