#pragma once

// The would-be setting of a setter that changes one field of a group: the
// current values with that one replaced. The group is checked and sent as a
// whole, and stored only once the server has accepted it.

namespace API {

template <typename Settings, typename Field, typename Value>
Settings WithField(Settings current, Field Settings::*field, Value value)
{
    current.*field = value;
    return current;
}

} // namespace API
