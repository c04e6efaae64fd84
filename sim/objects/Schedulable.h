#pragma once

// What a schedule group drives: schedules now, streams and HTTP clients once
// their command families exist. An object kind that can be a group member
// derives from this next to SimObject.

namespace sim {

class Schedulable {
public:
    virtual void prepare() = 0;
    // Members of one group request start at the same instant.
    virtual void start(long long nowNs) = 0;
    virtual void stop() = 0;

protected:
    ~Schedulable() = default;
};

} // namespace sim
