/*
 * Gives each schedule state its fixed lowercase name.
 */
#include "sim/objects/ScheduleObject.h"

namespace sim {

const char* ToString(ScheduleObject::State state)
{
    switch (state) {
    case ScheduleObject::State::Created:
        return "created";
    case ScheduleObject::State::Prepared:
        return "prepared";
    case ScheduleObject::State::Started:
        return "started";
    case ScheduleObject::State::Stopped:
        return "stopped";
    }
    // Reached only by a value that is none of the enumerators.
    return "unknown";
}

} // namespace sim
