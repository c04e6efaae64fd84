#pragma once

// The body of the report that carries group records (IGMP version 3, RFC 3376
// 4.2; MLD version 2, RFC 3810 5.2), which both protocols lay out alike after
// their own message header: reserved, the record count, and one record of the
// membership: its type, no auxiliary data, the number of sources, the group and
// the sources.
//
// Threads: any.

#include "sim/multicast/MulticastObjects.h"
#include "sim/traffic/FrameBuilding.h"

namespace sim {

// A change record (`change`: to include, to exclude) or the current state (an
// answer to a query: mode is include, mode is exclude) of `membership` of
// `group`.
template <typename Address>
traffic::FrameBytes MembershipReportBody(const Address& group, const Membership<Address>& membership, bool change)
{
    enum RecordType : unsigned { kModeIsInclude = 1, kModeIsExclude = 2, kToInclude = 3, kToExclude = 4 };
    const bool exclude = membership.mode == Membership<Address>::Mode::Exclude;
    const unsigned type = change ? (exclude ? kToExclude : kToInclude) : (exclude ? kModeIsExclude : kModeIsInclude);
    traffic::ByteWriter body;
    body.u16(0).u16(1).u8(type).u8(0).u16(static_cast<unsigned>(membership.sources.size())).address(group);
    for (const Address& listed : membership.sources) {
        body.address(listed);
    }
    return body.take();
}

} // namespace sim
