#pragma once

// An IEEE 802.1Q VLAN tag at layer 2.5 of a port, as
// BurstmillPort.Layer25VlanAdd makes it: its ID, priority, drop eligible
// indicator and TPID (IDSet, PrioritySet, DropEligibleSet, ProtocolIDSet), kept
// on the server.
//
// The tag lives on the server; this object forwards reads and writes to it as
// commands on the port and keeps the last known ID, priority and drop eligible
// indicator, so each of those costs at most one request over the tag's life
// (none once the script has set it).
//
// Two server generations: one that announces "VLAN.GetCount" stacks tags and
// addresses each by its position in the port's list, and keeps the TPID; an
// older one holds a single tag per port and has no TPID, which then lives in
// this object only (0x8100 at first, never sent). The choice is made once, at
// construction.
//
// Only the port creates tags (BurstmillPort::Layer25VlanAdd) and owns them
// through ChildObject<VLANTag>. No command removes a tag: dropping the object
// sends nothing, the tag stays on the server's port, and the positions of the
// other tags (and so their objects) stay valid.
//
// Values are passed to the server unchanged; the server alone accepts or
// refuses them (ID: 12 bits, priority: 0..7, TPID: 16 bits).
//
// Threads: the API thread only; every call waits for its reply.

#include <memory>

#include "api/core/Proxy.h"
#include "api/port/Layer25Configuration.h"

namespace API {

class BurstmillPort;

namespace Detail {
class RemoteVLANTag;
} // namespace Detail

class VLANTag : public Layer25Configuration, public proxy::Proxiable<VLANTag> {
public:
    // Sends "VLAN.AddVLANTag" for the port and, on a stacking server,
    // "VLAN.GetCount": the new tag addresses the last position. Errors propagate
    // as the port's connection translates them (a server holding no more tags:
    // PrivateExceptions::MaxVLANCountExceeded). When "VLAN.GetCount" fails the
    // tag "VLAN.AddVLANTag" made stays on the server: there is no command to
    // take it back.
    explicit VLANTag(BurstmillPort& port);
    ~VLANTag() override;

    // Sends nothing.
    bool Initialize() override;
    // Description attributes: "ID", "TPID" ("0x" and at least four lower-case hex digits),
    // "Priority" and "DropEligible" ("1"/"0").
    const AttributeTable& DescriptionAttributes() const override;
    // Sends nothing (see above).
    bool Finalize() override;

    // Cached after the first successful read or write; a failed call leaves the
    // cache as it was.
    // The VLAN ID: a 12-bit field, 0x000 and 0xFFF reserved. A new tag has 0.
    int IDGet() const;
    // Sets the VLAN ID: a 12-bit field, 0x000 and 0xFFF reserved. The server decides which values it accepts.
    void IDSet(int id);
    // The IEEE 802.1p priority, a 3-bit field: 0 (best effort) to 7 (highest), where 1 is the lowest. A new tag has 0.
    int PriorityGet() const;
    // Sets the IEEE 802.1p priority, a 3-bit field: 0 (best effort) to 7 (highest), where 1 is the lowest.
    void PrioritySet(int priority);
    // The drop eligible indicator (formerly CFI), one bit. Disabled on a new tag.
    bool DropEligibleGet() const;
    // Sets the drop eligible indicator (formerly CFI), one bit. Takes a bool only.
    void DropEligibleSet(bool enable);

    // The tag protocol identifier (TPID), a 16-bit field: 0x8100 (the C-TAG) on
    // a single tag; when tags are stacked, 0x8100 on the innermost tag (closest
    // to the payload) and 0x88a8 (the S-TAG) on all others. A server that
    // stacks tags is asked on every call (a negative answer throws
    // Korbalux::Communication::InvalidConfig carrying it); with one that does
    // not, the value is the one last set here (0x8100 at first), no request.
    int ProtocolIDGet() const;
    // Sets the tag protocol identifier: sent to a server that stacks tags,
    // waiting for its answer; kept here only, nothing sent, with one that
    // does not.
    void ProtocolIDSet(int tpid);

private:
    struct Impl;
    std::unique_ptr<Impl> fImpl;
};

} // namespace API
